// Random bytes from the firmware, and the seed table for the kernel.
#pragma once

#include "firmware/uefi/base.h"

// Also the vendor of the "RandomSeed" variable.
inline constexpr EFI_GUID VEMOX_RNG_SEED_TABLE_GUID =
    make_guid(0x1ce1e5bc, 0x7ceb, 0x42f2, 0x81e5, 0x8aadf180f57b);

struct RngSeedTable {
  uint32_t length;
  uint8_t seed[];
};
static_assert(offsetof(RngSeedTable, seed) == 4);

// EFI_NOT_FOUND when the firmware has no generator. A failure may still have written to `out`.
EFI_STATUS efi_get_random_bytes(UINTN size, void* out);

// Publishes, back to back: bytes from the generator, the "RandomSeed" variable (which is deleted,
// so that no seed is used twice) and the seed of a table that an earlier boot stage left.
EFI_STATUS install_rng_seed_table();
