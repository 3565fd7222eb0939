#include "firmware/text.h"

#include <string.h>

#include <initializer_list>

namespace {

consteval std::array<uint8_t, 256> make_char_class_table() {
  struct Range {
    int first;
    int last;
  };
  std::array<uint8_t, 256> table = {};
  const auto mark = [&table](uint8_t char_class, std::initializer_list<Range> ranges) {
    for (const Range& range : ranges)
      for (int byte = range.first; byte <= range.last; byte++) table[byte] |= char_class;
  };
  mark(CHAR_CLASS_UPPER, {{'A', 'Z'}, {0xc0, 0xd6}, {0xd8, 0xde}});
  mark(CHAR_CLASS_LOWER, {{'a', 'z'}, {0xdf, 0xf6}, {0xf8, 0xff}});
  mark(CHAR_CLASS_DIGIT, {{'0', '9'}});
  mark(CHAR_CLASS_CONTROL, {{0x00, 0x1f}, {0x7f, 0x7f}});
  mark(CHAR_CLASS_PUNCT, {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}});
  mark(CHAR_CLASS_PUNCT, {{0xa1, 0xbf}, {0xd7, 0xd7}, {0xf7, 0xf7}});
  mark(CHAR_CLASS_BLANK, {{'\t', '\r'}, {' ', ' '}, {0xa0, 0xa0}});
  mark(CHAR_CLASS_HEX_LETTER, {{'A', 'F'}, {'a', 'f'}});
  mark(CHAR_CLASS_SPACE, {{' ', ' '}, {0xa0, 0xa0}});
  return table;
}

bool is_hex_digit(char byte) { return has_class(byte, CHAR_CLASS_DIGIT | CHAR_CLASS_HEX_LETTER); }

}  // namespace

constinit const std::array<uint8_t, 256> char_class_table = make_char_class_table();

const char* skip_blanks(const char* text) {
  while (is_blank(*text)) text++;
  return text;
}

bool has_prefix(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool take_prefix(const char** cursor, const char* prefix) {
  if (!has_prefix(*cursor, prefix)) return false;
  *cursor += strlen(prefix);
  return true;
}

bool matches_item(const char* item, const char* word) {
  return take_prefix(&item, word) && is_item_end(*item);
}

const char* skip_item(const char* item) {
  while (!is_item_end(*item)) item++;
  return *item == ',' ? item + 1 : item;
}

uint64_t parse_unsigned_number(const char* text, const char** end, uint32_t base) {
  const bool has_hex_prefix = has_prefix(text, "0x") || has_prefix(text, "0X");
  if (base == 0 && has_hex_prefix && is_hex_digit(text[2])) base = 16;
  if (base == 0) base = text[0] == '0' ? 8 : 10;
  if (base == 16 && has_hex_prefix) text += 2;

  uint64_t value = 0;
  for (; is_hex_digit(*text); text++) {
    const uint32_t digit = is_digit(*text) ? *text - '0' : (*text | 0x20) - 'a' + 10;
    if (digit >= base) break;
    value = value * base + digit;
  }
  if (end != nullptr) *end = text;
  return value;
}

int64_t parse_signed_number(const char* text, const char** end, uint32_t base) {
  const bool is_negative = take_prefix(&text, "-");
  const uint64_t magnitude = parse_unsigned_number(text, end, base);
  return static_cast<int64_t>(is_negative ? 0 - magnitude : magnitude);
}
