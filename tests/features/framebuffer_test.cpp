/*
 * Sets up a fake graphics output and checks the framebuffer record and the EDID block that
 * configure_graphics_output fills in. The record comes from obtain_framebuffer_info, is read back
 * as a published table and is finally withdrawn by remove_framebuffer_table. Either argument of
 * configure_graphics_output may be null when a test needs only the other.
 */
#include "features/framebuffer.h"

#include "tests/fake/devices.h"

TEST(Framebuffer, TheRecordDescribesTheMode) {
  // Each channel is a size byte and a position byte, so 0xf800 gives 050b, five bits from bit 11.
  // A mask with a gap counts from its lowest to its highest bit: 0xf0'000f gives 24. The depth is
  // the sum, 24 + 4 + 0 + 1 = 29, and 8 pixels then take 29 bytes. In the last case width and line
  // length are cut to 16 bits, and the size is the cut length times the height.
  const struct {
    ModeInfo mode;
    uint32_t pixels_per_line;
    uint64_t base;
    uint16_t width, depth, line_length;
    uint32_t size;
    const char* channels;
    uint32_t features;
  } cases[] = {
      {make_mode(1920, 1080, 0), 1920, 0x8000'0000, 1920, 32, 7680, 8'294'400,
       "0800 0808 0810 0818", 1},
      {make_mode(1366, 768, 1), 1376, 0x1'1000'0000, 1366, 32, 5504, 4'227'072,
       "0810 0808 0800 0818", 3},
      {make_mode(640, 480, 2, {0xf800, 0x7e0, 0x1f, 0}), 640, 0x8000'0000, 640, 16, 1280, 614'400,
       "050b 0605 0500 0000", 1},
      {make_mode(8, 2, 2, {0xf0'000f, 0xf00, 0, 0x8000'0000}), 8, 0x8000'0000, 8, 29, 29, 58,
       "1800 0408 0000 011f", 1},
      {make_mode(0x1'0008, 0xffff, 0), 0x7fff, 0x8000'0000, 8, 32, 0xfffc, 0xfffb'0004,
       "0800 0808 0810 0818", 1},
  };
  for (const auto& c : cases) {
    FakeFirmware firmware;
    FakeGop gop({c.mode});
    gop.modes[0].PixelsPerScanLine = c.pixels_per_line;
    gop.state.FrameBufferBase = c.base;
    FramebufferInfo* record = obtain_framebuffer_info();
    ASSERT_EQ(configure_graphics_output(record, nullptr), EFI_SUCCESS);
    // The base is stored in two halves far apart. A base above 4 GiB, such as 0x1'1000'0000, puts
    // 1 in the upper half and turns features from 1 into 3.
    EXPECT_EQ(firmware.published(VEMOX_FRAMEBUFFER_TABLE_GUID, EfiACPIReclaimMemory),
              Bytes(15) + hex("70 0000") + le16(c.width) + le16(c.mode.VerticalResolution) +
                  le16(c.depth) + le32(c.base) + le32(c.size) + Bytes(4) + le16(c.line_length) +
                  hex(c.channels) + hex("00000000 0100 0000") + le32(c.features) +
                  le32(c.base >> 32) + Bytes(2));
    remove_framebuffer_table(record);
    EXPECT_TRUE(firmware.tables.empty());
  }
}

TEST(Framebuffer, WithoutAUsableOutputThereIsNothingToDescribe) {
  FakeFirmware firmware;
  EXPECT_EQ(configure_graphics_output(nullptr, nullptr), EFI_NOT_FOUND);
  // A mode that only supports block transfers has no framebuffer to describe.
  FakeGop gop({make_mode(800, 600, PixelBltOnly)});
  EXPECT_EQ(configure_graphics_output(nullptr, nullptr), EFI_NOT_FOUND);
}

TEST(Framebuffer, TheDiscoveredEdidCountsOnlyWhereThereIsNoActiveOne) {
  const Bytes active(256, 0xac);
  const Bytes discovered(128, 0xd1);
  using Edid = std::optional<EFI_EDID>;
  // An active EDID that is too short still hides the discovered one, and the block is then zeroed.
  // From the longer EDID only as much as the block holds is taken.
  const struct {
    Edid active, discovered;
    uint8_t fill;
  } cases[] = {{Edid({256, active.data()}), Edid({128, discovered.data()}), 0xac},
               {{}, Edid({128, discovered.data()}), 0xd1},
               {Edid({127, active.data()}), Edid({128, discovered.data()}), 0},
               {Edid({128, nullptr}), {}, 0},
               {{}, {}, 0}};
  for (auto c : cases) {
    FakeFirmware firmware;
    FakeGop gop({make_mode(800, 600, 0)});
    if (c.active) gop.handle.protocols.emplace_back(EFI_EDID_ACTIVE_PROTOCOL_GUID, &*c.active);
    if (c.discovered)
      gop.handle.protocols.emplace_back(EFI_EDID_DISCOVERED_PROTOCOL_GUID, &*c.discovered);
    EdidBlock edid;
    // The filler proves that the block is written even when there is no EDID to copy.
    edid.fill(0xee);
    ASSERT_EQ(configure_graphics_output(nullptr, &edid), EFI_SUCCESS);
    EXPECT_THAT(edid, testing::Each(c.fill));
  }
}
