// From an unpacked kernel to the hand-off: everything that the kernel is given, in order.
#pragma once

#include "firmware/uefi/loaded_image.h"

inline constexpr EFI_GUID VEMOX_MEMRESERVE_CONFIG_TABLE_GUID =
    make_guid(0x888eb0c6, 0x8ede, 0x4ff5, 0xa8f0, 0x9aee5cb977c2);

// The head of the kernel's list of memory reservations. We only provide an empty one.
struct MemreserveHead {
  uint32_t head_word0;
  uint32_t head_word1;
  uint64_t head_qword;
};
static_assert(offsetof(MemreserveHead, head_word1) == 4);
static_assert(offsetof(MemreserveHead, head_qword) == 8);

// Returns only on failure. The tables published by then stay, except the framebuffer's.
EFI_STATUS prepare_and_boot_kernel(EFI_HANDLE image, const EFI_LOADED_IMAGE_PROTOCOL* loaded_image,
                                   uint64_t kernel_base, const char* command_line);
