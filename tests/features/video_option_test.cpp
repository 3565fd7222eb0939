/*
 * Parses option texts with parse_efifb_options and compares the stored request field by field, as
 * a tuple.
 */
#include "features/video_option.h"

#include "tests/fake/firmware.h"

TEST(VideoOption, TheLastReadableItemDecides) {
  using enum VideoRequestKind;
  using Request = std::tuple<VideoRequestKind, uint32_t, uint32_t, int32_t, uint8_t>;
  // Mode numbers may be octal or hex, so 010 is 8 while 08 is unreadable and skipped; widths are
  // decimal. Values are cut to their field: 4294967298 becomes 2 and depth 300 becomes 44. A later
  // mode= leaves the earlier height and format in place.
  const std::pair<const char*, Request> cases[] = {
      {"mode=0x10", {mode, 16, 0, 0, 0}},
      {"mode=010,mode=08,mode=-1,mode=5x,mode=1x1", {mode, 8, 0, 0, 0}},
      {"mode=1,mode=", {mode, 0, 0, 0, 0}},
      {"mode=4294967298", {mode, 2, 0, 0, 0}},
      {"1024x768", {resolution, 1024, 768, -1, 0}},
      {"1x1-24,0x600-rgb", {resolution, 0, 600, 0, 0}},
      {"010x768-bgr,", {resolution, 10, 768, 1, 0}},
      {"1x1-rgb,1024x768-300", {resolution, 1024, 768, -1, 44}},
      {"1024x768,mode=2", {mode, 2, 768, -1, 0}},
      {"list,,foo,auto,listx", {automatic, 0, 0, 0, 0}},
      {"auto,list, auto", {list, 0, 0, 0, 0}},
      {"1x2-,1x2-RGB,1x2-rgb24,1X2,x2,1x,1x2 ,1xauto", {none, 0, 0, 0, 0}},
  };
  for (const auto& [text, request] : cases) {
    // Items that cannot be read change nothing, so an earlier case would show through without this
    // reset.
    boot_options = {};
    parse_efifb_options(text);
    const VideoRequest& v = boot_options.video;
    EXPECT_EQ(Request(v.kind, v.mode_or_width, v.height, v.pixel_format, v.depth), request) << text;
  }
}
