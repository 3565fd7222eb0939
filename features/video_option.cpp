#include "features/video_option.h"

#include "boot/options.h"
#include "firmware/text.h"
#include "firmware/uefi/graphics_output.h"

namespace {

// Keeps as many low bits as the field has.
template <typename Field>
bool take_decimal(const char** cursor, Field* field) {
  if (!is_digit(**cursor)) return false;
  *field = static_cast<Field>(parse_unsigned_number(*cursor, cursor, 10));
  return true;
}

void parse_mode_request(const char* number) {
  const char* end = nullptr;
  const auto mode = static_cast<uint32_t>(parse_unsigned_number(number, &end, 0));
  if (!is_item_end(*end)) return;
  boot_options.video.kind = VideoRequestKind::mode;
  boot_options.video.mode_or_width = mode;
}

// Changes nothing unless the whole item is a resolution.
bool parse_resolution_request(const char* text, const char** next) {
  VideoRequest request = {.kind = VideoRequestKind::resolution, .pixel_format = ANY_PIXEL_FORMAT};
  if (!take_decimal(&text, &request.mode_or_width) || !take_prefix(&text, "x") ||
      !take_decimal(&text, &request.height))
    return false;
  if (take_prefix(&text, "-rgb")) {
    request.pixel_format = PixelRedGreenBlueReserved8BitPerColor;
  } else if (take_prefix(&text, "-bgr")) {
    request.pixel_format = PixelBlueGreenRedReserved8BitPerColor;
  } else if (take_prefix(&text, "-") && !take_decimal(&text, &request.depth)) {
    return false;
  }
  if (!is_item_end(*text)) return false;
  boot_options.video = request;
  *next = skip_item(text);
  return true;
}

}  // namespace

void parse_efifb_options(const char* text) {
  while (*text != '\0') {
    if (parse_resolution_request(text, &text)) continue;
    if (take_prefix(&text, "mode=")) {
      parse_mode_request(text);
    } else if (matches_item(text, "auto")) {
      boot_options.video.kind = VideoRequestKind::automatic;
    } else if (matches_item(text, "list")) {
      boot_options.video.kind = VideoRequestKind::list;
    }
    text = skip_item(text);
  }
}
