// Parsers for option values that are integer lists or sizes. No option of the loader has such a
// value at present. Numbers are decimal, octal behind a 0, or hexadecimal behind "0x".
#pragma once

#include <cstdint>

// The results of take_int_from_list.
constexpr int LIST_NO_NUMBER = 0;
constexpr int LIST_LAST_NUMBER = 1;
constexpr int LIST_NUMBER_AND_COMMA = 2;  // the cursor is behind the ','
constexpr int LIST_NUMBER_AND_DASH = 3;   // the cursor is on the '-'

// Reads one number, which may be negative, cut to 32 bits. `*cursor` and `value` may be null.
int take_int_from_list(const char** cursor, int32_t* value);

// Reads a list such as "1,4-6,9". ints[0] receives the count, and the values follow it; `capacity`
// includes ints[0], and 0 means to count without storing values. Returns where reading stopped.
const char* parse_int_list(const char* text, int32_t capacity, int32_t* ints);

// Reads a number with an optional unit of K, M, G, T, P or E in either case. A unit that takes the
// size beyond 64 bits gives all ones. `end` may be null.
uint64_t parse_size_with_suffix(const char* text, const char** end);
