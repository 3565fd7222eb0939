/*
 * Covers the lookup and removal of configuration tables, and the byte routines that must work with
 * and without boot services. The table tests plant entries in the fake system table and look at
 * what remains; the byte tests run the same moves before and after ExitBootServices.
 */
#include "firmware/system.h"

#include "firmware/bytes.h"
#include "tests/fake/firmware.h"

TEST(ConfigTables, TheFirstEntryWithTheWholeGuidIsFound) {
  FakeFirmware firmware;
  EXPECT_EQ(find_config_table(EFI_DTB_TABLE_GUID), nullptr);

  EFI_GUID nearly = EFI_DTB_TABLE_GUID;
  // Differs from the wanted GUID in its last byte alone, so a comparison that stops early would
  // return entry 1.
  nearly.Data4[7]++;
  EFI_CONFIGURATION_TABLE entries[] = {{nearly, to_pointer(1)},
                                       {EFI_DTB_TABLE_GUID, to_pointer(2)},
                                       {EFI_DTB_TABLE_GUID, to_pointer(3)}};
  firmware.table.ConfigurationTable = entries;
  firmware.table.NumberOfTableEntries = 3;
  EXPECT_EQ(find_config_table(EFI_DTB_TABLE_GUID), to_pointer(2));
  EXPECT_EQ(find_config_table(EFI_GLOBAL_VARIABLE), nullptr);
}

TEST(ConfigTables, ATableThatCannotBeWithdrawnIsNotFreed) {
  FakeFirmware firmware;
  void* table = firmware.allocate_pool({1, 2, 3});
  firmware.set_table(EFI_DTB_TABLE_GUID, table);
  // While the entry is still listed, its memory must stay allocated, or whoever follows the table
  // later would read freed memory.
  firmware.fail("InstallConfigurationTable");
  remove_config_table(EFI_DTB_TABLE_GUID, table);
  EXPECT_EQ(firmware.published(EFI_DTB_TABLE_GUID, EfiLoaderData), (Bytes{1, 2, 3}));
}

TEST(Bytes, MoveAndFillWorkOnBothSidesOfTheExit) {
  const struct {
    int to, from, length;
    // The first move overlaps upwards, so a plain ascending copy would give 1, 1, 1, 1, 1. The
    // second overlaps downwards and needs the opposite order.
    Bytes result;
  } moves[] = {{1, 0, 4, {1, 1, 2, 3, 4}},
               {0, 1, 4, {2, 3, 4, 5, 5}},
               {3, 0, 2, {1, 2, 3, 1, 2}},
               {0, 0, 5, {1, 2, 3, 4, 5}},
               {1, 0, 0, {1, 2, 3, 4, 5}}};
  for (const bool has_exited : {false, true}) {
    FakeFirmware firmware;
    if (has_exited) firmware.boot.ExitBootServices(firmware.image_handle(), firmware.map_key);
    for (const auto& [to, from, length, result] : moves) {
      Bytes bytes = {1, 2, 3, 4, 5};
      EXPECT_EQ(move_bytes(&bytes[to], &bytes[from], length), &bytes[to]);
      EXPECT_EQ(bytes, result);
    }
    Bytes bytes(4);
    // As in memset, just the low byte of the value counts.
    EXPECT_EQ(fill_bytes(&bytes[1], 0x1ff, 2), &bytes[1]);
    EXPECT_EQ(bytes, (Bytes{0, 0xff, 0xff, 0}));
  }
}
