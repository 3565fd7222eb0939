// UEFI, "Memory Attribute Protocol".
#pragma once

#include "firmware/uefi/base.h"

inline constexpr EFI_GUID EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID =
    make_guid(0xf4560cf6, 0x40ec, 0x4b4a, 0xa192, 0xbf1d57d0b189);

struct EFI_MEMORY_ATTRIBUTE_PROTOCOL {
  static constexpr const EFI_GUID& GUID = EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID;

  EFI_STATUS (*GetMemoryAttributes)(EFI_MEMORY_ATTRIBUTE_PROTOCOL*, EFI_PHYSICAL_ADDRESS base,
                                    uint64_t length, uint64_t* attributes);
  EFI_STATUS (*SetMemoryAttributes)(EFI_MEMORY_ATTRIBUTE_PROTOCOL*, EFI_PHYSICAL_ADDRESS base,
                                    uint64_t length, uint64_t attributes);
  EFI_STATUS (*ClearMemoryAttributes)(EFI_MEMORY_ATTRIBUTE_PROTOCOL*, EFI_PHYSICAL_ADDRESS base,
                                      uint64_t length, uint64_t attributes);
};
static_assert(offsetof(EFI_MEMORY_ATTRIBUTE_PROTOCOL, GetMemoryAttributes) == 0);
static_assert(offsetof(EFI_MEMORY_ATTRIBUTE_PROTOCOL, SetMemoryAttributes) == 8);
static_assert(offsetof(EFI_MEMORY_ATTRIBUTE_PROTOCOL, ClearMemoryAttributes) == 16);
