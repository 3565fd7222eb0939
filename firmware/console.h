// Messages on the firmware console, and the wait for a key. Nothing here allocates, and nothing
// here may be called after the exit from boot services.
#pragma once

#include "firmware/uefi/simple_text.h"

// Level markers, to stand in front of a format string: the byte 0x01 and the level's digit.
#define LEVEL_ERROR "\0013"
#define LEVEL_WARNING "\0014"
#define LEVEL_INFO "\0016"

// A message with a level prints, behind "EFI stub: ", when that level is below
// `boot_options.log_level`; one without always prints. Returns the length of the formatted text,
// 0 for a suppressed message, or -1 for one that was cut to 255 bytes.
[[gnu::format(printf, 1, 2)]] int log_message(const char* format, ...);

// The compiler checks "%ls" against wchar_t, whereas our formatter reads UTF-16.
inline const wchar_t* as_ls_argument(const CHAR16* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

// Puts a carriage return before each line feed. A byte that is no part of a valid sequence is shown
// as the Latin-1 character of its value.
void write_console_utf8(const char* text);

// EFI_TIMEOUT when no key comes in time, EFI_UNSUPPORTED when the console has no input.
EFI_STATUS await_keystroke_with_timeout(uint64_t microseconds, EFI_INPUT_KEY* key);
