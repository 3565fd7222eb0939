#include "firmware/format.h"

#include <string.h>

#include <algorithm>
#include <span>

#include "firmware/text.h"
#include "firmware/unicode.h"

namespace {

constexpr int32_t NO_PRECISION = -1;
constexpr uint32_t REPLACEMENT_CHARACTER = 0xfffd;
constexpr size_t MOST_DIGITS = 22;  // 2^64 - 1 in octal

enum class Length : uint8_t { none, hh, h, l, ll };

struct Conversion {
  bool left_justify = false;
  bool zero_pad = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  int32_t width = 0;
  int32_t precision = NO_PRECISION;
  Length length = Length::none;
  char letter = '\0';
};

struct Output {
  char* buffer;
  uint64_t capacity;
  uint64_t position;  // counts on beyond the capacity
};

void put(Output& out, char byte) {
  if (out.position < out.capacity) out.buffer[out.position] = byte;
  out.position++;
}

void put_bytes(Output& out, std::span<const char> bytes) {
  for (const char byte : bytes) put(out, byte);
}

void put_repeated(Output& out, char byte, int64_t count) {
  for (; count > 0; count--) put(out, byte);
}

// Fill the field around `length` bytes of content; the justification decides which of the two acts.
void pad_before(Output& out, const Conversion& conversion, int64_t length) {
  if (!conversion.left_justify) put_repeated(out, ' ', conversion.width - length);
}
void pad_after(Output& out, const Conversion& conversion, int64_t length) {
  if (conversion.left_justify) put_repeated(out, ' ', conversion.width - length);
}

// Parsing a conversion

bool read_flag(char character, Conversion& conversion) {
  switch (character) {
    case '-': conversion.left_justify = true; return true;
    case '0': conversion.zero_pad = true; return true;
    case '+': conversion.plus = true; return true;
    case ' ': conversion.space = true; return true;
    case '#': conversion.alternate = true; return true;
    default: return false;
  }
}

int32_t read_width_or_precision(const char** cursor, va_list* arguments) {
  if (take_prefix(cursor, "*")) return va_arg(*arguments, int32_t);
  return static_cast<int32_t>(parse_unsigned_number(*cursor, cursor, 10));
}

Length read_length(const char** cursor) {
  if (take_prefix(cursor, "hh")) return Length::hh;
  if (take_prefix(cursor, "h")) return Length::h;
  if (take_prefix(cursor, "ll")) return Length::ll;
  if (take_prefix(cursor, "l")) return Length::l;
  return Length::none;
}

// Starts behind the '%' and leaves the cursor on the conversion's letter.
Conversion read_conversion(const char** cursor, va_list* arguments) {
  Conversion conversion;
  while (read_flag(**cursor, conversion)) ++*cursor;
  conversion.width = read_width_or_precision(cursor, arguments);
  if (conversion.width < 0) {
    conversion.left_justify = true;
    conversion.width = -conversion.width;
  }
  if (take_prefix(cursor, "."))
    conversion.precision = std::max(read_width_or_precision(cursor, arguments), NO_PRECISION);
  if (conversion.left_justify || conversion.precision != NO_PRECISION) conversion.zero_pad = false;
  conversion.length = read_length(cursor);
  conversion.letter = **cursor;
  return conversion;
}

// Integers. Digits are written backwards from the end of a scratch area.

// `value` is below 10000.
char* emit_four_digits(char* end, uint32_t value) {
  for (int i = 1; i <= 4; i++) {
    const uint32_t tens = value * 3277 >> 15;  // value / 10, exact below 16,389
    end[-i] = static_cast<char>('0' + (value - tens * 10));
    value = tens;
  }
  return end;
}

uint32_t emit_four_digits_and_carry(char* end, uint32_t value) {
  // value / 10000, exact below 1,128,869,999
  const auto carry = static_cast<uint32_t>(uint64_t{value} * 879'609'303 >> 43);
  emit_four_digits(end, value - carry * 10'000);
  return carry;
}

// Avoids 64-bit division: the factors are 2^16, 2^32 and 2^48 written in base 10000, and no sum
// exceeds 1,125,520,955.
char* emit_decimal_digits(char* end, uint64_t value) {
  const uint32_t d0 = value & 0xffff;
  const uint32_t d1 = value >> 16 & 0xffff;
  const uint32_t d2 = value >> 32 & 0xffff;
  const uint32_t d3 = value >> 48;
  uint32_t carry = emit_four_digits_and_carry(end, d0 + 5536 * d1 + 7296 * d2 + 656 * d3);
  carry = emit_four_digits_and_carry(end - 4, carry + 6 * d1 + 9496 * d2 + 7671 * d3);
  carry = emit_four_digits_and_carry(end - 8, carry + 42 * d2 + 4749 * d3);
  carry = emit_four_digits_and_carry(end - 12, carry + 281 * d3);
  char* first = emit_four_digits(end - 16, carry) - 4;
  while (first != end && *first == '0') first++;
  return first;
}

// Returns the first digit. The value 0 has none: its '0' comes from the precision.
char* emit_digits(char* end, uint64_t value, char letter) {
  if (letter == 'd' || letter == 'i' || letter == 'u') return emit_decimal_digits(end, value);
  const int bits = letter == 'o' ? 3 : 4;
  const int lower_case = letter == 'X' ? 0 : 0x20;
  for (; value != 0; value >>= bits)
    *--end = static_cast<char>("0123456789ABCDEF"[value & ((1U << bits) - 1)] | lower_case);
  return end;
}

// `prefix` is the sign or the "0x"; no conversion has both.
void put_integer(Output& out, const Conversion& conversion, const char* prefix, uint64_t value) {
  char scratch[MOST_DIGITS];
  char* const end = scratch + sizeof(scratch);
  const char* first = emit_digits(end, value, conversion.letter);
  const int64_t digits = end - first;

  int64_t precision = conversion.precision;
  if (precision == NO_PRECISION) precision = conversion.letter == 'p' ? 16 : 1;
  int64_t places = std::max(precision, digits);
  if (conversion.alternate && conversion.letter == 'o' && digits >= precision) places++;

  const std::span prefix_bytes(prefix, strlen(prefix));
  const auto prefix_length = static_cast<int64_t>(prefix_bytes.size());
  if (conversion.zero_pad) places = std::max(places, conversion.width - prefix_length);

  pad_before(out, conversion, prefix_length + places);
  put_bytes(out, prefix_bytes);
  put_repeated(out, '0', places - digits);
  put_bytes(out, {first, end});
  pad_after(out, conversion, prefix_length + places);
}

int64_t read_signed_argument(Length length, va_list* arguments) {
  if (length == Length::l || length == Length::ll) return va_arg(*arguments, int64_t);
  const int32_t value = va_arg(*arguments, int32_t);
  if (length == Length::hh) return static_cast<int8_t>(value);
  return length == Length::h ? static_cast<int16_t>(value) : value;
}

uint64_t read_unsigned_argument(Length length, va_list* arguments) {
  if (length == Length::l || length == Length::ll) return va_arg(*arguments, uint64_t);
  const uint32_t value = va_arg(*arguments, uint32_t);
  if (length == Length::hh) return value & 0xff;
  return length == Length::h ? value & 0xffff : value;
}

void put_signed(Output& out, const Conversion& conversion, int64_t value) {
  const auto bits = static_cast<uint64_t>(value);
  if (value < 0) return put_integer(out, conversion, "-", 0 - bits);
  if (conversion.plus) return put_integer(out, conversion, "+", bits);
  put_integer(out, conversion, conversion.space ? " " : "", bits);
}

void put_hexadecimal(Output& out, const Conversion& conversion, uint64_t value) {
  const bool has_digits = value != 0 || conversion.precision != 0;
  const char* prefix = conversion.letter == 'X' ? "0X" : "0x";
  put_integer(out, conversion, conversion.alternate && has_digits ? prefix : "", value);
}

// Strings

void put_field(Output& out, const Conversion& conversion, std::span<const char> bytes) {
  const auto length = static_cast<int64_t>(bytes.size());
  pad_before(out, conversion, length);
  put_bytes(out, bytes);
  pad_after(out, conversion, length);
}

// Takes one character if it fits in `room` bytes of UTF-8; otherwise, and at the end, gives 0.
// The text need not be terminated where the room runs out, so no unit is read that could not fit.
uint32_t take_utf16_character(const char16_t** text, int64_t room) {
  if (room == 0) return 0;
  const uint32_t unit = **text;
  if (unit == 0 || (is_high_surrogate(unit) ? 4 : count_utf8_bytes(unit)) > room) return 0;
  ++*text;
  if (is_high_surrogate(unit) && is_low_surrogate(**text)) {
    const uint32_t low = *(*text)++;
    return FIRST_PAIRED_CODE_POINT + ((unit - 0xd800) << 10) + (low - 0xdc00);
  }
  return is_surrogate(unit) ? REPLACEMENT_CHARACTER : unit;
}

void put_utf8(Output& out, uint32_t code_point) {
  const int length = count_utf8_bytes(code_point);
  if (length == 1) return put(out, static_cast<char>(code_point));
  if (out.position + length >= out.capacity) {
    // The stored text ends before a character that does not fit whole.
    put(out, '\0');
    out.position += length - 1;
    return;
  }
  char bytes[4];
  uint32_t lead_bits = 0x80;  // one more for each continuation byte
  for (int i = length - 1; i > 0; i--) {
    bytes[i] = static_cast<char>(0x80 | (code_point & 0x3f));
    code_point >>= 6;
    lead_bits |= lead_bits >> 1;
  }
  bytes[0] = static_cast<char>(lead_bits | code_point);
  put_bytes(out, {bytes, bytes + length});
}

// Returns the number of bytes, at most `budget`.
int64_t put_utf16(Output& out, const char16_t* text, int64_t budget) {
  int64_t length = 0;
  while (const uint32_t code_point = take_utf16_character(&text, budget - length)) {
    put_utf8(out, code_point);
    length += count_utf8_bytes(code_point);
  }
  return length;
}

void put_utf16_field(Output& out, const Conversion& conversion, const char16_t* text,
                     int32_t budget) {
  Output nowhere = {};
  const int64_t length = put_utf16(nowhere, text, budget);
  pad_before(out, conversion, length);
  put_utf16(out, text, budget);
  pad_after(out, conversion, length);
}

void put_character(Output& out, const Conversion& conversion, int32_t value) {
  if (conversion.length == Length::l) {
    const char16_t text[] = {static_cast<char16_t>(value), u'\0'};
    return put_utf16_field(out, conversion, text, INT32_MAX);
  }
  const auto byte = static_cast<char>(value);
  put_field(out, conversion, {&byte, 1});
}

void put_string(Output& out, const Conversion& conversion, const void* text) {
  const int32_t budget = conversion.precision == NO_PRECISION ? INT32_MAX : conversion.precision;
  if (text == nullptr) {
    text = budget >= 6 ? "(null)" : "";
  } else if (conversion.length == Length::l) {
    return put_utf16_field(out, conversion, static_cast<const char16_t*>(text), budget);
  }
  const auto* bytes = static_cast<const char*>(text);
  put_field(out, conversion, {bytes, strnlen(bytes, budget)});
}

// False for a letter that is no conversion.
bool put_conversion(Output& out, const Conversion& conversion, va_list* arguments) {
  switch (conversion.letter) {
    case 'c': put_character(out, conversion, va_arg(*arguments, int32_t)); return true;
    case 's': put_string(out, conversion, va_arg(*arguments, const void*)); return true;
    case 'd':
    case 'i':
      put_signed(out, conversion, read_signed_argument(conversion.length, arguments));
      return true;
    case 'o':
    case 'u':
      put_integer(out, conversion, "", read_unsigned_argument(conversion.length, arguments));
      return true;
    case 'x':
    case 'X':
      put_hexadecimal(out, conversion, read_unsigned_argument(conversion.length, arguments));
      return true;
    case 'p': put_hexadecimal(out, conversion, va_arg(*arguments, uint64_t)); return true;
    default: return false;
  }
}

}  // namespace

uint32_t format_text_va(char* buffer, uint64_t capacity, const char* format, va_list arguments) {
  // Only a local list can be passed on by address on every ABI.
  va_list remaining;
  va_copy(remaining, arguments);
  Output out = {buffer, capacity, 0};
  for (; *format != '\0'; format++) {
    if (!take_prefix(&format, "%") || *format == '%') {
      put(out, *format);
    } else if (!put_conversion(out, read_conversion(&format, &remaining), &remaining)) {
      break;
    }
  }
  va_end(remaining);
  if (capacity != 0) buffer[std::min(out.position, capacity - 1)] = '\0';
  return static_cast<uint32_t>(out.position);
}

uint32_t format_text(char* buffer, uint64_t capacity, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const uint32_t length = format_text_va(buffer, capacity, format, arguments);
  va_end(arguments);
  return length;
}
