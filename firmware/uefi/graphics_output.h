// UEFI, "Graphics Output Protocol", with the EDID protocols that accompany it.
#pragma once

#include "firmware/uefi/base.h"

inline constexpr EFI_GUID EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID =
    make_guid(0x9042a9de, 0x23dc, 0x4a38, 0x96fb, 0x7aded080516a);
inline constexpr EFI_GUID EFI_EDID_ACTIVE_PROTOCOL_GUID =
    make_guid(0xbd8c1056, 0x9f36, 0x44ec, 0x92a8, 0xa6337f817986);
inline constexpr EFI_GUID EFI_EDID_DISCOVERED_PROTOCOL_GUID =
    make_guid(0x1c0c34f6, 0xd380, 0x41fa, 0xa049, 0x8ad06c1a66aa);
inline constexpr EFI_GUID EFI_CONSOLE_OUT_DEVICE_GUID =
    make_guid(0xd3b36f2c, 0xd551, 0x11d4, 0x9a46, 0x0090273fc14d);

enum EFI_GRAPHICS_PIXEL_FORMAT : int32_t {
  PixelRedGreenBlueReserved8BitPerColor = 0,
  PixelBlueGreenRedReserved8BitPerColor = 1,
  PixelBitMask = 2,
  PixelBltOnly = 3,
};

struct EFI_PIXEL_BITMASK {
  uint32_t RedMask;
  uint32_t GreenMask;
  uint32_t BlueMask;
  uint32_t ReservedMask;
};
static_assert(offsetof(EFI_PIXEL_BITMASK, GreenMask) == 4);
static_assert(offsetof(EFI_PIXEL_BITMASK, BlueMask) == 8);
static_assert(offsetof(EFI_PIXEL_BITMASK, ReservedMask) == 12);

struct EFI_GRAPHICS_OUTPUT_MODE_INFORMATION {
  uint32_t Version;
  uint32_t HorizontalResolution;
  uint32_t VerticalResolution;
  EFI_GRAPHICS_PIXEL_FORMAT PixelFormat;
  EFI_PIXEL_BITMASK PixelInformation;
  uint32_t PixelsPerScanLine;
};
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, HorizontalResolution) == 4);
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, VerticalResolution) == 8);
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, PixelFormat) == 12);
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, PixelInformation) == 16);
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, PixelsPerScanLine) == 32);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE {
  uint32_t MaxMode;
  uint32_t Mode;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* Info;
  UINTN SizeOfInfo;
  EFI_PHYSICAL_ADDRESS FrameBufferBase;
};
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, Mode) == 4);
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, Info) == 8);
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, FrameBufferBase) == 24);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL {
  static constexpr const EFI_GUID& GUID = EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID;

  EFI_STATUS (*QueryMode)(EFI_GRAPHICS_OUTPUT_PROTOCOL*, uint32_t mode, UINTN* size,
                          EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info);
  EFI_STATUS (*SetMode)(EFI_GRAPHICS_OUTPUT_PROTOCOL*, uint32_t mode);
  void* unused;  // Blt
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* Mode;
};
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL, QueryMode) == 0);
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL, SetMode) == 8);
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL, Mode) == 24);

// What the two EDID protocols hold.
struct EFI_EDID {
  uint32_t SizeOfEdid;
  const uint8_t* Edid;
};
static_assert(offsetof(EFI_EDID, Edid) == 8);

struct EFI_EDID_ACTIVE_PROTOCOL : EFI_EDID {
  static constexpr const EFI_GUID& GUID = EFI_EDID_ACTIVE_PROTOCOL_GUID;
};

struct EFI_EDID_DISCOVERED_PROTOCOL : EFI_EDID {
  static constexpr const EFI_GUID& GUID = EFI_EDID_DISCOVERED_PROTOCOL_GUID;
};

// The firmware's mark on the console's output device. There is no interface behind it.
struct EFI_CONSOLE_OUT_DEVICE {
  static constexpr const EFI_GUID& GUID = EFI_CONSOLE_OUT_DEVICE_GUID;
};
