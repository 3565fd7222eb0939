// Where the kernel goes.
#pragma once

#include "firmware/uefi/memory.h"

// Allocates a page block in one of all the aligned places that free memory offers, counted in map
// order: `random` 0 picks the first and 0xffffffff the last. If mirrored memory offers any, only
// those count. A `lowest_start` of 0 means the alignment. `address` is written only on success.
EFI_STATUS allocate_random_placement(uint64_t size, uint64_t alignment, uint64_t* address,
                                     uint32_t random, EFI_MEMORY_TYPE type, uint64_t lowest_start,
                                     uint64_t highest_address);
