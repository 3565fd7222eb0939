// The image's entry point.
#pragma once

#include "firmware/uefi/system_table.h"

// Returns only when the boot fails, with the status of the step that did.
extern "C" EFI_STATUS efi_image_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE* table);
