#include "boot/command_line.h"

#include "tests/fake/devices.h"

namespace {

using namespace std::string_literals;

std::string obtain() {
  char* line = nullptr;
  EXPECT_EQ(obtain_command_line(&fake().loaded_image, &line), EFI_SUCCESS);
  std::string text = line;
  fake().boot.FreePool(line);
  return text;
}

std::string describe_options() {
  const BootOptions& o = boot_options;
  std::string text;
  const auto add = [&text](bool is_set, const std::string& word) {
    if (is_set) text += (text.empty() ? "" : " ") + word;
  };
  add(o.log_level != 5, "level=" + std::to_string(o.log_level));
  add(o.nosoftreserve, "nosoftreserve");
  add(o.nokaslr, "nokaslr");
  add(o.noinitrd, "noinitrd");
  add(o.mem_encrypt != 0, "encrypt=" + std::to_string(o.mem_encrypt));
  add(o.nochunk, "nochunk");
  add(o.novamap, "novamap");
  add(o.disable_early_pci_dma, "nodma");
  add(o.video.kind != VideoRequestKind::none, "video=" + std::to_string(o.video.mode_or_width));
  return text;
}

}  // namespace

TEST(CommandLine, LoadOptionsBecomeUtf8AndAreMeasuredWhole) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"quiet a=\"b c\" é€😀", "quiet a=\"b c\" é€😀"},
      {u"one\ntwo", "one"},
      {u"\"one\0two"s, "\"one"},
      {u"a\xdc00z\xd800z", "a\ufffdz\ufffdz"},
      {u"a\xd800", "a"},
      {u"a\xd800\n", "a"},
      {u"\xd800\xd800", ""},
  };
  for (const auto& [options, line] : cases) {
    for (const Bytes& odd_byte : {Bytes{}, Bytes{'x'}}) {
      FakeFirmware firmware;
      FakeTcg2 tcg2;
      const Bytes raw = bytes_at(options.data(), 2 * options.size()) + odd_byte;
      firmware.set_load_options(raw);
      EXPECT_EQ(obtain(), line);
      EXPECT_EQ(tcg2.measurements.at(0).data, raw);
    }
  }
}

TEST(CommandLine, MissingLoadOptionsAreAnEmptyLineThatIsNotMeasured) {
  FakeFirmware firmware;
  FakeTcg2 tcg2;
  firmware.loaded_image.LoadOptionsSize = 20;
  EXPECT_EQ(obtain(), "");
  firmware.set_load_options(u"");
  EXPECT_EQ(obtain(), "");
  EXPECT_TRUE(tcg2.measurements.empty());
}

TEST(CommandLine, ALongLineIsCutAtItsLastBlankOutsideQuotes) {
  const auto filler = [](size_t length) { return std::u16string(length, u'x'); };
  const struct {
    std::u16string options;
    size_t length;
    bool is_cut = true;
  } cases[] = {{u"ab " + filler(2044), 2047, false}, {u"ab " + filler(2045), 2},
               {u"ab\t" + filler(2041) + u"😀", 2},  {u"ab c=\"d e" + filler(2048), 2},
               {filler(2047) + u" ", 2047},          {u"a\xa0" + filler(2048), 0}};
  for (const auto& [options, length, is_cut] : cases) {
    FakeFirmware firmware;
    firmware.set_load_options(options);
    EXPECT_EQ(obtain().size(), length);
    EXPECT_EQ(firmware.console, is_cut ? message("ERROR: Command line is too long: truncated to " +
                                                 std::to_string(length) + " bytes")
                                       : "");
  }
}

TEST(CommandLine, TheLoadersOptionsAreRecorded) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"", ""},
      {u"  nokaslr=0\tquiet \"noinitrd\" ", "level=4 nokaslr noinitrd"},
      {u"nokaslrx Quiet efi mem_encrypt video x=\"a noinitrd b\" efi=debugx,xnovamap", ""},
      {u"--=x quiet -- nokaslr", "level=4"},
      {u"quiet efi=\"novamap,debug\"", "level=10 novamap"},
      {u"efi=debug quiet", "level=4"},
      {u"efi=nochunk,,nosoftreserve,disable_early_pci_dma", "nosoftreserve nochunk nodma"},
      {u"efi=nochunk,nosoftreserve,novamap,disable_early_pci_dma efi=", "novamap nodma"},
      {u"efi=no_disable_early_pci_dma,disable_early_pci_dma", ""},
      {u"mem_encrypt=off,on", "encrypt=1"},
      {u"mem_encrypt=off mem_encrypt=maybe", "encrypt=-1"},
      {u"video=efifb:list video=efifb:mode=3 video=other:mode=4 video=efifb:", "video=3"},
      {u"ànokaslr", "nokaslr"},  // in UTF-8 the letter ends in 0xa0, which is a blank
  };
  for (const auto& [options, recorded] : cases) {
    FakeFirmware firmware;
    firmware.set_load_options(options);
    const std::string line = obtain();
    EXPECT_EQ(describe_options(), recorded) << line;
  }
}

TEST(CommandLine, AParameterIsSplitAndLosesItsEnclosingQuotes) {
  const struct {
    std::string text;
    const char *name, *value, *rest;
  } cases[] = {
      {"a=b=c  d", "a", "b=c", "d"},    {"=a=b", "=a", "b", ""},
      {"a=\"b c\" d", "a", "b c", "d"}, {"\"a=b c\" d", "a", "b c", "d"},
      {"\"a\"=b", "a\"", "b", ""},      {"a=b\"c d\"", "a", "b\"c d\"", ""},
      {"\"a=\"b\"\"", "a", "b\"", ""},  {"a=\"", "a", "", ""},
      {"\"", "", nullptr, ""},          {"\"\" a", "", nullptr, "a"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.text);
    char* name = nullptr;
    char* value = nullptr;
    EXPECT_STREQ(split_next_param(c.text.data(), &name, &value), c.rest);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(value, c.value);
  }
}

TEST(CommandLine, EachFailedAllocationHasItsMessage) {
  const struct {
    int nth;
    EFI_STATUS status;
    std::string text;
  } cases[] = {{1, EFI_OUT_OF_RESOURCES, "ERROR: getting command line via LOADED_IMAGE_PROTOCOL"},
               {2, EFI_DEVICE_ERROR, "ERROR: Failed to parse EFI load options"},
               {3, EFI_DEVICE_ERROR, "ERROR: Failed to parse built-in command line"}};
  for (const auto& [nth, status, text] : cases) {
    FakeFirmware firmware;
    firmware.fail("AllocatePool", EFI_DEVICE_ERROR, nth);
    char* line = nullptr;
    EXPECT_EQ(obtain_command_line(&firmware.loaded_image, &line), status);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(firmware.console, message(text));
  }
}
