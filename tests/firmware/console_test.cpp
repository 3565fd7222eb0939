/*
 * Checks the console output in three parts: the level filter and formatting of log_message, the
 * conversion from UTF-8 in write_console_utf8 and the wait for a key. Output is read from the fake
 * firmware, as one string or as the chunks in which it arrived.
 */
#include "firmware/console.h"

#include "tests/fake/firmware.h"

TEST(Console, AMessagePrintsWhenItsLevelIsBelowTheThreshold) {
  // A level has to be strictly below the threshold, so 5 does not pass at 5. The c marker prints
  // without prefix at any threshold, and 8 is no level, so its bytes are printed as they are. The
  // result leaves out the prefix: w1 gives 2. Up to 255 characters fit; one more is cut and
  // returns -1.
  const struct {
    int threshold;
    const char* format;
    std::string console;
    int result;
  } cases[] = {
      {5, LEVEL_WARNING "w%d", "EFI stub: w1", 2},
      {5, LEVEL_INFO "i%d", "", 0},
      {5, "\0015%d", "", 0},
      {4, LEVEL_WARNING "w%d", "", 0},
      {4, LEVEL_ERROR "e%d", "EFI stub: e1", 2},
      {10, LEVEL_INFO "i%d", "EFI stub: i1", 2},
      {0, "x3%d", "x31", 3},
      {0, "\001c%d", "1", 1},
      {0, "\0018%d", "\00181", 3},
      {5, "%255d", std::string(254, ' ') + "1", 255},
      {5, "%256d", std::string(255, ' ') + "[Message truncated]\n", -1},
  };
  for (const auto& [threshold, format, console, result] : cases) {
    FakeFirmware firmware;
    boot_options.log_level = threshold;
    EXPECT_EQ(log_message(format, 1), result) << format;
    EXPECT_EQ(firmware.console, console);
  }
}

TEST(Console, TextGoesOutAsUtf16InChunksOfWholeCharacters) {
  // With 125 characters in place there is room for one more step. A plain letter closes the chunk
  // at 126 units, while a line break or a surrogate pair, which must not be split, takes it to
  // 127.
  const std::string a125(125, 'a');
  const std::u16string wide125(125, u'a');
  const struct {
    std::string text;
    std::vector<std::u16string> chunks;
  } cases[] = {
      {"", {}},
      {"a\nb\r\n", {u"a\r\nb\r\r\n"}},
      {"é€😀", {u"é€😀"}},
      {"\xc3\x28 \xc0\x80 \xff \x80 \xe2\x82", {u"\xc3\x28 \xc0\x80 \xff \x80 \xe2\x82"}},
      {"\xed\xa0\x80 \xf4\x90\x80\x80", {u"\xed\xa0\x80 \xf4\x90\x80\x80"}},
      {a125 + "bc", {wide125 + u"b", u"c"}},
      {a125 + "\nc", {wide125 + u"\r\n", u"c"}},
      {a125 + "😀c", {wide125 + u"😀", u"c"}},
  };
  for (const auto& [text, chunks] : cases) {
    FakeFirmware firmware;
    write_console_utf8(text.c_str());
    EXPECT_EQ(firmware.console_chunks, chunks) << text;
  }
}

TEST(Console, TheKeyWaitEndsWithAKeyATimeOutOrTheFirmwaresFailure) {
  const struct {
    std::optional<CHAR16> pressed;
    const char* failing;
    EFI_STATUS status;
    CHAR16 key;
  } cases[] = {{u'k', "", EFI_SUCCESS, u'k'},
               {{}, "", EFI_TIMEOUT, 0},
               {u'k', "CreateEvent", EFI_NOT_READY, 0},
               {u'k', "SetTimer", EFI_NOT_READY, 0},
               {u'k', "WaitForEvent", EFI_NOT_READY, 0},
               {u'k', "ReadKeyStroke", EFI_NOT_READY, 0}};
  for (const auto& c : cases) {
    FakeFirmware firmware;
    firmware.key = c.pressed;
    firmware.fail(c.failing, EFI_NOT_READY);
    // Cleared first, so that a wait that fails or times out can be seen to leave the key at 0.
    EFI_INPUT_KEY key = {};
    EXPECT_EQ(await_keystroke_with_timeout(5, &key), c.status) << c.failing;
    EXPECT_EQ(key.UnicodeChar, c.key);
  }
}
