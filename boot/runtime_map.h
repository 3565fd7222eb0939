// Virtual addresses for the regions that the firmware's runtime services live in.
#pragma once

#include "firmware/memory_map.h"
#include "firmware/pool.h"

// Allocates as many bytes as the whole memory map has now, and reports that size and the format of
// its descriptors.
EFI_STATUS allocate_runtime_descriptor_buffer(Pool<EFI_MEMORY_DESCRIPTOR>& buffer,
                                              uint64_t* buffer_bytes, uint64_t* descriptor_size,
                                              uint32_t* descriptor_version);

// Writes the VirtualStart of the map's runtime descriptors. Under `boot_options.novamap` that is
// the physical address. Otherwise the regions are laid out upward from 512 MiB, and `count` copies
// of their descriptors go into the buffer, or the result is EFI_BUFFER_TOO_SMALL.
EFI_STATUS assign_runtime_virtual_addresses(EFI_MEMORY_DESCRIPTOR* descriptors, uint64_t map_bytes,
                                            uint64_t descriptor_size,
                                            EFI_MEMORY_DESCRIPTOR* runtime_buffer,
                                            uint64_t buffer_bytes, uint32_t* count);

// Tells the kernel that the firmware did not take the virtual addresses.
void invalidate_runtime_virtual_addresses(MemoryMapSnapshot& snapshot);
