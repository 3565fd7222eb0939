/*
 * Checks format_text against two judges. Integer conversions are compared with the host's snprintf
 * over a grid of flags, sizes, lengths and values, and the rest with texts written out here. Both
 * go through formatted(), which also checks the terminator. The last two tests watch the edges of
 * memory: what a precision lets the formatter read, and what a short buffer receives.
 */
#include "firmware/format.h"

#include <cstdio>
#include <random>

#include "tests/fake/firmware.h"

namespace {

template <typename... Arguments>
std::string formatted(const std::string& format, Arguments... arguments) {
  // format_text returns the length of the whole text even when it was cut, so a text must stay
  // below 128 bytes here, or the check below would index past the buffer.
  char buffer[128];
  const uint32_t length = format_text(buffer, sizeof(buffer), format.c_str(), arguments...);
  EXPECT_EQ(buffer[length], '\0');
  return {buffer, length};
}

template <typename Value>
void expect_as_in_c(const std::string& format, Value value) {
  char expected[128];
  snprintf(expected, sizeof(expected), format.c_str(), value);
  ASSERT_EQ(formatted(format, value), expected) << format;
}

}  // namespace

TEST(Format, IntegersAgreeWithTheCLibrary) {
  // Several values change when narrowed: 511 becomes 0xff under "hh", and 98'304 (0x18000) becomes
  // -32768 under "h".
  const int64_t values[] = {0, 1, -1, 8, -42, 511, 98'304, INT32_MIN, INT64_MAX, INT64_MIN};
  for (const std::string flags : {"", "-", "0", "+", " ", "#", "0-", "+ 0", "#0", "-#"})
    for (const char* size : {"", "7", "24", ".", ".0", "7.3", "3.23"})
      for (const std::string length : {"", "h", "hh", "l", "ll"})
        for (const char letter : std::string("diouxX"))
          for (const int64_t value : values) {
            // Before a hexadecimal 0, which narrowing can also give, C has no prefix and we do.
            if ((value & 0xff) == 0 && flags.find('#') != flags.npos && tolower(letter) == 'x')
              continue;
            const std::string format = "%" + flags + size + length + letter;
            if (length.starts_with('l')) {
              expect_as_in_c(format, value);
            } else {
              // Without an "l", C's conversions take an int, so a 64-bit argument would be
              // undefined for snprintf.
              expect_as_in_c(format, static_cast<int32_t>(value));
            }
          }
  std::mt19937_64 random(1);
  // The shift is by i % 64, so the numbers range from 64 bits down to a single one. The fixed seed
  // repeats the same sequence.
  for (int i = 0; i < 20'000; i++) expect_as_in_c("%lu", random() >> i % 64);
}

TEST(Format, EveryOtherConversionGivesItsText) {
  const char* const null = nullptr;
  // In UTF-8 these take 1, 2, 3, 4 and 1 bytes, 11 in all. Width and precision count those bytes:
  // "%13ls" pads with two spaces, and "%.9ls" stops after 6 because the next character would end
  // at 10.
  const char16_t* const mixed = u"Aé€😀B";
  const std::pair<std::string, std::string> cases[] = {
      {formatted("%#x|%#05x|%#.0x", 0, 0, 0), "0x0|0x000|"},
      {formatted("%*d|%.*d|%0*.*d", -4, 5, -1, 0, 8, 5, 42), "5   |0|   00042"},
      {formatted("%0*.*d", 4, -7, 3), "0003"},
      {formatted("%p|%#p|%.0p", 0x1234UL, 0xaUL, 0UL), "0000000000001234|0x000000000000000a|"},
      {formatted("%08s|%-4.3s|%lls", "hello", "hello", "x"), "   hello|hel |x"},
      {formatted("%s|%.5s|%.6s|%8ls", null, null, null, null), "(null)||(null)|  (null)"},
      {formatted("%c|%03.0c|%llc|%c", 0x141, 'B', 0x143, 0), std::string("A|  B|C|\0", 9)},
      {formatted("%lc|%.1lc|%lc|%lc", 0, 0x20ac, 0xd800, 0xdc00), "|€|\ufffd|\ufffd"},
      {formatted("%ls|%13ls", mixed, mixed), "Aé€😀B|  Aé€😀B"},
      {formatted("%.2ls|%.5ls|%.9ls|%.10ls", mixed, mixed, mixed, mixed), "A|Aé|Aé€|Aé€😀"},
      {formatted("%.3ls|%.4ls|%.3ls", u"\xd83dZ", u"\xd83dZ", u"\xde00Z"), "|\ufffdZ|\ufffd"},
      {formatted("a%%b"), "a%b"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
  // A conversion that is not understood ends the text there, and what came before it stays.
  for (const char* format : {"abc%5%d", "abc%zud", "abc%n", "abc%hl", "abc%5*d", "abc%"})
    EXPECT_EQ(formatted(format, 1), "abc") << format;
}

TEST(Format, APrecisionBoundsWhatIsRead) {
  // Neither array has a terminator, so the precision alone must stop the reading: two bytes here,
  // then 1 + 4 bytes of UTF-8 from three units.
  const std::vector<char> bytes = {'a', 'b'};
  const std::vector<char16_t> units = {u'a', 0xd83d, 0xde00};
  EXPECT_EQ(formatted("%.2s%.5ls", bytes.data(), units.data()), "aba😀");
}

TEST(Format, ASmallBufferIsTerminatedAndHoldsNoHalfCharacter) {
  const Bytes stored[] = {hex(""),
                          hex("00"),
                          hex("41 00"),
                          hex("41 00 00"),
                          hex("41 00 ee 00"),
                          hex("41 e2 82 ac 00"),
                          hex("41 e2 82 ac 42 00")};
  for (const Bytes& expected : stored) {
    // The 0xee filler shows which bytes were left alone. With four bytes, "€" does not fit after
    // "A": the text ends at index 1, index 2 keeps its filler, and the last byte is zeroed too.
    Bytes buffer(expected.size(), 0xee);
    EXPECT_EQ(format_text(reinterpret_cast<char*>(buffer.data()), buffer.size(), "%ls", u"A€B"),
              5U);
    EXPECT_EQ(buffer, expected);
  }
}
