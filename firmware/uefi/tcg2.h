// TCG, "EFI Protocol Specification".
#pragma once

#include "firmware/uefi/base.h"

inline constexpr EFI_GUID EFI_TCG2_PROTOCOL_GUID =
    make_guid(0x607f766c, 0x7455, 0x42be, 0x930b, 0xe4d76db2720f);
inline constexpr EFI_GUID EFI_TCG2_FINAL_EVENTS_TABLE_GUID =
    make_guid(0x1e2ed096, 0x30e2, 0x4254, 0xbd89, 0x863bbef82325);

constexpr uint32_t EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 1;
constexpr uint32_t EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 2;
constexpr uint16_t EFI_TCG2_EVENT_HEADER_VERSION = 1;

// The event data follows.
struct [[gnu::packed]] EFI_TCG2_EVENT {
  uint32_t Size;        // with the event data
  uint32_t HeaderSize;  // from this field up to the event data
  uint16_t HeaderVersion;
  uint32_t PCRIndex;
  uint32_t EventType;
};
static_assert(offsetof(EFI_TCG2_EVENT, HeaderSize) == 4);
static_assert(offsetof(EFI_TCG2_EVENT, HeaderVersion) == 8);
static_assert(offsetof(EFI_TCG2_EVENT, PCRIndex) == 10);
static_assert(offsetof(EFI_TCG2_EVENT, EventType) == 14);

// TCG_PCR_EVENT2 entries follow.
struct EFI_TCG2_FINAL_EVENTS_TABLE {
  uint64_t Version;
  uint64_t NumberOfEvents;
};
static_assert(offsetof(EFI_TCG2_FINAL_EVENTS_TABLE, NumberOfEvents) == 8);

struct EFI_TCG2_PROTOCOL {
  static constexpr const EFI_GUID& GUID = EFI_TCG2_PROTOCOL_GUID;

  void* unused;  // GetCapability
  EFI_STATUS (*GetEventLog)(EFI_TCG2_PROTOCOL*, uint32_t format, EFI_PHYSICAL_ADDRESS* location,
                            EFI_PHYSICAL_ADDRESS* last_entry, BOOLEAN* truncated);
  EFI_STATUS (*HashLogExtendEvent)(EFI_TCG2_PROTOCOL*, uint64_t flags, EFI_PHYSICAL_ADDRESS data,
                                   uint64_t size, EFI_TCG2_EVENT* event);
};
static_assert(offsetof(EFI_TCG2_PROTOCOL, GetEventLog) == 8);
static_assert(offsetof(EFI_TCG2_PROTOCOL, HashLogExtendEvent) == 16);
