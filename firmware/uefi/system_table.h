// UEFI, "EFI System Table".
#pragma once

#include "firmware/uefi/base.h"
#include "firmware/uefi/boot_services.h"
#include "firmware/uefi/runtime_services.h"
#include "firmware/uefi/simple_text.h"

inline constexpr EFI_GUID EFI_DTB_TABLE_GUID =
    make_guid(0xb1b621d5, 0xf19c, 0x41a5, 0x830b, 0xd9152c69aae0);

struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  void* VendorTable;
};
static_assert(offsetof(EFI_CONFIGURATION_TABLE, VendorTable) == 16);

struct EFI_SYSTEM_TABLE {
  uint8_t header[24];
  void* unused0[3];  // FirmwareVendor, FirmwareRevision, ConsoleInHandle
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
  void* unused1;  // ConsoleOutHandle
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
  void* unused2[2];  // StandardErrorHandle, StdErr
  EFI_RUNTIME_SERVICES* RuntimeServices;
  EFI_BOOT_SERVICES* BootServices;
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
static_assert(offsetof(EFI_SYSTEM_TABLE, ConIn) == 48);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConOut) == 64);
static_assert(offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 88);
static_assert(offsetof(EFI_SYSTEM_TABLE, BootServices) == 96);
static_assert(offsetof(EFI_SYSTEM_TABLE, NumberOfTableEntries) == 104);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 112);
