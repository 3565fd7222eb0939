/*
 * Checks the character class table and the number parser. Below 0x80 the host's ctype functions
 * supply the expected classes; the upper half is spelled out in runs. Parser cases give both the
 * value and the unread rest.
 */
#include "firmware/text.h"

#include <cctype>

#include "tests/fake/firmware.h"

TEST(Text, ClassesAreThoseOfLatin1) {
  for (int c = 0; c < 0x80; c++) {
    // The hexadecimal bit is for letters alone: 'A' is 0x41 but '7' is 0x04. A space is 0x20 |
    // 0x80, while a tab is 0x08 | 0x20.
    const int expected = (isupper(c) ? 0x01 : 0) | (islower(c) ? 0x02 : 0) |
                         (isdigit(c) ? 0x04 : 0) | (iscntrl(c) ? 0x08 : 0) |
                         (ispunct(c) ? 0x10 : 0) | (isspace(c) ? 0x20 : 0) |
                         (isxdigit(c) && isalpha(c) ? 0x40 : 0) | (c == ' ' ? 0x80 : 0);
    EXPECT_EQ(char_class_table[c], expected) << c;
  }
  EXPECT_EQ(bytes_at(&char_class_table[0x80], 0x80), Bytes(32, 0) + Bytes{0xa0} + Bytes(31, 0x10) +
                                                         Bytes(23, 1) + Bytes{0x10} + Bytes(7, 1) +
                                                         Bytes(24, 2) + Bytes{0x10} + Bytes(8, 2));
  // The no-break space 0xa0 is skipped as a blank, but 0x85 has no class and stops the skipping.
  EXPECT_STREQ(skip_blanks("\t\n\v\f\r \xa0\x85 "), "\x85 ");
}

TEST(Text, NumbersAreReadAsFarAsTheirDigitsGo) {
  const struct {
    const char* text;
    uint32_t base;
    int64_t value;
    const char* rest;
  } cases[] = {
      {"123abc", 10, 123, "abc"},
      {"FfZ", 16, 255, "Z"},
      {"0X1f", 0, 31, ""},
      {"0789", 0, 7, "89"},
      {"0xg", 0, 0, "xg"},
      {"0xg", 16, 0, "g"},
      {"0x0x1", 16, 0, "x1"},
      {"0x10", 10, 0, "x10"},
      {" 12", 10, 0, " 12"},
      {"+1", 0, 0, "+1"},
      {"1\xb2", 0, 1, "\xb2"},
      {"18446744073709551617", 10, 1, ""},
      {"-0x10,", 0, -16, ","},
      {"--1", 0, 0, "-1"},
      {"-9223372036854775808", 0, INT64_MIN, ""},
  };
  for (const auto& [text, base, value, rest] : cases) {
    const char* end = nullptr;
    EXPECT_EQ(parse_signed_number(text, &end, base), value) << text;
    EXPECT_STREQ(end, rest);
  }
  EXPECT_EQ(parse_unsigned_number("-12", nullptr, 10), 0U);
}
