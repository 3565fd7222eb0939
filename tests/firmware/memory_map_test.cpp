/*
 * Exercises the two users of the firmware's memory map: the snapshot that is published as a
 * configuration table, and the search for the first region that can hold an allocation. Each case
 * arranges a fresh FakeFirmware, makes one call, and then compares the status, the output pointer
 * and what the fake firmware still holds.
 */
#include "firmware/memory_map.h"

#include "tests/fake/firmware.h"

TEST(Snapshot, ThePublishedOneHoldsTheMapAndAKeyThatIsStillGood) {
  FakeFirmware firmware;
  firmware.regions.push_back({0x9000'0000, 4096, EfiRuntimeServicesData});
  MemoryMapSnapshot* snapshot = nullptr;
  // Two regions get room for 34 descriptors of 56 bytes, behind a header of 40 bytes.
  ASSERT_EQ(take_memory_map_snapshot(&snapshot, SNAPSHOT_INSTALL_TABLE), EFI_SUCCESS);
  EXPECT_EQ(firmware.published(VEMOX_UEFI_MEMORY_MAP_TABLE_GUID, EfiACPIReclaimMemory).size(),
            40U + 34 * 56);
  EXPECT_EQ(snapshot->capacity_bytes, 34U * 56);
  // ExitBootServices accepts only the key of the current map, so nothing may change the map after
  // the snapshot has read it.
  EXPECT_EQ(snapshot->key, firmware.map_key);
  std::vector<uint64_t> starts;
  for (const auto& region : DescriptorRange(*snapshot)) starts.push_back(region.PhysicalStart);
  EXPECT_THAT(starts, testing::ElementsAre(0x4000'0000, 0x9000'0000));
}

TEST(Snapshot, AFailureLeavesNothingBehind) {
  const struct {
    std::function<void(FakeFirmware&)> arrange;
    EFI_STATUS status;
  } cases[] = {
      {[](auto& f) { f.regions.clear(); }, EFI_LOAD_ERROR},  // the probe succeeds
      {[](auto& f) { f.fail("AllocatePool", EFI_WARN_STALE_DATA); }, EFI_WARN_STALE_DATA},
      {[](auto& f) { f.fail("InstallConfigurationTable"); }, EFI_DEVICE_ERROR},
      {[](auto& f) {
         f.before_call = [&f](const std::string& name) {
           // The map grows between the probe for its size and the real read. One region at the
           // probe leaves room for 33, so 34 no longer fit.
           if (name == "AllocatePool") f.regions.resize(34, {0x9000'0000, 4096, 0});
         };
       },
       EFI_BUFFER_TOO_SMALL},
  };
  for (const auto& [arrange, status] : cases) {
    FakeFirmware firmware;
    arrange(firmware);
    MemoryMapSnapshot* snapshot = nullptr;
    EXPECT_EQ(take_memory_map_snapshot(&snapshot, SNAPSHOT_INSTALL_TABLE), status);
    EXPECT_EQ(snapshot, nullptr);
    EXPECT_TRUE(firmware.tables.empty());
  }
}

TEST(FirstFit, TakesTheFirstRegionThatIsFreeLargeEnoughAndWilling) {
  const struct {
    uint64_t size, alignment, floor;
    bool nosoftreserve, is_first_refused;
    uint64_t address;
    EFI_STATUS status = EFI_SUCCESS;
  } cases[] = {
      {1, 1, 0, false, false, 0x4301'0000},
      {1, 1, 0, true, false, 0x4200'0000},
      {1, 1, 0, false, true, 0x4400'0000},
      {1, 1, 0x4301'0001, false, false, 0x4302'0000},
      {0x2'0001, 1, 0, false, false, 0x4400'0000},
      {1, 2 * MiB, 0x4400'0001, false, false, 0x4420'0000},
      {5 * MiB, 1, 0, false, false, 0, EFI_NOT_FOUND},
      {1, 1, UINT64_MAX, false, false, 0, EFI_NOT_FOUND},
      {UINT64_MAX, 1, 0, false, false, 0, EFI_OUT_OF_RESOURCES},
  };
  for (const auto& c : cases) {
    FakeFirmware firmware;
    // The first three regions are passed over for their type, for being hot-pluggable and for
    // being special-purpose; nosoftreserve lifts the last of these.
    firmware.regions = {{0x4000'0000, 8 * MiB, EfiLoaderData},
                        {0x4100'0000, 8 * MiB, EfiConventionalMemory, EFI_MEMORY_HOT_PLUGGABLE},
                        {0x4200'0000, 8 * MiB, EfiConventionalMemory, EFI_MEMORY_SP},
                        {0x4300'1000, 0x3'0000},
                        {0x4400'0000, 4 * MiB}};
    // This is a global that the loader reads, so each case sets it instead of inheriting the
    // previous one's.
    boot_options.nosoftreserve = c.nosoftreserve;
    // A refusal by the firmware must send the search on to the next region instead of ending it.
    if (c.is_first_refused) firmware.fail("AllocatePages", EFI_NOT_FOUND, 1);
    uint64_t address = 0;
    EXPECT_EQ(allocate_first_fit(c.size, c.alignment, &address, c.floor), c.status);
    EXPECT_EQ(address, c.address);
    if (c.status == EFI_SUCCESS) EXPECT_EQ(firmware.page_blocks().at(0).start, c.address);
  }
}
