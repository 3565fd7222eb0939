// UEFI, "EFI Load File 2 Protocol".
#pragma once

#include "firmware/uefi/base.h"
#include "firmware/uefi/device_path.h"

inline constexpr EFI_GUID EFI_LOAD_FILE2_PROTOCOL_GUID =
    make_guid(0x4006c0c1, 0xfcb3, 0x403e, 0x996d, 0x4a6c8724e06d);

struct EFI_LOAD_FILE2_PROTOCOL {
  static constexpr const EFI_GUID& GUID = EFI_LOAD_FILE2_PROTOCOL_GUID;

  EFI_STATUS (*LoadFile)(EFI_LOAD_FILE2_PROTOCOL*, const EFI_DEVICE_PATH_PROTOCOL* path,
                         BOOLEAN boot_policy, UINTN* size, void* buffer);
};
static_assert(offsetof(EFI_LOAD_FILE2_PROTOCOL, LoadFile) == 0);
