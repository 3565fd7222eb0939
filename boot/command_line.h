// The load options as the kernel's command line, and the loader's own options in it.
#pragma once

#include "firmware/uefi/loaded_image.h"

// Measures the load options, converts them to at most 2047 bytes of UTF-8 and applies the loader's
// options to `boot_options`. On success the caller owns the pool block at `*command_line`.
EFI_STATUS obtain_command_line(const EFI_LOADED_IMAGE_PROTOCOL* loaded_image, char** command_line);

// Cuts the parameter at `text`, which is no blank, into its name and its value (null without an
// "="), in place and without their enclosing quotes. Returns where the next one begins.
char* split_next_param(char* text, char** param, char** value);
