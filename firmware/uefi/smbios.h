// PI, "SMBIOS Protocol", and the structures of DMTF's SMBIOS specification, which are unaligned.
#pragma once

#include "firmware/uefi/base.h"

inline constexpr EFI_GUID EFI_SMBIOS_PROTOCOL_GUID =
    make_guid(0x03583ff6, 0xcb36, 0x4940, 0x947e, 0xb9b39f4afaf7);

using EFI_SMBIOS_TYPE = uint8_t;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_PROCESSOR_INFORMATION = 4;
constexpr uint16_t SMBIOS_HANDLE_PI_RESERVED = 0xfffe;

struct [[gnu::packed]] EFI_SMBIOS_TABLE_HEADER {
  EFI_SMBIOS_TYPE Type;
  uint8_t Length;  // of the formatted area, behind which the strings begin
  uint16_t Handle;
};
static_assert(offsetof(EFI_SMBIOS_TABLE_HEADER, Length) == 1);

struct [[gnu::packed]] SMBIOS_PROCESSOR_INFORMATION {
  EFI_SMBIOS_TABLE_HEADER Header;
  uint8_t unused[4];  // socket, type, family, manufacturer
  uint32_t ProcessorIdLow;
  uint32_t ProcessorIdHigh;
  uint8_t ProcessorVersion;  // a string number
};
static_assert(offsetof(SMBIOS_PROCESSOR_INFORMATION, ProcessorIdLow) == 0x08);
static_assert(offsetof(SMBIOS_PROCESSOR_INFORMATION, ProcessorVersion) == 0x10);

struct EFI_SMBIOS_PROTOCOL {
  static constexpr const EFI_GUID& GUID = EFI_SMBIOS_PROTOCOL_GUID;

  void* unused[3];  // Add, UpdateString, Remove
  EFI_STATUS (*GetNext)(EFI_SMBIOS_PROTOCOL*, uint16_t* handle, EFI_SMBIOS_TYPE* type,
                        EFI_SMBIOS_TABLE_HEADER** record, EFI_HANDLE* producer);
};
static_assert(offsetof(EFI_SMBIOS_PROTOCOL, GetNext) == 24);
