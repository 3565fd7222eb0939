// What the conversions between our UTF-8 and the firmware's UTF-16 share.
#pragma once

#include <cstdint>

constexpr bool is_high_surrogate(uint32_t unit) { return unit >= 0xd800 && unit <= 0xdbff; }
constexpr bool is_low_surrogate(uint32_t unit) { return unit >= 0xdc00 && unit <= 0xdfff; }
constexpr bool is_surrogate(uint32_t unit) {
  return is_high_surrogate(unit) || is_low_surrogate(unit);
}

// The first code point that takes a surrogate pair in UTF-16, and four bytes in UTF-8.
constexpr uint32_t FIRST_PAIRED_CODE_POINT = 0x1'0000;

constexpr int count_utf8_bytes(uint32_t code_point) {
  if (code_point < 0x80) return 1;
  if (code_point < 0x800) return 2;
  return code_point < FIRST_PAIRED_CODE_POINT ? 3 : 4;
}
