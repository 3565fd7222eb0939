// Character classes, prefixes and numbers in text. Classes go by byte value, after Latin-1, even
// where a byte is part of a UTF-8 sequence.
#pragma once

#include <array>
#include <cstdint>

constexpr uint8_t CHAR_CLASS_UPPER = 0x01;
constexpr uint8_t CHAR_CLASS_LOWER = 0x02;
constexpr uint8_t CHAR_CLASS_DIGIT = 0x04;
constexpr uint8_t CHAR_CLASS_CONTROL = 0x08;
constexpr uint8_t CHAR_CLASS_PUNCT = 0x10;
constexpr uint8_t CHAR_CLASS_BLANK = 0x20;
constexpr uint8_t CHAR_CLASS_HEX_LETTER = 0x40;
constexpr uint8_t CHAR_CLASS_SPACE = 0x80;

extern const std::array<uint8_t, 256> char_class_table;

// Whether the byte is in any of the classes.
inline bool has_class(char byte, uint8_t classes) {
  return (char_class_table[static_cast<uint8_t>(byte)] & classes) != 0;
}
inline bool is_blank(char byte) { return has_class(byte, CHAR_CLASS_BLANK); }
inline bool is_digit(char byte) { return has_class(byte, CHAR_CLASS_DIGIT); }

const char* skip_blanks(const char* text);
inline char* skip_blanks(char* text) {
  return const_cast<char*>(skip_blanks(static_cast<const char*>(text)));
}

bool has_prefix(const char* text, const char* prefix);

// Moves the cursor behind the prefix if it stands there.
bool take_prefix(const char** cursor, const char* prefix);

// The items of a comma-separated list. Skipping the last one leads to the list's NUL.
inline bool is_item_end(char byte) { return byte == ',' || byte == '\0'; }
bool matches_item(const char* item, const char* word);
const char* skip_item(const char* item);

// Reads digits from the very first byte, modulo 2^64, and stores where it stopped in `end` unless
// that is null. Base 0 means 16 behind "0x", 8 behind another leading 0, and otherwise 10.
uint64_t parse_unsigned_number(const char* text, const char** end, uint32_t base);

// The same, behind an optional '-'.
int64_t parse_signed_number(const char* text, const char** end, uint32_t base);
