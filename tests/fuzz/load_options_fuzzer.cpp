// Feeds arbitrary load options through the command line, the "video" value and the "initrd="
// search.
#include <cstring>

#include "boot/command_line.h"
#include "features/files.h"
#include "features/graphics.h"
#include "firmware/pages.h"
#include "tests/fake/devices.h"

namespace {

// Every fake is built anew, so one input cannot influence the next and a failure can be replayed
// alone.
void feed(const Bytes& load_options) {
  FakeFirmware firmware;
  FakeTcg2 tcg2;
  FakeGop gop(
      {make_mode(8, 6, 0), make_mode(9, 9, 2, {0xf800, 0x7e0, 0x1f, 0}), make_mode(1, 1, 3)});
  FakeVolume own(0, {{u"a", {Bytes(40'000, 1)}}, {u"b\\c", {Bytes(1, 2)}}, {u"e", {}}});
  FakeVolume other(1, {{u"a", {Bytes(3, 3), 4}}, {u"b", {Bytes(3, 4)}}});
  FakePathParser parser;
  firmware.set_load_options(load_options);

  char* line = nullptr;
  ASSERT_EQ(obtain_command_line(&firmware.loaded_image, &line), EFI_SUCCESS);
  // 2047 characters and the terminator make 2048 bytes.
  EXPECT_LE(strlen(line), 2047U);
  EXPECT_EQ(strchr(line, '\n'), nullptr);
  firmware.boot.FreePool(line);

  apply_video_request(&gop);
  EXPECT_NE(gop.state.Info->PixelFormat, PixelBltOnly);

  uint64_t base = 0;
  uint64_t size = 0;
  // The 14 is the length of "initrd=" in bytes: seven UTF-16 units.
  if (load_files_named_by_option(&firmware.loaded_image, u"initrd=", 14, NO_CEILING, NO_CEILING,
                                 &base, &size) == EFI_SUCCESS) {
    // Poison inside the loaded range would mean bytes that no file filled; the files' contents
    // must therefore never include that value.
    EXPECT_EQ(memchr(to_pointer(base), FakeFirmware::POISON, size), nullptr);
    free_loader_pages(size, base);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // GoogleTest would otherwise just record a failed expectation and let the fuzzer run on.
  GTEST_FLAG_SET(throw_on_failure, true);
  feed(bytes_at(data, size));

  // Once more with each byte as a unit: mutations seldom keep UTF-16 words whole.
  const std::u16string widened(data, data + size);
  // The byte 'a' becomes 61 00 here, so plain ASCII input can spell option names.
  feed(bytes_at(widened.data(), widened.size() * sizeof(CHAR16)));
  return 0;
}
