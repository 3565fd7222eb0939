#include "features/graphics.h"

#include <bit>
#include <span>

#include "boot/options.h"
#include "firmware/console.h"
#include "firmware/pool.h"

namespace {

using ModeInfo = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;

// True accepts the mode and ends the scan.
using ModeCallback = bool (*)(const ModeInfo* info, uint32_t mode, uint64_t context);

struct LargestModeRecord {
  uint32_t mode_number;
  uint32_t area;
  uint8_t depth;
};

constexpr uint64_t MODE_LIST_WAIT_MICROSECONDS = 10'000'000;

bool is_usable(const ModeInfo& info) { return info.PixelFormat <= PixelBitMask; }

uint8_t compute_mode_depth(EFI_GRAPHICS_PIXEL_FORMAT format, EFI_PIXEL_BITMASK masks) {
  if (format != PixelBitMask) return 32;
  uint8_t position = 0;
  uint8_t span = 0;
  measure_color_mask(masks.RedMask | masks.GreenMask | masks.BlueMask | masks.ReservedMask,
                     &position, &span);
  return span;
}

EFI_STATUS query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop, uint32_t mode, Pool<ModeInfo>& info) {
  UINTN size = 0;
  return gop->QueryMode(gop, mode, &size, info.receive());
}

// The first mode that the callback accepts; failing that, the context taken as a mode number.
uint32_t scan_graphics_modes(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop, ModeCallback callback,
                             uint64_t context) {
  const uint32_t mode_count = gop->Mode->MaxMode;
  for (uint32_t mode = 0; mode < mode_count; mode++) {
    Pool<ModeInfo> info;
    if (query_mode(gop, mode, info) == EFI_SUCCESS && callback(info.get(), mode, context))
      return mode;
  }
  return static_cast<uint32_t>(context);
}

bool matches_video_request(const ModeInfo* info, uint32_t /*mode*/, uint64_t /*context*/) {
  const VideoRequest& request = boot_options.video;
  return is_usable(*info) && info->HorizontalResolution == request.mode_or_width &&
         info->VerticalResolution == request.height &&
         (request.pixel_format < 0 || request.pixel_format == info->PixelFormat) &&
         (request.depth == 0 ||
          request.depth == compute_mode_depth(info->PixelFormat, info->PixelInformation));
}

bool track_largest_mode(const ModeInfo* info, uint32_t mode, uint64_t record_address) {
  if (!is_usable(*info)) return false;
  LargestModeRecord& largest = *to_pointer<LargestModeRecord>(record_address);
  const uint32_t area = info->HorizontalResolution * info->VerticalResolution;
  const uint8_t depth = compute_mode_depth(info->PixelFormat, info->PixelInformation);
  if (area > largest.area || (area == largest.area && depth > largest.depth))
    largest = {mode, area, depth};
  return false;
}

const char* name_pixel_format(EFI_GRAPHICS_PIXEL_FORMAT format) {
  switch (format) {
    case PixelRedGreenBlueReserved8BitPerColor: return "rgb";
    case PixelBlueGreenRedReserved8BitPerColor: return "bgr";
    case PixelBitMask: return "";  // shown by its depth
    case PixelBltOnly: return "blt";
  }
  return "xxx";
}

bool print_mode_line(const ModeInfo* info, uint32_t mode, uint64_t current_mode) {
  const uint8_t depth = info->PixelFormat == PixelBitMask
                            ? compute_mode_depth(info->PixelFormat, info->PixelInformation)
                            : 0;  // which "%.0hhu" leaves out
  log_message("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", mode, mode == current_mode ? '*' : ' ',
              is_usable(*info) ? ' ' : '-', info->HorizontalResolution, info->VerticalResolution,
              name_pixel_format(info->PixelFormat), depth);
  return false;
}

void list_modes(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  log_message("Available graphics modes are 0-%u\n", gop->Mode->MaxMode - 1);
  write_console_utf8("  * = current mode\n  - = unusable mode\n");
  scan_graphics_modes(gop, print_mode_line, gop->Mode->Mode);

  write_console_utf8("\nPress any key to continue (or wait 10 seconds)\n");
  EFI_INPUT_KEY key = {};
  const EFI_STATUS status = await_keystroke_with_timeout(MODE_LIST_WAIT_MICROSECONDS, &key);
  if (status != EFI_SUCCESS && status != EFI_TIMEOUT) {
    log_message(LEVEL_ERROR "ERROR: Unable to read key, continuing in 10 seconds\n");
    boot_services()->Stall(MODE_LIST_WAIT_MICROSECONDS);
  }
}

// Says why, if it can't.
bool is_mode_settable(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop, uint32_t mode) {
  Pool<ModeInfo> info;
  if (mode >= gop->Mode->MaxMode) {
    log_message(LEVEL_ERROR "ERROR: Requested mode is invalid\n");
  } else if (query_mode(gop, mode, info) != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Couldn't get mode information\n");
  } else if (!is_usable(*info)) {
    log_message(LEVEL_ERROR "ERROR: Invalid PixelFormat\n");
  } else {
    return true;
  }
  return false;
}

uint32_t choose_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  const uint32_t current = gop->Mode->Mode;
  switch (boot_options.video.kind) {
    case VideoRequestKind::mode: {
      const uint32_t requested = boot_options.video.mode_or_width;
      return requested != current && is_mode_settable(gop, requested) ? requested : current;
    }
    case VideoRequestKind::resolution:
      if (matches_video_request(gop->Mode->Info, current, 0)) return current;
      return scan_graphics_modes(gop, matches_video_request, current);
    case VideoRequestKind::automatic: {
      LargestModeRecord largest = {};
      scan_graphics_modes(gop, track_largest_mode, to_address(&largest));
      return largest.mode_number;
    }
    case VideoRequestKind::list: list_modes(gop); return current;
    default: return current;
  }
}

}  // namespace

EFI_HANDLE pick_graphics_output(uint64_t count, const EFI_HANDLE* handles,
                                EFI_GRAPHICS_OUTPUT_PROTOCOL** gop) {
  EFI_HANDLE chosen = nullptr;
  EFI_GRAPHICS_OUTPUT_PROTOCOL* chosen_output = nullptr;
  for (EFI_HANDLE handle : std::span(handles, count)) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* output = nullptr;
    if (get_protocol(handle, &output) != EFI_SUCCESS || !is_usable(*output->Mode->Info)) continue;
    EFI_CONSOLE_OUT_DEVICE* mark = nullptr;
    const bool is_console = get_protocol(handle, &mark) == EFI_SUCCESS;
    if (is_console || chosen == nullptr) {
      chosen = handle;
      chosen_output = output;
    }
    if (is_console) break;
  }
  if (gop != nullptr) *gop = chosen_output;
  return chosen;
}

void apply_video_request(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  const uint32_t target = choose_mode(gop);
  if (target != gop->Mode->Mode && gop->SetMode(gop, target) != EFI_SUCCESS)
    log_message(LEVEL_ERROR "ERROR: Failed to set requested mode\n");
}

void measure_color_mask(uint32_t mask, uint8_t* position, uint8_t* size) {
  *position = mask == 0 ? 0 : static_cast<uint8_t>(std::countr_zero(mask));
  *size = static_cast<uint8_t>(std::bit_width(mask) - *position);
}
