// The choice of a graphics output, and of its mode.
#pragma once

#include "firmware/uefi/graphics_output.h"

// Among the outputs whose present mode has a linear framebuffer: the console's, or else the first.
// Null if there is none. `gop`, unless null, receives the chosen output's interface or null.
EFI_HANDLE pick_graphics_output(uint64_t count, const EFI_HANDLE* handles,
                                EFI_GRAPHICS_OUTPUT_PROTOCOL** gop);

// Carries out `boot_options.video`. A failure is printed, and the boot goes on in whatever mode the
// output then has.
void apply_video_request(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop);

// The lowest set bit, and the span from it to the highest with any gaps; both 0 for an empty mask.
void measure_color_mask(uint32_t mask, uint8_t* position, uint8_t* size);
