#include "boot/option_values.h"

#include "firmware/text.h"

namespace {

// 0 for a byte that is no unit.
int get_unit_shift(char letter) {
  for (int i = 0; i < 6; i++)
    if (letter == "KMGTPE"[i] || letter == "kmgtpe"[i]) return 10 * (i + 1);
  return 0;
}

}  // namespace

int take_int_from_list(const char** cursor, int32_t* value) {
  if (*cursor == nullptr || **cursor == '\0') return LIST_NO_NUMBER;
  const char* digits = **cursor == '-' ? *cursor + 1 : *cursor;
  const int64_t number = parse_signed_number(*cursor, cursor, 0);
  if (value != nullptr) *value = static_cast<int32_t>(number);

  if (*cursor == digits) return LIST_NO_NUMBER;
  if (take_prefix(cursor, ",")) return LIST_NUMBER_AND_COMMA;
  return **cursor == '-' ? LIST_NUMBER_AND_DASH : LIST_LAST_NUMBER;
}

const char* parse_int_list(const char* text, int32_t capacity, int32_t* ints) {
  const bool is_storing = capacity != 0;
  const int64_t most = is_storing ? int64_t{capacity} - 1 : INT32_MAX;
  int64_t count = 0;
  while (count < most) {
    int32_t first = 0;
    const int result = take_int_from_list(&text, &first);
    if (result == LIST_NO_NUMBER) break;

    int64_t values = 1;
    if (result == LIST_NUMBER_AND_DASH) {
      // The upper bound is not taken here: it is read again as the next item, so ranges chain.
      const auto upper = static_cast<int32_t>(parse_signed_number(++text, nullptr, 0));
      values = int64_t{upper} - first;
      if (values < 0) break;
      if (is_storing && values > most - count) {
        values = most - count;
      } else if (count + 1 + values >= INT32_MAX) {
        break;
      }
    }
    for (int64_t i = 0; is_storing && i < values; i++)
      ints[1 + count + i] = static_cast<int32_t>(first + i);
    count += values;
    if (result == LIST_LAST_NUMBER) break;
  }
  ints[0] = static_cast<int32_t>(count);
  return text;
}

uint64_t parse_size_with_suffix(const char* text, const char** end) {
  const char* behind = nullptr;
  uint64_t size = parse_unsigned_number(text, &behind, 0);
  if (const int shift = get_unit_shift(*behind); behind != text && shift != 0) {
    size = size > UINT64_MAX >> shift ? UINT64_MAX : size << shift;
    behind++;
  }
  if (end != nullptr) *end = behind;
  return size;
}
