// The compressed kernel that the image carries. The linker supplies the answers.
#pragma once

#include <cstdint>
#include <span>

// Directly behind the zstd frame, and therefore unaligned.
struct [[gnu::packed]] PayloadSizeTrailer {
  uint32_t decompressed_size;
};

std::span<const uint8_t> get_payload_with_trailer();

// How many bytes at the start of the kernel are code.
uint32_t get_kernel_code_region_size();
