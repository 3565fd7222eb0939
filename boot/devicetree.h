// The devicetree that the kernel finds at x0.
#pragma once

#include "firmware/memory_map.h"

constexpr int DEVICETREE_BUFFER_SIZE = 2 * 1024 * 1024;

// Null when the firmware has none, or one with a bad header.
const void* find_firmware_devicetree();

// Makes a packed tree in `buffer` from the firmware's, or from nothing when that is null. It has no
// memory reservations, and "/chosen" is complete but for the values of the memory map.
EFI_STATUS build_boot_devicetree(const void* firmware_tree, void* buffer, const char* command_line);

// Writes those values in place. Neither allocates nor prints, so the map's key stays valid.
EFI_STATUS refresh_chosen_mmap_properties(void* devicetree, const MemoryMapSnapshot* snapshot);
