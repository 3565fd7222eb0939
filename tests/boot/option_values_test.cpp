#include "boot/option_values.h"

#include "tests/fake/firmware.h"

TEST(OptionValues, OneNumberIsTakenWithWhatFollowsIt) {
  const struct {
    const char* text;
    int result;
    int32_t value;
    const char* rest;
  } cases[] = {{nullptr, 0, 99, nullptr}, {"", 0, 99, ""},          {"-x", 0, 0, "x"},
               {"010 ", 1, 8, " "},       {"-0x10,2", 2, -16, "2"}, {"4294967297-3", 3, 1, "-3"}};
  for (auto c : cases) {
    int32_t value = 99;
    EXPECT_EQ(take_int_from_list(&c.text, &value), c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_STREQ(c.text, c.rest);
  }
}

TEST(OptionValues, AListIsReadUntilItEndsFillsUpOrGoesWrong) {
  const struct {
    const char* text;
    int32_t capacity;
    std::vector<int32_t> ints;
    const char* rest;
  } cases[] = {
      {"1,4-6,9 2", 9, {5, 1, 4, 5, 6, 9}, " 2"},
      {"1-3-5", 9, {5, 1, 2, 3, 4, 5}, ""},
      {"-2--1,7-7,x", 9, {3, -2, -1, 7}, "x"},
      {"1,2,3", 3, {2, 1, 2}, "3"},
      {"1", 1, {0}, "1"},
      {"1,5-2", 9, {1, 1}, "2"},
      {"7,1-100", 4, {3, 7, 1, 2}, "100"},
      {"-2147483648-2147483647", 3, {2, INT32_MIN, INT32_MIN + 1}, "2147483647"},
      {"2147483647--2147483648", 3, {0}, "-2147483648"},
      {"1,10-19", 0, {11}, ""},
      {"5,0-2147483645", 0, {1}, "2147483645"},
      {"0-2147483645,1,2", 0, {INT32_MAX}, "2"},
  };
  for (const auto& [text, capacity, expected, rest] : cases) {
    std::vector<int32_t> ints(expected.size());
    EXPECT_STREQ(parse_int_list(text, capacity, ints.data()), rest);
    EXPECT_EQ(ints, expected) << text;
  }
}

TEST(OptionValues, ASizeMayHaveOneUnit) {
  const struct {
    const char* text;
    uint64_t size;
    const char* rest;
  } cases[] = {{"12x", 12, "x"},        {"2kK", 2048, "K"},
               {"0x10M", 16 << 20, ""}, {"1g", 1 << 30, ""},
               {"1T", 1UL << 40, ""},   {"1p", 1UL << 50, ""},
               {"15E", 15UL << 60, ""}, {"16E", UINT64_MAX, ""},
               {"0x1E", 30, ""},        {"K", 0, "K"}};
  for (const auto& [text, size, rest] : cases) {
    const char* end = nullptr;
    EXPECT_EQ(parse_size_with_suffix(text, &end), size) << text;
    EXPECT_STREQ(end, rest);
  }
}
