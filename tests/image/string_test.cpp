// The image's own string routines, judged by the host's C library.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <cstdint>

// In a namespace, they do not take the place of the C library's. Their headers are included above.
namespace image {
#include "image/string.cpp"
}

namespace {

// The texts share prefixes and repeat themselves: finding "abc" in "aabc" takes a restart after a
// false match, and "abcabc" tells a first match from a last one. The byte 0xe9 must compare as
// unsigned.
const char* const TEXTS[] = {"", "a", "ab", "abc", "abd", "aabc", "abcabc", "bc", "a\xe9"};

// The C standard fixes just the sign of a comparison, not its size.
int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

TEST(String, ComparisonsAgreeWithTheCLibrary) {
  for (const char* a : TEXTS) {
    for (const char* b : TEXTS) {
      SCOPED_TRACE(testing::Message() << "'" << a << "' and '" << b << "'");
      EXPECT_EQ(sign(image::strcmp(a, b)), sign(strcmp(a, b)));
      for (size_t length = 0; length < 9; length++)
        EXPECT_EQ(sign(image::strncmp(a, b, length)), sign(strncmp(a, b, length))) << length;
      // memcmp does not stop at a terminator, so the length ends with the shorter text's own; more
      // would read past the array.
      for (size_t length = 0; length <= std::min(strlen(a), strlen(b)) + 1; length++)
        EXPECT_EQ(sign(image::memcmp(a, b, length)), sign(memcmp(a, b, length))) << length;
    }
  }
  // A zero byte in the middle must not end the comparison.
  EXPECT_LT(image::memcmp("a\0b", "a\0c", 3), 0);
}

TEST(String, SearchesAndLengthsAgreeWithTheCLibrary) {
  for (const char* text : TEXTS) {
    SCOPED_TRACE(text);
    EXPECT_EQ(image::strlen(text), strlen(text));
    for (size_t length = 0; length < 9; length++)
      EXPECT_EQ(image::strnlen(text, length), strnlen(text, length)) << length;
    for (const char* word : TEXTS) EXPECT_EQ(image::strstr(text, word), strstr(text, word)) << word;
    // The searches convert the character to char, so 0xe9 and 0xe9 - 256 must find the same byte.
    // 0 finds the terminator.
    for (const int character : {0, int{'a'}, int{'c'}, 0xe9, 0xe9 - 256}) {
      SCOPED_TRACE(character);
      EXPECT_EQ(image::strchr(text, character), strchr(text, character));
      EXPECT_EQ(image::strrchr(text, character), strrchr(text, character));
      for (size_t length = 0; length <= strlen(text) + 1; length++)
        EXPECT_EQ(image::memchr(text, character, length), memchr(text, character, length));
    }
  }
}
