// The string routines that we and libfdt call.
#include <string.h>

#include <cstdint>

void* memchr(const void* bytes, int value, size_t length) {
  for (const auto* byte = static_cast<const uint8_t*>(bytes); length > 0; length--, byte++)
    if (*byte == static_cast<uint8_t>(value)) return const_cast<uint8_t*>(byte);
  return nullptr;
}

int memcmp(const void* left, const void* right, size_t length) {
  const auto* a = static_cast<const uint8_t*>(left);
  const auto* b = static_cast<const uint8_t*>(right);
  for (size_t i = 0; i < length; i++)
    if (a[i] != b[i]) return a[i] - b[i];
  return 0;
}

size_t strnlen(const char* text, size_t length) {
  size_t count = 0;
  while (count < length && text[count] != '\0') count++;
  return count;
}

size_t strlen(const char* text) { return strnlen(text, SIZE_MAX); }

int strncmp(const char* left, const char* right, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (left[i] != right[i]) return static_cast<uint8_t>(left[i]) - static_cast<uint8_t>(right[i]);
    if (left[i] == '\0') break;
  }
  return 0;
}

int strcmp(const char* left, const char* right) { return strncmp(left, right, SIZE_MAX); }

char* strchr(const char* text, int character) {
  return static_cast<char*>(memchr(const_cast<char*>(text), character, strlen(text) + 1));
}

char* strrchr(const char* text, int character) {
  for (size_t i = strlen(text) + 1; i > 0; i--)
    if (text[i - 1] == static_cast<char>(character)) return const_cast<char*>(text + i - 1);
  return nullptr;
}

char* strstr(const char* text, const char* word) {
  const size_t length = strlen(word);
  for (; strncmp(text, word, length) != 0; text++)
    if (*text == '\0') return nullptr;
  return const_cast<char*>(text);
}
