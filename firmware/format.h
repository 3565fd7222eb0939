// The printf-style formatter: the conversions c, d, i, o, p, s, u, x and X, with flags, width,
// precision and the lengths hh, h, l and ll. "%ls" and "%lc" take UTF-16 and give UTF-8; their
// width and precision count bytes, and a character is never cut in two. Any other conversion ends
// the output.
#pragma once

#include <stdarg.h>

#include <cstdint>

// Stores at most `capacity` bytes, the terminating NUL included, and returns the length that the
// complete text has. With a capacity of 0 the buffer may be null.
uint32_t format_text_va(char* buffer, uint64_t capacity, const char* format, va_list arguments);
uint32_t format_text(char* buffer, uint64_t capacity, const char* format, ...);
