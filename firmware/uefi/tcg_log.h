// The entries of a measurement log (TCG, "PC Client Platform Firmware Profile"). They follow each
// other without alignment, and each record here is the fixed front of something longer.
#pragma once

#include "firmware/uefi/base.h"

constexpr uint32_t EV_NO_ACTION = 3;
constexpr uint32_t EV_EVENT_TAG = 6;

// Every entry of a TCG 1.2 log, and the first of a crypto-agile log. The event data follows.
struct [[gnu::packed]] TCG_PCR_EVENT {
  uint32_t PCRIndex;
  uint32_t EventType;
  uint8_t Digest[20];
  uint32_t EventSize;
};
static_assert(offsetof(TCG_PCR_EVENT, EventType) == 4);
static_assert(offsetof(TCG_PCR_EVENT, Digest) == 8);
static_assert(offsetof(TCG_PCR_EVENT, EventSize) == 28);

// The other entries of a crypto-agile log. DigestCount times a TPMT_HA follows, then a 32-bit
// EventSize and the event data.
struct [[gnu::packed]] TCG_PCR_EVENT2 {
  uint32_t PCRIndex;
  uint32_t EventType;
  uint32_t DigestCount;
};
static_assert(offsetof(TCG_PCR_EVENT2, EventType) == 4);
static_assert(offsetof(TCG_PCR_EVENT2, DigestCount) == 8);

// The digest follows.
struct [[gnu::packed]] TPMT_HA {
  uint16_t hashAlg;
};

struct [[gnu::packed]] TCG_EfiSpecIdEventAlgorithmSize {
  uint16_t algorithmId;
  uint16_t digestSize;
};
static_assert(offsetof(TCG_EfiSpecIdEventAlgorithmSize, digestSize) == 2);

// The event data of a crypto-agile log's first entry.
struct [[gnu::packed]] TCG_EfiSpecIDEventStruct {
  char signature[16];
  uint8_t unused[8];  // platformClass, versions, uintnSize
  uint32_t numberOfAlgorithms;
  TCG_EfiSpecIdEventAlgorithmSize digestSizes[];
};
static_assert(offsetof(TCG_EfiSpecIDEventStruct, numberOfAlgorithms) == 24);
static_assert(offsetof(TCG_EfiSpecIDEventStruct, digestSizes) == 28);

// The event data of an EV_EVENT_TAG event.
struct [[gnu::packed]] TCG_PCClientTaggedEvent {
  uint32_t taggedEventID;
  uint32_t taggedEventDataSize;
  uint8_t taggedEventData[];
};
static_assert(offsetof(TCG_PCClientTaggedEvent, taggedEventDataSize) == 4);
static_assert(offsetof(TCG_PCClientTaggedEvent, taggedEventData) == 8);
