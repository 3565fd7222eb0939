// The part of the C library that the image has.
#pragma once

#include <stddef.h>

extern "C" {
void* memchr(const void* bytes, int value, size_t length);
int memcmp(const void* left, const void* right, size_t length);
void* memcpy(void* destination, const void* source, size_t length);
void* memmove(void* destination, const void* source, size_t length);
void* memset(void* destination, int value, size_t length);
char* strchr(const char* text, int character);
int strcmp(const char* left, const char* right);
size_t strlen(const char* text);
int strncmp(const char* left, const char* right, size_t length);
size_t strnlen(const char* text, size_t length);
char* strrchr(const char* text, int character);
char* strstr(const char* text, const char* word);
}
