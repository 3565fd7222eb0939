#include "features/measure.h"

#include "firmware/bytes.h"
#include "firmware/console.h"
#include "firmware/pool.h"
#include "firmware/uefi/cc_measurement.h"
#include "firmware/uefi/tcg2.h"
#include "firmware/uefi/tcg_log.h"

namespace {

struct TaggedEventSpec {
  uint32_t pcr;
  uint32_t tag_id;
  uint32_t text_length;  // with the NUL
  char text[52];
};

// Indexed by MeasuredEvent. Verifiers of the log know these tags and texts.
constexpr TaggedEventSpec tagged_event_specs[] = {
    {9, 0x8f3b22ec, 13, "Vemox initrd"},
    {9, 0x8f3b22ed, 26, "LOADED_IMAGE::LoadOptions"},
};

struct [[gnu::packed]] TaggedEventRecord {
  EFI_TCG2_EVENT header;
  TCG_PCClientTaggedEvent tag;
};
static_assert(offsetof(TaggedEventRecord, tag.taggedEventData) == 26);

// The two measuring protocols take the same record, with their own kind of register index.
template <typename Protocol>
EFI_STATUS measure(Protocol* protocol, uint32_t register_index, EFI_PHYSICAL_ADDRESS data,
                   uint64_t size, const TaggedEventSpec& spec) {
  const uint32_t record_size = sizeof(TaggedEventRecord) + spec.text_length;
  Pool<TaggedEventRecord> record;
  if (EFI_STATUS status = record.allocate(EfiLoaderData, record_size); status != EFI_SUCCESS)
    return status;
  record->header = {
      .Size = record_size,
      .HeaderSize = sizeof(EFI_TCG2_EVENT) - offsetof(EFI_TCG2_EVENT, HeaderSize),
      .HeaderVersion = EFI_TCG2_EVENT_HEADER_VERSION,
      .PCRIndex = register_index,
      .EventType = EV_EVENT_TAG,
  };
  record->tag.taggedEventID = spec.tag_id;
  record->tag.taggedEventDataSize = spec.text_length;
  move_bytes(record->tag.taggedEventData, spec.text, spec.text_length);
  return protocol->HashLogExtendEvent(protocol, 0, data, size, &record->header);
}

}  // namespace

EFI_STATUS extend_pcr_with_tagged_event(EFI_PHYSICAL_ADDRESS data, uint64_t size,
                                        MeasuredEvent event) {
  const TaggedEventSpec& spec = tagged_event_specs[static_cast<int>(event)];
  EFI_STATUS status = EFI_SUCCESS;

  EFI_TCG2_PROTOCOL* tcg2 = nullptr;
  locate_protocol(&tcg2);
  if (tcg2 != nullptr) {
    status = measure(tcg2, spec.pcr, data, size, spec);
  } else {
    EFI_CC_MEASUREMENT_PROTOCOL* cc = nullptr;
    locate_protocol(&cc);
    if (cc == nullptr) return EFI_UNSUPPORTED;
    uint32_t mr_index = 0;
    status = cc->MapPcrToMrIndex(cc, spec.pcr, &mr_index);
    if (status == EFI_SUCCESS) status = measure(cc, mr_index, data, size, spec);
  }

  if (status != EFI_SUCCESS)
    log_message(LEVEL_WARNING "WARNING: Failed to measure data for event %d: 0x%lx\n",
                static_cast<int>(event), status);
  return status;
}
