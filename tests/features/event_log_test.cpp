/*
 * Runs publish_event_log against fake TPM and confidential computing logs and compares the
 * published table byte for byte with one built by make_table. Each case creates a FakeFirmware
 * first, then the devices, fills their logs under a format number and publishes once. The cases
 * cover the log's last entry, the count of final events and the fallback to format 1.
 */
#include "features/event_log.h"

#include "tests/fake/devices.h"

namespace {

const Bytes HEADER = make_spec_id_entry();
const Bytes GOOD = make_agile_entry(6, ascii("odd"));
// This entry ends a log wherever it stands: as the last entry it is not copied, and among the
// final events it stops the count.
const Bytes UNKNOWN_ALGORITHM = make_agile_entry(6, {}, {0x04, 0x0c});

Bytes log_table() { return fake().published(VEMOX_EVENT_LOG_TABLE_GUID, EfiACPIReclaimMemory); }

// Two little-endian sizes and a format byte come before the log; the three zero bytes at the end
// are not part of the first size.
Bytes make_table(const Bytes& log, uint32_t final_events_size, uint8_t format) {
  return le32(log.size()) + le32(final_events_size) + Bytes{format} + log + Bytes(3, 0);
}

Bytes with_changed_byte(Bytes bytes, size_t offset, uint8_t value) {
  bytes.at(offset) = value;
  return bytes;
}

}  // namespace

TEST(EventLog, TheLastEntryIsCopiedOnlyIfItAgreesWithTheHeader) {
  const struct {
    Bytes header, last;
    bool is_copied;
  } cases[] = {
      {HEADER, GOOD, true},
      {HEADER, make_agile_entry(6, {}, {0x0b, 0x04}), true},
      {HEADER, make_agile_entry(0, {1}), true},
      {HEADER, make_agile_entry(0, {}), false},
      {HEADER, make_agile_entry(6, {}, {0x0b}), false},
      {HEADER, UNKNOWN_ALGORITHM, false},
      {with_changed_byte(HEADER, 0, 1), GOOD, false},   // the PCR
      {with_changed_byte(HEADER, 4, 4), GOOD, false},   // the type
      {with_changed_byte(HEADER, 27, 1), GOOD, false},  // the digest
      {with_changed_byte(HEADER, 47, 1), GOOD, false},  // the signature's NUL
      {with_changed_byte(HEADER, 56, 0), make_agile_entry(6, {}, {}), false},  // no algorithms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    FakeFirmware firmware;
    FakeTcg2 tcg2;
    // GOOD stands before the last entry in every case, so a rejected last entry still leaves a log
    // that ends at a known place.
    const Bytes front = c.header + GOOD;
    // The second member is the offset at which the last entry starts, here right behind front.
    tcg2.logs[2] = {front + c.last, front.size()};
    publish_event_log();
    EXPECT_EQ(log_table(), make_table(c.is_copied ? front + c.last : front, 0, 2));
  }
}

TEST(EventLog, FinalEventsAreCountedUpToTheFirstBadOne) {
  // Four claimed entries count as two because the third is the unknown one. The two large values
  // fit a count cut to a signed 32-bit number: 1 << 31 turns negative and 0x1'0000'0001 becomes 1.
  const std::pair<uint64_t, size_t> cases[] = {
      {0, 0}, {1, 1}, {4, 2}, {1U << 31, 0}, {0x1'0000'0001, 1}};
  for (const auto& [claimed, counted] : cases) {
    for (const bool has_tpm : {false, true}) {
      SCOPED_TRACE(has_tpm);
      FakeFirmware firmware;
      FakeCc cc;
      std::optional<FakeTcg2> tcg2;
      (has_tpm ? tcg2.emplace().logs : cc.logs)[2] = {HEADER + GOOD, HEADER.size()};
      Bytes final_events = le64(1) + le64(claimed) + GOOD + GOOD + UNKNOWN_ALGORITHM + GOOD;
      // The table is handed over as a bare pointer, so final_events has to outlive the call to
      // publish_event_log.
      firmware.set_table(
          has_tpm ? EFI_TCG2_FINAL_EVENTS_TABLE_GUID : EFI_CC_FINAL_EVENTS_TABLE_GUID,
          final_events.data());
      publish_event_log();
      EXPECT_EQ(log_table(), make_table(HEADER + GOOD, counted * GOOD.size(), 2)) << claimed;
    }
  }
}

TEST(EventLog, TheOlderFormatIsTheTpmsFallback) {
  const Bytes entry = le32(9) + le32(6) + Bytes(20, 0xd1) + le32(3) + ascii("odd");
  // An entry takes 4 + 4 + 20 + 4 + 3 = 35 bytes, so the last one starts at 35 and ends at 70; the
  // 0xff bytes behind it must not be copied.
  const FakeMeasurer::Log old_log = {entry + entry + Bytes(9, 0xff), entry.size()};
  // An empty format 2 log falls back to format 1, but one with contents does not, even if nothing
  // of it can be copied. A log without a last entry gives an empty table, and no log at all gives
  // no table.
  const struct {
    std::map<uint32_t, FakeMeasurer::Log> logs;
    Bytes table;
    std::string console;
  } cases[] = {
      {{{1, old_log}}, make_table(entry + entry, 0, 1)},
      {{{1, old_log}, {2, {}}}, make_table(entry + entry, 0, 1)},
      {{{1, {entry, std::nullopt}}}, make_table({}, 0, 1)},
      {{{1, old_log}, {2, {HEADER, 0}}}, make_table({}, 0, 2)},
      {{{1, {}}}, {}},
      {{{1, {le32(9) + le32(6) + Bytes(20) + le32(UINT32_MAX), 0}}},
       {},
       message("ERROR: Unable to allocate memory for event log")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    FakeFirmware firmware;
    FakeTcg2 tcg2;
    FakeCc not_asked;
    // This log is good, so it would show up in the table if it were consulted while a TPM is
    // there.
    not_asked.logs[2] = {HEADER + GOOD, HEADER.size()};
    tcg2.logs = c.logs;
    publish_event_log();
    EXPECT_EQ(log_table(), c.table);
    EXPECT_EQ(firmware.console, c.console);
  }
}
