// The end of the road: the devicetree, the exit from boot services and the jump.
#pragma once

#include "firmware/uefi/base.h"

// Returns only on a failure, and then the boot services still exist.
EFI_STATUS handoff_to_kernel(EFI_HANDLE image, uint64_t kernel_base, const char* command_line);
