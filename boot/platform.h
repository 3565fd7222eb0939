// What the processor and the platform allow.
#pragma once

#include "firmware/uefi/base.h"

// Sets `boot_options.novamap`, except on the few processors whose firmware depends on
// SetVirtualAddressMap. EFI_UNSUPPORTED when the processor has no 64 KiB translation granule.
EFI_STATUS check_cpu_compatibility();
