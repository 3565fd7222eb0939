// UEFI, "Confidential Computing". Its records are laid out like those of the TCG2 protocol.
#pragma once

#include "firmware/uefi/base.h"
#include "firmware/uefi/tcg2.h"

inline constexpr EFI_GUID EFI_CC_MEASUREMENT_PROTOCOL_GUID =
    make_guid(0x96751a3d, 0x72f4, 0x41a6, 0xa794, 0xed5d0e67ae6b);
inline constexpr EFI_GUID EFI_CC_FINAL_EVENTS_TABLE_GUID =
    make_guid(0xdd4a4648, 0x2de7, 0x4665, 0x964d, 0x21d9ef5fb446);

constexpr uint32_t EFI_CC_EVENT_LOG_FORMAT_TCG_2 = 2;

using EFI_CC_EVENT = EFI_TCG2_EVENT;  // with MrIndex in the place of PCRIndex

struct EFI_CC_MEASUREMENT_PROTOCOL {
  static constexpr const EFI_GUID& GUID = EFI_CC_MEASUREMENT_PROTOCOL_GUID;

  void* unused;  // GetCapability
  EFI_STATUS (*GetEventLog)(EFI_CC_MEASUREMENT_PROTOCOL*, uint32_t format,
                            EFI_PHYSICAL_ADDRESS* location, EFI_PHYSICAL_ADDRESS* last_entry,
                            BOOLEAN* truncated);
  EFI_STATUS (*HashLogExtendEvent)(EFI_CC_MEASUREMENT_PROTOCOL*, uint64_t flags,
                                   EFI_PHYSICAL_ADDRESS data, uint64_t size, EFI_CC_EVENT* event);
  EFI_STATUS (*MapPcrToMrIndex)(EFI_CC_MEASUREMENT_PROTOCOL*, uint32_t pcr, uint32_t* mr_index);
};
static_assert(offsetof(EFI_CC_MEASUREMENT_PROTOCOL, GetEventLog) == 8);
static_assert(offsetof(EFI_CC_MEASUREMENT_PROTOCOL, HashLogExtendEvent) == 16);
static_assert(offsetof(EFI_CC_MEASUREMENT_PROTOCOL, MapPcrToMrIndex) == 24);
