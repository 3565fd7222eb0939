// UEFI, "EFI Loaded Image Protocol".
#pragma once

#include "firmware/uefi/base.h"

inline constexpr EFI_GUID EFI_LOADED_IMAGE_PROTOCOL_GUID =
    make_guid(0x5b1b31a1, 0x9562, 0x11d2, 0x8e3f, 0x00a0c969723b);

struct EFI_LOADED_IMAGE_PROTOCOL {
  static constexpr const EFI_GUID& GUID = EFI_LOADED_IMAGE_PROTOCOL_GUID;

  void* unused0[3];  // Revision, ParentHandle, SystemTable
  EFI_HANDLE DeviceHandle;
  void* unused1[2];           // FilePath, Reserved
  uint32_t LoadOptionsSize;   // in bytes
  const CHAR16* LoadOptions;  // need not end in a NUL
};
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 24);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptionsSize) == 48);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptions) == 56);
