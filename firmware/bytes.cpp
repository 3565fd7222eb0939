#include "firmware/bytes.h"

#include "firmware/system.h"

// In the image memmove and memset lead here, so the loops must not be compiled into calls of them.

[[clang::no_builtin]] void* move_bytes(void* destination, const void* source, uint64_t length) {
  if (boot_services() != nullptr) {
    boot_services()->CopyMem(destination, source, length);
    return destination;
  }
  auto* to = static_cast<uint8_t*>(destination);
  const auto* from = static_cast<const uint8_t*>(source);
  const bool is_inside_source = to_address(to) - to_address(from) < length;
  if (is_inside_source) {
    for (uint64_t i = length; i > 0; i--) to[i - 1] = from[i - 1];
  } else {
    for (uint64_t i = 0; i < length; i++) to[i] = from[i];
  }
  return destination;
}

[[clang::no_builtin]] void* fill_bytes(void* destination, int value, uint64_t length) {
  const auto byte = static_cast<uint8_t>(value);
  if (boot_services() != nullptr) {
    boot_services()->SetMem(destination, length, byte);
    return destination;
  }
  for (uint64_t i = 0; i < length; i++) static_cast<uint8_t*>(destination)[i] = byte;
  return destination;
}
