// The record that tells the kernel where the screen is and how its pixels are laid out.
#pragma once

#include <array>

#include "firmware/uefi/base.h"

inline constexpr EFI_GUID VEMOX_FRAMEBUFFER_TABLE_GUID =
    make_guid(0xe03fc20a, 0x85dc, 0x406e, 0xb90e, 0x4ab502371d95);

// A value too large for its field keeps its low bits.
struct [[gnu::packed]] FramebufferInfo {
  uint8_t zero0[15];
  uint8_t video_type;
  uint8_t zero1[2];
  uint16_t width;
  uint16_t height;
  uint16_t depth;
  uint32_t base_low;
  uint32_t size_bytes;
  uint8_t zero2[4];
  uint16_t line_length;
  uint8_t red_span;
  uint8_t red_shift;
  uint8_t green_span;
  uint8_t green_shift;
  uint8_t blue_span;
  uint8_t blue_shift;
  uint8_t reserved_span;
  uint8_t reserved_shift;
  uint8_t zero3[4];
  uint16_t fixed_one;
  uint8_t zero4[2];
  uint32_t feature_bits;
  uint32_t base_high;
  uint8_t zero5[2];
};
static_assert(offsetof(FramebufferInfo, video_type) == 0x0f);
static_assert(offsetof(FramebufferInfo, width) == 0x12);
static_assert(offsetof(FramebufferInfo, height) == 0x14);
static_assert(offsetof(FramebufferInfo, depth) == 0x16);
static_assert(offsetof(FramebufferInfo, base_low) == 0x18);
static_assert(offsetof(FramebufferInfo, size_bytes) == 0x1c);
static_assert(offsetof(FramebufferInfo, line_length) == 0x24);
static_assert(offsetof(FramebufferInfo, red_span) == 0x26);
static_assert(offsetof(FramebufferInfo, green_span) == 0x28);
static_assert(offsetof(FramebufferInfo, blue_span) == 0x2a);
static_assert(offsetof(FramebufferInfo, reserved_span) == 0x2c);
static_assert(offsetof(FramebufferInfo, fixed_one) == 0x32);
static_assert(offsetof(FramebufferInfo, feature_bits) == 0x36);
static_assert(offsetof(FramebufferInfo, base_high) == 0x3a);
static_assert(sizeof(FramebufferInfo) == 64);

using EdidBlock = std::array<uint8_t, 128>;

// A zeroed record that is already published, or null.
FramebufferInfo* obtain_framebuffer_info();

// Chooses an output, carries out the "video" request on it, and describes the mode that results.
// `edid` receives the screen's first EDID block, or zeros. Either argument may be null.
EFI_STATUS configure_graphics_output(FramebufferInfo* record, EdidBlock* edid);

// Withdraws and frees the record, unless it is null.
void remove_framebuffer_table(FramebufferInfo* record);
