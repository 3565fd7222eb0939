// Measurements into the TPM, or into the registers of a confidential-computing firmware.
#pragma once

#include "firmware/uefi/base.h"

enum class MeasuredEvent : uint8_t { initrd = 0, load_options = 1 };

// Has the firmware hash the data into PCR 9 and log it. Where there is nothing to measure into, the
// result is EFI_UNSUPPORTED; every other failure also prints a warning.
EFI_STATUS extend_pcr_with_tagged_event(EFI_PHYSICAL_ADDRESS data, uint64_t size,
                                        MeasuredEvent event);
