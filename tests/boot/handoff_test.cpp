#include "boot/handoff.h"

#include "firmware/memory_map.h"
#include "tests/boot/trees.h"
#include "tests/fake/seams.h"

namespace {

constexpr uint64_t KERNEL = 0x4020'0000;

Region runtime_region(uint64_t start, uint64_t pages) {
  return {start, pages * 4096, EfiRuntimeServicesData, EFI_MEMORY_RUNTIME};
}

struct Machine {
  Machine() {
    for (const auto& [start, pages] : {std::pair(0x8000'0000, 16),
                                       {0x8020'0000, 512},
                                       {0x9000'f000, 3},  // reaches into a second granule
                                       {0x9002'0000, 1},
                                       {0x9020'0000, 256}})
      firmware.regions.push_back(runtime_region(start, pages));
  }

  Outcome hand_off(const char* command_line = "") {
    const Outcome outcome = run_until_jump(
        [&] { return handoff_to_kernel(firmware.image_handle(), KERNEL, command_line); });
    if (!outcome.has_jumped) return outcome;
    EXPECT_EQ(outcome.entry, KERNEL);
    EXPECT_EQ(firmware.page_blocks(),
              (Regions{{to_address(outcome.devicetree), 2 * MiB, EfiLoaderData}}));
    firmware.expected_unpublished_pools = boot_options.novamap ? 0 : 1;  // the runtime descriptors
    return outcome;
  }

  // As a firmware event would, just before ExitBootServices looks at the key.
  void add_runtime_regions_at_first_exit(size_t count) {
    firmware.before_call = [this, count](const std::string& name) {
      if (name != "ExitBootServices" || firmware.count(name) != 1) return;
      firmware.regions.insert(firmware.regions.end(), count, runtime_region(0xa000'0000, 1));
      firmware.map_key++;
    };
  }

  FakeFirmware firmware;
};

MemoryMapSnapshot* published_map() {
  return static_cast<MemoryMapSnapshot*>(find_config_table(VEMOX_UEFI_MEMORY_MAP_TABLE_GUID));
}

std::vector<uint64_t> published_virtual_addresses() {
  std::vector<uint64_t> addresses;
  for (const auto& region : DescriptorRange(*published_map()))
    addresses.push_back(region.VirtualStart);
  return addresses;
}

}  // namespace

TEST(Handoff, RuntimeRegionsGetAddressesThatAgreeWithTheirPhysicalOnes) {
  Machine m;
  ASSERT_TRUE(m.hand_off().has_jumped);
  EXPECT_THAT(
      published_virtual_addresses(),
      testing::ElementsAre(0, 0, 0x2000'0000, 0x2020'0000, 0x2040'f000, 0x2042'0000, 0x2043'0000));
  EXPECT_EQ(m.firmware.virtual_map,
            (Regions{runtime_region(0x2000'0000, 16), runtime_region(0x2020'0000, 512),
                     runtime_region(0x2040'f000, 3), runtime_region(0x2042'0000, 1),
                     runtime_region(0x2043'0000, 256)}));
}

TEST(Handoff, WithNovamapTheyKeepTheirPhysicalOnes) {
  Machine m;
  boot_options.novamap = true;
  ASSERT_TRUE(m.hand_off().has_jumped);
  EXPECT_THAT(
      published_virtual_addresses(),
      testing::ElementsAre(0, 0, 0x8000'0000, 0x8020'0000, 0x9000'f000, 0x9002'0000, 0x9020'0000));
  EXPECT_EQ(m.firmware.count("SetVirtualAddressMap"), 0);
}

TEST(Handoff, ARefusedVirtualMapIsMarkedAndTheBootGoesOn) {
  Machine m;
  m.firmware.fail("SetVirtualAddressMap");
  ASSERT_TRUE(m.hand_off("fdtb=x").has_jumped);
  EXPECT_THAT(published_virtual_addresses(),
              testing::ElementsAre(0, 0, ~0UL, ~0UL, ~0UL, ~0UL, ~0UL));
  EXPECT_EQ(m.firmware.console, message("ERROR: Ignoring DTB from command line."));
}

TEST(Handoff, AStaleKeyIsRetriedWithTheNewMapAndNoOtherCall) {
  Machine m;
  m.add_runtime_regions_at_first_exit(1);
  const Outcome outcome = m.hand_off();
  ASSERT_TRUE(outcome.has_jumped);
  EXPECT_THAT(Strings(m.firmware.calls.end() - 5, m.firmware.calls.end()),
              testing::ElementsAre("GetMemoryMap", "ExitBootServices", "GetMemoryMap",
                                   "ExitBootServices", "SetVirtualAddressMap"));
  EXPECT_EQ(read_node(outcome.devicetree, "/chosen")["vemox,uefi-mmap-size"], be32(8 * 56));
  ASSERT_EQ(m.firmware.virtual_map->size(), 6U);
  EXPECT_EQ(m.firmware.virtual_map->back().start, 0x2053'0000U);
}

TEST(Handoff, EachFailureHasItsMessageAndFreesItsBlocks) {
  const std::string exit_failed = "Exit boot services failed.";
  static Bytes huge_tree = make_firmware_tree(2 * MiB);
  const struct {
    std::function<void(Machine&)> arrange;
    std::string error;
    int exits = 0;
    EFI_STATUS status = EFI_LOAD_ERROR;
  } cases[] = {
      {[](auto& m) { m.firmware.fail("GetMemoryMap"); }, "Unable to retrieve UEFI memory map."},
      {[](auto& m) { m.firmware.fail("AllocatePool"); }, "Unable to retrieve UEFI memory map.", 0,
       EFI_DEVICE_ERROR},
      {[](auto& m) { m.firmware.fail("AllocatePages"); },
       "Unable to allocate memory for new device tree."},
      {[](auto& m) { m.firmware.set_table(EFI_DTB_TABLE_GUID, huge_tree.data()); },
       "Unable to construct new device tree."},
      {[](auto& m) { m.firmware.fail("ExitBootServices"); }, exit_failed, 1},
      {[](auto& m) { m.firmware.fail("ExitBootServices", EFI_INVALID_PARAMETER); }, exit_failed, 2},
      // The map outgrows its snapshot; then, twice, the runtime descriptors outgrow their buffer.
      {[](auto& m) { m.add_runtime_regions_at_first_exit(33); }, exit_failed, 1},
      {[](auto& m) { m.add_runtime_regions_at_first_exit(2); }, exit_failed, 1},
      {[](auto& m) {
         m.firmware.before_call = [](const std::string& name) {
           if (name == "AllocatePages") fake().regions.resize(8, runtime_region(0xa000'0000, 1));
         };
       },
       exit_failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Machine m;
    c.arrange(m);
    EXPECT_EQ(m.hand_off().status, c.status);
    EXPECT_EQ(m.firmware.console,
              message("ERROR: " + c.error) +
                  message("ERROR: Failed to update FDT and exit boot services"));
    EXPECT_EQ(m.firmware.count("ExitBootServices"), c.exits);
    EXPECT_EQ(published_map() != nullptr, c.exits != 0);
  }
}
