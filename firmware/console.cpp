#include "firmware/console.h"

#include <stdarg.h>

#include <bit>

#include "boot/options.h"
#include "firmware/format.h"
#include "firmware/system.h"
#include "firmware/unicode.h"

namespace {

constexpr char LEVEL_MARKER = 0x01;
constexpr int NO_LEVEL = -1;
constexpr uint32_t MESSAGE_BYTES = 256;
constexpr size_t CHUNK_UNITS = 128;
constexpr uint64_t TIMER_TICKS_PER_MICROSECOND = 10;

// The level character behind a marker byte: '0' to '7', or 'c' for no level. Otherwise 0.
char peek_message_level(const char* format) {
  const char level = format[1];
  return (level >= '0' && level <= '7') || level == 'c' ? level : '\0';
}

EFI_STATUS write_console_utf16(const CHAR16* text) {
  return system_table->ConOut->OutputString(system_table->ConOut, text);
}

struct Utf8Character {
  uint32_t code_point;
  int length;
};

Utf8Character decode_utf8(const char* text) {
  const auto lead = static_cast<uint8_t>(text[0]);
  const Utf8Character single_byte = {lead, 1};
  const int length = std::countl_one(lead);
  if (length < 2 || length > 4) return single_byte;

  uint32_t code_point = lead & (0x7fU >> length);
  for (int i = 1; i < length; i++) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if ((byte & 0xc0) != 0x80) return single_byte;
    code_point = code_point << 6 | (byte & 0x3f);
  }
  if (code_point > 0x10'ffff || is_surrogate(code_point) || count_utf8_bytes(code_point) != length)
    return single_byte;
  return {code_point, length};
}

EFI_STATUS race_key_against_timer(EFI_EVENT timer, uint64_t microseconds, EFI_INPUT_KEY* key) {
  if (EFI_STATUS status = boot_services()->SetTimer(timer, TimerRelative,
                                                    microseconds * TIMER_TICKS_PER_MICROSECOND);
      status != EFI_SUCCESS)
    return status;

  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input = system_table->ConIn;
  EFI_EVENT events[] = {input->WaitForKey, timer};
  UINTN signalled = 0;
  if (EFI_STATUS status = boot_services()->WaitForEvent(2, events, &signalled);
      status != EFI_SUCCESS)
    return status;
  return signalled == 0 ? input->ReadKeyStroke(input, key) : EFI_TIMEOUT;
}

}  // namespace

int log_message(const char* format, ...) {
  const char mark = format[0] == LEVEL_MARKER ? peek_message_level(format) : '\0';
  const int level = mark == '\0' || mark == 'c' ? NO_LEVEL : mark - '0';
  if (level >= boot_options.log_level) return 0;
  if (level != NO_LEVEL) write_console_utf8("EFI stub: ");

  char text[MESSAGE_BYTES];
  va_list arguments;
  va_start(arguments, format);
  const uint32_t length =
      format_text_va(text, sizeof(text), mark != '\0' ? format + 2 : format, arguments);
  va_end(arguments);

  write_console_utf8(text);
  if (length < sizeof(text)) return static_cast<int>(length);
  write_console_utf8("[Message truncated]\n");
  return -1;
}

void write_console_utf8(const char* text) {
  CHAR16 chunk[CHUNK_UNITS];
  size_t used = 0;
  while (*text != '\0') {
    const auto [code_point, length] = decode_utf8(text);
    text += length;
    if (code_point == '\n') chunk[used++] = u'\r';
    if (code_point >= FIRST_PAIRED_CODE_POINT) {
      chunk[used++] = static_cast<CHAR16>(0xd800 + ((code_point - FIRST_PAIRED_CODE_POINT) >> 10));
      chunk[used++] = static_cast<CHAR16>(0xdc00 + (code_point & 0x3ff));
    } else {
      chunk[used++] = static_cast<CHAR16>(code_point);
    }

    // The next character may take two units, and the terminator a third.
    if (*text == '\0' || used + 3 > CHUNK_UNITS) {
      chunk[used] = u'\0';
      write_console_utf16(chunk);
      used = 0;
    }
  }
}

EFI_STATUS await_keystroke_with_timeout(uint64_t microseconds, EFI_INPUT_KEY* key) {
  if (system_table->ConIn == nullptr) return EFI_UNSUPPORTED;
  EFI_EVENT timer = nullptr;
  if (EFI_STATUS status = boot_services()->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer);
      status != EFI_SUCCESS)
    return status;
  const EFI_STATUS status = race_key_against_timer(timer, microseconds, key);
  boot_services()->CloseEvent(timer);
  return status;
}
