// The loader's own settings. Every layer reads them, so this header includes nothing of ours.
#pragma once

#include <cstdint>

// Scanned in place of missing load options, and never passed on to the kernel. A macro, because it
// is needed both as UTF-8 and as UTF-16.
#define BUILT_IN_COMMAND_LINE "console=ttyAMA0"

// A levelled message prints when its level is below the threshold.
constexpr int32_t LOG_THRESHOLD_QUIET = 4;
constexpr int32_t LOG_THRESHOLD_DEFAULT = 5;
constexpr int32_t LOG_THRESHOLD_DEBUG = 10;

enum class VideoRequestKind : uint32_t { none, mode, resolution, automatic, list };

constexpr int32_t ANY_PIXEL_FORMAT = -1;

// A field that the kind does not use keeps whatever an earlier request left in it.
struct VideoRequest {
  VideoRequestKind kind;
  uint32_t mode_or_width;
  uint32_t height;
  int32_t pixel_format;  // an EFI_GRAPHICS_PIXEL_FORMAT, or ANY_PIXEL_FORMAT
  uint8_t depth;         // bits per pixel; 0 for any
};

struct BootOptions {
  int32_t log_level = LOG_THRESHOLD_DEFAULT;
  bool nosoftreserve = false;
  bool nokaslr = false;  // also set when the firmware has no random bytes to give
  bool noinitrd = false;
  int32_t mem_encrypt = 0;  // 1 for "on", -1 for "off"; recorded, with no effect
  bool nochunk = false;     // recorded, with no effect
  bool novamap = false;     // also set by the platform checks, and never cleared
  bool disable_early_pci_dma = false;
  VideoRequest video = {};
};

inline constinit BootOptions boot_options;
