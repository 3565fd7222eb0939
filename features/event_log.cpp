#include "features/event_log.h"

#include <string.h>

#include <span>

#include "firmware/bytes.h"
#include "firmware/console.h"
#include "firmware/pool.h"
#include "firmware/uefi/cc_measurement.h"
#include "firmware/uefi/tcg2.h"
#include "firmware/uefi/tcg_log.h"

namespace {

struct [[gnu::packed]] SpecIdEntry {
  TCG_PCR_EVENT event;
  TCG_EfiSpecIDEventStruct data;
};

struct [[gnu::packed]] EventSizeField {
  uint32_t EventSize;
};

using DigestSizes = std::span<const TCG_EfiSpecIdEventAlgorithmSize>;

// From a crypto-agile log's first entry; empty if that is not the entry it should be.
DigestSizes find_digest_sizes(EFI_PHYSICAL_ADDRESS log) {
  static constexpr uint8_t NO_DIGEST[sizeof(TCG_PCR_EVENT::Digest)] = {};
  const auto* first = to_pointer<const SpecIdEntry>(log);
  if (first->event.PCRIndex != 0 || first->event.EventType != EV_NO_ACTION ||
      memcmp(first->event.Digest, NO_DIGEST, sizeof(NO_DIGEST)) != 0 ||
      memcmp(first->data.signature, "Spec ID Event03", sizeof(first->data.signature)) != 0)
    return {};
  return {first->data.digestSizes, first->data.numberOfAlgorithms};
}

const TCG_EfiSpecIdEventAlgorithmSize* find_algorithm(DigestSizes sizes, uint16_t id) {
  for (const TCG_EfiSpecIdEventAlgorithmSize& algorithm : sizes)
    if (algorithm.algorithmId == id) return &algorithm;
  return nullptr;
}

// The size of a crypto-agile entry, or 0 if it does not agree with the log's first entry.
uint32_t measure_agile_entry(EFI_PHYSICAL_ADDRESS entry, EFI_PHYSICAL_ADDRESS log) {
  const DigestSizes sizes = find_digest_sizes(log);
  const auto* event = to_pointer<const TCG_PCR_EVENT2>(entry);
  if (sizes.empty() || event->DigestCount != sizes.size()) return 0;

  EFI_PHYSICAL_ADDRESS position = entry + sizeof(TCG_PCR_EVENT2);
  for (size_t i = 0; i < sizes.size(); i++) {
    const auto* algorithm = find_algorithm(sizes, to_pointer<const TPMT_HA>(position)->hashAlg);
    if (algorithm == nullptr) return 0;
    position += sizeof(TPMT_HA) + algorithm->digestSize;
  }
  const uint32_t event_size = to_pointer<const EventSizeField>(position)->EventSize;
  if (event->EventType == 0 && event_size == 0) return 0;
  return static_cast<uint32_t>(position + sizeof(EventSizeField) + event_size - entry);
}

uint64_t measure_log(uint32_t format, EFI_PHYSICAL_ADDRESS log, EFI_PHYSICAL_ADDRESS last_entry) {
  if (last_entry == 0) return 0;
  if (format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2)
    return last_entry - log + measure_agile_entry(last_entry, log);
  return last_entry - log + sizeof(TCG_PCR_EVENT) +
         to_pointer<const TCG_PCR_EVENT>(last_entry)->EventSize;
}

uint32_t measure_final_events(const void* table, EFI_PHYSICAL_ADDRESS log) {
  if (table == nullptr) return 0;
  const auto* header = static_cast<const EFI_TCG2_FINAL_EVENTS_TABLE*>(table);
  uint32_t total = 0;
  for (auto left = static_cast<int32_t>(header->NumberOfEvents); left > 0; left--) {
    const uint32_t size = measure_agile_entry(to_address(header + 1) + total, log);
    if (size == 0) break;
    total += size;
  }
  return total;
}

void install_event_log_table(uint32_t log_format, EFI_PHYSICAL_ADDRESS log_location,
                             EFI_PHYSICAL_ADDRESS last_entry, const void* final_events) {
  const uint64_t log_size = measure_log(log_format, log_location, last_entry);
  const uint64_t table_size = sizeof(EventLogTable) + log_size;
  Pool<EventLogTable> table;
  if (log_size > UINT32_MAX || table.allocate(EfiACPIReclaimMemory, table_size) != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Unable to allocate memory for event log\n");
    return;
  }
  fill_bytes(table.get(), 0, table_size);
  table->log_size = static_cast<uint32_t>(log_size);
  table->final_events_size = measure_final_events(final_events, log_location);
  table->log_format = static_cast<uint8_t>(log_format);
  move_bytes(table->log_bytes, to_pointer(log_location), log_size);
  table.publish(VEMOX_EVENT_LOG_TABLE_GUID);
}

// False when the protocol has no log in this format.
template <typename Protocol>
bool publish_log_of(Protocol* protocol, uint32_t format, const EFI_GUID* final_events_guid) {
  EFI_PHYSICAL_ADDRESS location = 0;
  EFI_PHYSICAL_ADDRESS last_entry = 0;
  BOOLEAN truncated = 0;
  if (protocol->GetEventLog(protocol, format, &location, &last_entry, &truncated) != EFI_SUCCESS ||
      location == 0)
    return false;
  install_event_log_table(
      format, location, last_entry,
      final_events_guid != nullptr ? find_config_table(*final_events_guid) : nullptr);
  return true;
}

}  // namespace

void publish_event_log() {
  if (EFI_TCG2_PROTOCOL* tcg2 = nullptr; locate_protocol(&tcg2) == EFI_SUCCESS) {
    if (!publish_log_of(tcg2, EFI_TCG2_EVENT_LOG_FORMAT_TCG_2, &EFI_TCG2_FINAL_EVENTS_TABLE_GUID))
      publish_log_of(tcg2, EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2, nullptr);
  } else if (EFI_CC_MEASUREMENT_PROTOCOL* cc = nullptr; locate_protocol(&cc) == EFI_SUCCESS) {
    publish_log_of(cc, EFI_CC_EVENT_LOG_FORMAT_TCG_2, &EFI_CC_FINAL_EVENTS_TABLE_GUID);
  }
}
