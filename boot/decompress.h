// Turns the payload into the kernel.
#pragma once

#include "firmware/uefi/base.h"

// The page block that holds zstd's context.
inline constinit uint64_t decompressor_workspace = 0;
inline constinit uint64_t decompressor_workspace_size = 0;

// Allocates the decompressor's workspace and reports how large the kernel is.
EFI_STATUS prepare_decompressor(uint64_t* decompressed_size);

// Frees the workspace whatever happens. On success the kernel is ready to execute, and protected.
EFI_STATUS decompress_kernel_image(uint64_t destination, uint64_t capacity);

// For a boot that ends between the two.
void free_decompressor_workspace();
