// Every copy and fill, whether the libraries' or the compiler's own, is one of our two primitives.
#include <string.h>

#include "firmware/bytes.h"

void* memcpy(void* destination, const void* source, size_t length) {
  return move_bytes(destination, source, length);
}

void* memmove(void* destination, const void* source, size_t length) {
  return move_bytes(destination, source, length);
}

void* memset(void* destination, int value, size_t length) {
  return fill_bytes(destination, value, length);
}
