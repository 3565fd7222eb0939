// A copy of the firmware's measurement log for the kernel.
#pragma once

#include "firmware/uefi/base.h"

inline constexpr EFI_GUID VEMOX_EVENT_LOG_TABLE_GUID =
    make_guid(0xb7799cb0, 0xeca2, 0x4943, 0x9667, 0x1fae07b747fa);

// Three zero bytes follow the log: the record is sizeof(EventLogTable) + log_size bytes long.
struct EventLogTable {
  uint32_t log_size;
  uint32_t final_events_size;  // bytes of the final-events table that are in this copy as well
  uint8_t log_format;          // EFI_TCG2_EVENT_LOG_FORMAT_*
  uint8_t log_bytes[];
};
static_assert(offsetof(EventLogTable, final_events_size) == 4);
static_assert(offsetof(EventLogTable, log_format) == 8);
static_assert(offsetof(EventLogTable, log_bytes) == 9);
static_assert(sizeof(EventLogTable) == 12);

// Later measurements reach the kernel through the firmware's own final-events table.
void publish_event_log();
