// Files that the load options name.
#pragma once

#include "firmware/uefi/device_path.h"
#include "firmware/uefi/loaded_image.h"

// Kept once found. Visible so that a test can start a new boot.
inline constinit EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* cached_device_path_from_text = nullptr;

// Loads the file behind every occurrence of the option word in the raw load options, back to back
// into one page block of `*size_out` bytes, which the caller then owns. The block lies below
// `soft_limit` if there is room, and otherwise below `hard_limit`.
//
// A name is a path on the image's own volume, or the text of a device path that ends in one.
// When there is not a byte to load, the result is EFI_NOT_READY and both outputs are 0. After any
// other failure they are untouched, and nothing is left open or allocated.
EFI_STATUS load_files_named_by_option(const EFI_LOADED_IMAGE_PROTOCOL* loaded_image,
                                      const CHAR16* option_name, int32_t option_name_bytes,
                                      uint64_t soft_limit, uint64_t hard_limit, uint64_t* base_out,
                                      uint64_t* size_out);
