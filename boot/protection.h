// Makes a freshly written kernel safe to execute.
#pragma once

#include "firmware/uefi/base.h"

// Makes the kernel's code visible to instruction fetch. Then, where the firmware can, makes the
// code read-only and executable and the rest non-executable; a failure of that only warns.
void sync_kernel_code_caches(uint64_t base, uint64_t image_size);

// Undoes those changes of attributes. Fails if the code is still read-only.
EFI_STATUS unprotect_image_regions();
