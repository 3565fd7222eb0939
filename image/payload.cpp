#include "boot/payload.h"

// From contents.S.
extern "C" {
extern const uint8_t payload_start[];
extern const uint8_t payload_trailer_end[];
extern const uint32_t kernel_code_region_size;
}

std::span<const uint8_t> get_payload_with_trailer() {
  return {&payload_start[0], &payload_trailer_end[0]};
}

uint32_t get_kernel_code_region_size() { return kernel_code_region_size; }
