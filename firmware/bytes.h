// Memory move and fill for the whole image, its libraries included. Both work on either side of
// the exit from boot services, and return the destination.
#pragma once

#include <cstdint>

// The ranges may overlap.
void* move_bytes(void* destination, const void* source, uint64_t length);

// Uses the low 8 bits of `value`.
void* fill_bytes(void* destination, int value, uint64_t length);
