// UEFI, "EFI Runtime Services Table" and "EFI_RT_PROPERTIES_TABLE".
#pragma once

#include "firmware/uefi/base.h"
#include "firmware/uefi/memory.h"

inline constexpr EFI_GUID EFI_GLOBAL_VARIABLE =
    make_guid(0x8be4df61, 0x93ca, 0x11d2, 0xaa0d, 0x00e098032b8c);

constexpr uint32_t EFI_VARIABLE_NON_VOLATILE = 1;

struct EFI_RUNTIME_SERVICES {
  uint8_t header[24];
  void* unused0[4];  // GetTime, SetTime, GetWakeupTime, SetWakeupTime
  EFI_STATUS (*SetVirtualAddressMap)(UINTN size, UINTN descriptor_size, uint32_t descriptor_version,
                                     EFI_MEMORY_DESCRIPTOR* map);
  void* unused1;  // ConvertPointer
  EFI_STATUS (*GetVariable)(const CHAR16* name, const EFI_GUID* vendor, uint32_t* attributes,
                            UINTN* size, void* data);
  void* unused2;  // GetNextVariableName
  EFI_STATUS (*SetVariable)(const CHAR16* name, const EFI_GUID* vendor, uint32_t attributes,
                            UINTN size, const void* data);
};
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVirtualAddressMap) == 56);
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 72);
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 88);

inline constexpr EFI_GUID EFI_RT_PROPERTIES_TABLE_GUID =
    make_guid(0xeb66918a, 0x7eef, 0x402a, 0x842e, 0x931d21c38ae9);

constexpr uint32_t EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP = 0x80;

struct EFI_RT_PROPERTIES_TABLE {
  uint16_t Version;
  uint16_t Length;
  uint32_t RuntimeServicesSupported;
};
static_assert(offsetof(EFI_RT_PROPERTIES_TABLE, RuntimeServicesSupported) == 4);
