#include "boot/command_line.h"

#include <string.h>

#include <span>

#include "boot/options.h"
#include "features/measure.h"
#include "features/video_option.h"
#include "firmware/bytes.h"
#include "firmware/console.h"
#include "firmware/format.h"
#include "firmware/pool.h"
#include "firmware/text.h"
#include "firmware/unicode.h"

namespace {

constexpr int LONGEST_COMMAND_LINE = 2047;

// The length of the text in UTF-8. One that is too long is cut at a blank outside quotes, since
// half a parameter could mean something else.
int count_command_line_bytes(std::span<const CHAR16> units) {
  int count = 0;
  int safe_length = 0;
  bool is_quoted = false;
  for (size_t i = 0; i < units.size() && units[i] != u'\0' && units[i] != u'\n'; i++) {
    uint32_t character = units[i];
    if (character == '"') is_quoted = !is_quoted;
    if (!is_quoted && character < 0x80 && is_blank(static_cast<char>(character)))
      safe_length = count;
    if (is_high_surrogate(character)) {
      if (i + 1 == units.size()) break;
      if (is_low_surrogate(units[i + 1])) {
        character = FIRST_PAIRED_CODE_POINT;  // every pair takes as many bytes
        i++;
      }
    }
    count += count_utf8_bytes(character);
    if (count > LONGEST_COMMAND_LINE) {
      log_message(LEVEL_ERROR "ERROR: Command line is too long: truncated to %d bytes\n",
                  safe_length);
      return safe_length;
    }
  }
  return count;
}

// A new pool block, or null.
char* build_command_line(const EFI_LOADED_IMAGE_PROTOCOL* loaded_image) {
  const CHAR16* options = loaded_image->LoadOptions;
  const uint32_t bytes = options != nullptr ? loaded_image->LoadOptionsSize : 0;
  if (bytes != 0)
    extend_pcr_with_tagged_event(to_address(options), bytes, MeasuredEvent::load_options);

  const int length = count_command_line_bytes({options, bytes / sizeof(CHAR16)});
  Pool<char> line;
  if (line.allocate(EfiLoaderData, length + 1) != EFI_SUCCESS) return nullptr;
  format_text(line.get(), length + 1, "%.*ls", length, options);
  return line.release();
}

bool is_equal(const char* text, const char* word) { return strcmp(text, word) == 0; }

bool contains_list_item(const char* list, const char* word) {
  for (; *list != '\0'; list = skip_item(list))
    if (matches_item(list, word)) return true;
  return false;
}

void apply_efi_items(const char* list) {
  // These two follow the last "efi" parameter, whether it names them or not.
  boot_options.nochunk = contains_list_item(list, "nochunk");
  boot_options.nosoftreserve = contains_list_item(list, "nosoftreserve");

  if (contains_list_item(list, "novamap")) boot_options.novamap = true;
  if (contains_list_item(list, "disable_early_pci_dma")) boot_options.disable_early_pci_dma = true;
  if (contains_list_item(list, "no_disable_early_pci_dma"))
    boot_options.disable_early_pci_dma = false;
  if (contains_list_item(list, "debug")) boot_options.log_level = LOG_THRESHOLD_DEBUG;
}

void apply_mem_encrypt_items(const char* list) {
  if (contains_list_item(list, "on")) {
    boot_options.mem_encrypt = 1;
  } else if (contains_list_item(list, "off")) {
    boot_options.mem_encrypt = -1;
  }
}

void apply_option(const char* name, const char* value) {
  if (is_equal(name, "nokaslr")) boot_options.nokaslr = true;
  if (is_equal(name, "quiet")) boot_options.log_level = LOG_THRESHOLD_QUIET;
  if (is_equal(name, "noinitrd")) boot_options.noinitrd = true;
  if (value == nullptr) return;
  if (is_equal(name, "mem_encrypt")) apply_mem_encrypt_items(value);
  if (is_equal(name, "efi")) apply_efi_items(value);
  if (is_equal(name, "video") && take_prefix(&value, "efifb:")) parse_efifb_options(value);
}

// Works on a copy: the kernel gets the text as it is.
EFI_STATUS scan_command_line_options(const char* text) {
  if (text == nullptr) return EFI_SUCCESS;
  const size_t length = strnlen(text, LONGEST_COMMAND_LINE);
  Pool<char> copy;
  if (EFI_STATUS status = copy.allocate(EfiLoaderData, length + 1); status != EFI_SUCCESS)
    return status;
  move_bytes(copy.get(), text, length);
  copy.get()[length] = '\0';

  for (char* rest = skip_blanks(copy.get()); *rest != '\0';) {
    char* name = nullptr;
    char* value = nullptr;
    rest = split_next_param(rest, &name, &value);
    if (value == nullptr && is_equal(name, "--")) break;
    apply_option(name, value);
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS obtain_command_line(const EFI_LOADED_IMAGE_PROTOCOL* loaded_image, char** command_line) {
  Pool<char> line(build_command_line(loaded_image));
  if (line.get() == nullptr) {
    log_message(LEVEL_ERROR "ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n");
    return EFI_OUT_OF_RESOURCES;
  }
  if (EFI_STATUS status = scan_command_line_options(line.get()); status != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Failed to parse EFI load options\n");
    return status;
  }
  if (*line == '\0') {
    if (EFI_STATUS status = scan_command_line_options(BUILT_IN_COMMAND_LINE);
        status != EFI_SUCCESS) {
      log_message(LEVEL_ERROR "ERROR: Failed to parse built-in command line\n");
      return status;
    }
  }
  *command_line = line.release();
  return EFI_SUCCESS;
}

char* split_next_param(char* text, char** param, char** value) {
  bool is_quoted = *text == '"';
  bool has_opening_quote = is_quoted;
  char* const start = is_quoted ? text + 1 : text;
  char* equals = nullptr;
  char* end = start;
  for (; *end != '\0' && (is_quoted || !is_blank(*end)); end++) {
    if (*end == '=' && equals == nullptr && end != start) equals = end;
    if (*end == '"') is_quoted = !is_quoted;
  }
  char* const next = skip_blanks(end);

  *param = start;
  *value = nullptr;
  if (equals != nullptr) {
    *equals = '\0';
    *value = equals + 1;
    if (**value == '"') {
      ++*value;
      has_opening_quote = true;
    }
  }
  if (has_opening_quote && end != start && end[-1] == '"') end[-1] = '\0';
  *end = '\0';
  return next;
}
