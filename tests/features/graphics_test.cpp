/*
 * Covers the choice of a graphics output among several handles and the mode changes asked for by
 * the video option. A request enters as text through parse_efifb_options, which stores it in
 * boot_options, and apply_video_request then acts on it, so the two calls have to come in this
 * order. What happened is read from the output's current mode, the console and the number of
 * SetMode calls.
 */
#include "features/graphics.h"

#include "features/video_option.h"
#include "tests/fake/devices.h"

namespace {

// The position is the mode number. Modes 6 and 7 have the highest resolution but no usable pixel
// format, so a choice by size alone would go wrong. Modes 3 to 5 share a resolution and differ in
// depth or channel order.
const std::vector<ModeInfo> MODES = {
    make_mode(640, 480, PixelBitMask, {0xf800, 0x07e0, 0x001f, 0}),
    make_mode(800, 600, PixelBlueGreenRedReserved8BitPerColor),
    make_mode(800, 600, PixelRedGreenBlueReserved8BitPerColor),
    make_mode(1920, 1080, PixelBitMask, {0xf0'0000, 0xf000, 0xf, 0}),
    make_mode(1920, 1080, PixelRedGreenBlueReserved8BitPerColor),
    make_mode(1920, 1080, PixelBlueGreenRedReserved8BitPerColor),
    make_mode(4096, 2160, PixelBltOnly),
    make_mode(4096, 2160, 9),
};

}  // namespace

TEST(Graphics, TheConsolesOutputIsPickedOrElseTheFirstUsableOne) {
  FakeFirmware firmware;
  // The first output is in mode 6, which is unusable, so it must be passed over although it
  // belongs to the console.
  FakeGop outputs[] = {FakeGop(MODES, 6), FakeGop(MODES), FakeGop(MODES), FakeGop(MODES),
                       FakeGop(MODES)};
  std::vector<EFI_HANDLE> handles;
  for (FakeGop& output : outputs) handles.push_back(&output.handle);
  for (const int console : {0, 3, 4})
    outputs[console].handle.install<EFI_CONSOLE_OUT_DEVICE>(nullptr);

  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = nullptr;
  EXPECT_EQ(pick_graphics_output(5, handles.data(), &gop), handles[3]);
  EXPECT_EQ(gop, &outputs[3]);
  // Among the first three no console output is usable, so the first usable one of any kind wins.
  EXPECT_EQ(pick_graphics_output(3, handles.data(), nullptr), handles[1]);
  EXPECT_EQ(pick_graphics_output(1, handles.data(), &gop), nullptr);
  // The pointer still held outputs[3] from the first call, so it has to be cleared when nothing is
  // found.
  EXPECT_EQ(gop, nullptr);
}

TEST(Graphics, ARequestLeadsToItsModeOrToAMessage) {
  // Mode 2 is the starting point, so a 2 means that nothing changed. A plain 800x600 keeps it
  // although mode 1 matches too, and asking for the current mode works even when queries fail. A
  // resolution without a match is passed over silently. For auto, mode 4 beats 3 by its depth and
  // 5 by coming first.
  const struct {
    const char* request;
    uint32_t mode;
    std::string error;
    const char* failing = "";
  } cases[] = {
      {"", 2},
      {"mode=0", 0},
      {"mode=2", 2, "", "QueryMode"},
      {"mode=8", 2, "Requested mode is invalid"},
      {"mode=6", 2, "Invalid PixelFormat"},
      {"mode=0", 2, "Couldn't get mode information", "QueryMode"},
      {"mode=0", 2, "Failed to set requested mode", "SetMode"},
      {"800x600", 2},
      {"800x600-bgr", 1},
      {"1920x1080", 3},
      {"1920x1080-24", 3},
      {"1920x1080-32", 4},
      {"1920x1080-16", 2},
      {"1920x600", 2},
      {"4096x2160", 2},
      {"auto", 4},
      {"auto", 0, "", "QueryMode"},
  };
  for (const auto& [request, mode, error, failing] : cases) {
    FakeFirmware firmware;
    FakeGop gop(MODES, 2);
    firmware.fail(failing);
    parse_efifb_options(request);
    apply_video_request(&gop);
    EXPECT_EQ(gop.state.Mode, mode) << request;
    EXPECT_EQ(firmware.console, error.empty() ? "" : message("ERROR: " + error));
    // After an error the count is left open, since SetMode may have been tried and failed.
    if (error.empty()) EXPECT_EQ(firmware.count("SetMode"), mode == 2 ? 0 : 1) << request;
  }
}

TEST(Graphics, TheModeListWaitsForAKeyOrForTenSeconds) {
  const std::string list =
      "Available graphics modes are 0-7\n"
      "  * = current mode\n"
      "  - = unusable mode\n"
      "Mode   0   : Resolution 640x480-16\n"
      "Mode   1 * : Resolution 800x600-bgr\n"
      "Mode   2   : Resolution 800x600-rgb\n"
      "Mode   3   : Resolution 1920x1080-24\n"
      "Mode   5   : Resolution 1920x1080-bgr\n"
      "Mode   6  -: Resolution 4096x2160-blt\n"
      "Mode   7  -: Resolution 4096x2160-xxx\n"
      "\nPress any key to continue (or wait 10 seconds)\n";
  const std::string no_key = message("ERROR: Unable to read key, continuing in 10 seconds");
  const struct {
    bool has_input;
    std::optional<CHAR16> key;
  } cases[] = {{true, u' '}, {true, {}}, {false, {}}};
  for (const auto& [has_input, key] : cases) {
    FakeFirmware firmware;
    FakeGop gop(MODES, 1);
    firmware.key = key;
    if (!has_input) firmware.table.ConIn = nullptr;
    // The fifth query is the one for mode 4, which is therefore absent from the expected list
    // while the later modes still appear.
    firmware.fail("QueryMode", EFI_DEVICE_ERROR, 5);
    parse_efifb_options("list");
    apply_video_request(&gop);
    EXPECT_EQ(firmware.console, has_input ? list : list + no_key);
    // Both waits last ten seconds: the timer counts in units of 100 ns, the stall in microseconds.
    // The stall serves only when there is no input device; a time-out without a key is no error.
    EXPECT_EQ(firmware.timer_ticks, has_input ? 100'000'000U : 0);
    EXPECT_EQ(firmware.stalled_microseconds, has_input ? 0 : 10'000'000U);
    EXPECT_EQ(firmware.count("SetMode"), 0);
  }
}
