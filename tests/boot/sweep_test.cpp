// Boots a machine that has everything, then boots it again with each fallible firmware call failing
// in turn. The fake firmware itself watches for bad frees, freed tables, open files and events, and
// boot services after the exit.
#include "boot/sequence.h"
#include "features/event_log.h"
#include "features/framebuffer.h"
#include "features/initrd.h"
#include "features/random.h"
#include "firmware/memory_map.h"
#include "tests/boot/trees.h"
#include "tests/boot/whole_boot.h"

namespace {

struct Configuration {
  const char* name;
  std::string options;
  bool has_provider_and_tpm;  // otherwise "initrd=" files and confidential computing
  bool has_screen = true;
  bool is_first_key_stale = false;
  bool refuses_exit = false;  // brings the cleaning-up into the sweep

  friend std::ostream& operator<<(std::ostream& out, const Configuration& c) {
    return out << c.name;
  }
};

const Bytes FIRST = make_pattern(3000, 1);
const Bytes SECOND = make_pattern(70'000, 2);

struct Machine {
  explicit Machine(const Configuration& c) {
    firmware.set_load_options(std::u16string(c.options.begin(), c.options.end()));
    firmware.regions.push_back({0x9000'3000, 64 * KiB, EfiRuntimeServicesData, EFI_MEMORY_RUNTIME});
    firmware.fresh_page_attributes = c.has_provider_and_tpm ? EFI_MEMORY_XP : 0;
    firmware.key = u' ';
    firmware.variables = {{u"SecureBoot", {EFI_GLOBAL_VARIABLE, {1}}},
                          {u"RandomSeed", {VEMOX_RNG_SEED_TABLE_GUID, Bytes(16, 0x33)}}};
    firmware.set_table(VEMOX_RNG_SEED_TABLE_GUID,
                       firmware.allocate_pool(le32(8) + Bytes(8, 0x44), EfiACPIReclaimMemory));
    firmware.set_table(EFI_DTB_TABLE_GUID, tree.data());
    firmware.set_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID, final_events.data());
    firmware.set_table(EFI_CC_FINAL_EVENTS_TABLE_GUID, final_events.data());

    const FakeMeasurer::Log log = {make_spec_id_entry() + make_agile_entry(6, {1}),
                                   make_spec_id_entry().size()};
    if (c.has_provider_and_tpm) {
      provider.emplace(FIRST + SECOND);
      tcg2.emplace().logs[2] = log;
    } else {
      cc.emplace().logs[2] = log;
    }
    if (c.has_screen) gop.emplace(std::vector{make_mode(640, 480, 1), make_mode(800, 600, 0)});
    if (c.is_first_key_stale) firmware.fail("ExitBootServices", EFI_INVALID_PARAMETER, 1);
    if (c.refuses_exit) firmware.fail("ExitBootServices", EFI_INVALID_PARAMETER);
  }

  FakeFirmware firmware;
  Bytes tree = make_firmware_tree();
  Bytes final_events = le64(1) + le64(1) + make_agile_entry(6, {1});
  FakeRng rng;
  FakeMemoryAttributes attributes;
  FakeSmbios smbios{0, 1, {"eMAG"}};
  FakeVolume own{0, {{u"first", {FIRST}}}};
  FakeVolume other{1, {{u"second", {SECOND}}}};
  FakePathParser parser;
  FakePciDevice bridge{0, 0x0604};
  FakePciDevice network{1, 0x0200};
  std::optional<FakeInitrdProvider> provider;
  std::optional<FakeTcg2> tcg2;
  std::optional<FakeCc> cc;
  std::optional<FakeGop> gop;
};

bool has_printed(const std::string& text) { return fake().console.find(text) != std::string::npos; }

// The map in "/chosen" is the published one, and it is the firmware's last.
void expect_final_memory_map(Properties& chosen) {
  auto* map = static_cast<MemoryMapSnapshot*>(find_config_table(VEMOX_UEFI_MEMORY_MAP_TABLE_GUID));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(chosen["vemox,uefi-mmap-start"], be64(to_address(map) + 40));
  EXPECT_EQ(chosen["vemox,uefi-mmap-size"], be32(map->filled_bytes));
  EXPECT_EQ(chosen["vemox,uefi-mmap-desc-size"], be32(FakeFirmware::DESCRIPTOR_STRIDE));
  EXPECT_EQ(chosen["vemox,uefi-mmap-desc-ver"], be32(1));

  const bool was_map_offered = fake().count("SetVirtualAddressMap") != 0;
  Regions regions;
  for (const EFI_MEMORY_DESCRIPTOR& d : DescriptorRange(*map)) {
    regions.push_back({d.PhysicalStart, d.NumberOfPages * 4096, d.Type, d.Attribute});
    if (d.Attribute != EFI_MEMORY_RUNTIME) continue;
    EXPECT_EQ(d.VirtualStart, fake().virtual_map ? fake().virtual_map->at(0).start
                              : was_map_offered  ? UINT64_MAX
                                                 : d.PhysicalStart);
  }
  EXPECT_EQ(regions, fake().memory_map());
}

void expect_sound_handoff(const Configuration& c, const Outcome& outcome) {
  EXPECT_TRUE(fake().has_exited);
  EXPECT_TRUE(bytes_at(to_pointer(outcome.entry), KERNEL_SIZE) == get_kernel());
  EXPECT_THAT(processor.operations, testing::Contains("ic ialluis"));
  // The code can be executed, unless the firmware failed one of the calls that this takes.
  if ((fake().pages.at(outcome.entry).attributes & EFI_MEMORY_XP) != 0)
    EXPECT_TRUE(fake().count("SetMemoryAttributes") == 0 || has_printed("code region executable"));

  Properties chosen = read_node(outcome.devicetree, "/chosen");
  EXPECT_EQ(chosen["bootargs"], c_string(c.options));
  EXPECT_EQ(chosen["vemox,uefi-system-table"], be64(to_address(&fake().table)));
  expect_final_memory_map(chosen);
}

// `failed` names the call that was made to fail.
void expect_sound_end(const Configuration& c, const Outcome& outcome, const std::string& failed) {
  uint64_t page_bytes = 0;
  if (const auto* initrd =
          static_cast<InitrdLocation*>(find_config_table(VEMOX_EFI_INITRD_MEDIA_GUID))) {
    EXPECT_TRUE(bytes_at(to_pointer(initrd->base), initrd->size) == FIRST + SECOND);
    page_bytes += 128 * KiB;
  }
  if (has_printed("ERROR: Failed to install memreserve config table!"))
    fake().expected_unpublished_pools++;

  if (outcome.has_jumped) {
    expect_sound_handoff(c, outcome);
    page_bytes += 128 * KiB + 2 * MiB;
  } else {
    EXPECT_NE(outcome.status, EFI_SUCCESS);
    EXPECT_FALSE(fake().has_exited);
    if (failed != "InstallConfigurationTable")
      EXPECT_EQ(find_config_table(VEMOX_FRAMEBUFFER_TABLE_GUID), nullptr);
    const bool is_code_still_read_only = std::ranges::any_of(
        fake().page_blocks(), [](const Region& r) { return (r.attributes & EFI_MEMORY_RO) != 0; });
    if (failed == "ClearMemoryAttributes" && is_code_still_read_only) page_bytes += 128 * KiB;
  }
  for (const Region& block : fake().page_blocks()) page_bytes -= block.size;
  EXPECT_EQ(page_bytes, 0U) << testing::PrintToString(fake().page_blocks());
}

// Boots with nothing failing, and returns the fallible calls that this took.
Strings boot_with_every_feature(const Configuration& c) {
  Machine m(c);
  const Outcome outcome = boot(m.firmware);
  EXPECT_EQ(outcome.has_jumped, !c.refuses_exit);
  expect_sound_end(c, outcome, "");
  for (const EFI_GUID& guid : {VEMOX_EFI_INITRD_MEDIA_GUID, VEMOX_EVENT_LOG_TABLE_GUID,
                               VEMOX_RNG_SEED_TABLE_GUID, VEMOX_MEMRESERVE_CONFIG_TABLE_GUID})
    EXPECT_NE(find_config_table(guid), nullptr) << std::hex << guid.Data1;
  EXPECT_EQ(find_config_table(VEMOX_FRAMEBUFFER_TABLE_GUID) != nullptr,
            c.has_screen && outcome.has_jumped);
  EXPECT_EQ(m.bridge.command(), 0x0103);
  EXPECT_EQ(m.firmware.count("HashLogExtendEvent"), 2);
  return m.firmware.calls;
}

class Sweep : public testing::TestWithParam<Configuration> {};

}  // namespace

TEST_P(Sweep, EveryFailureEndsInTheKernelOrInAStatus) {
  const Strings calls = boot_with_every_feature(GetParam());
  std::cout << calls.size() << " fallible calls\n";
  for (size_t i = 0; i < calls.size() && !HasFailure(); i++) {
    // The statuses that the loader tells apart, any other error, and a mere warning.
    for (const EFI_STATUS status : {EFI_NOT_FOUND, EFI_UNSUPPORTED, EFI_INVALID_PARAMETER,
                                    EFI_OUT_OF_RESOURCES, EFI_DEVICE_ERROR, EFI_WARN_STALE_DATA}) {
      SCOPED_TRACE(testing::Message() << "call " << i + 1 << ", " << calls[i] << ", fails with "
                                      << std::hex << status);
      Machine m(GetParam());
      m.firmware.fail_call(i + 1, status);
      expect_sound_end(GetParam(), boot(m.firmware), calls[i]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Machines, Sweep,
    testing::Values(
        Configuration{"ProviderAndTpm", "efi=debug,disable_early_pci_dma video=efifb:list", true},
        Configuration{.name = "FilesAndConfidentialComputing",
                      .options = "efi=disable_early_pci_dma video=efifb:auto initrd=first "
                                 "initrd=Vol(1)/second",
                      .is_first_key_stale = true},
        Configuration{.name = "NoScreenAndNoExit",
                      .options = "efi=disable_early_pci_dma",
                      .has_provider_and_tpm = true,
                      .has_screen = false,
                      .refuses_exit = true},
        Configuration{.name = "ScreenAndNoExit",
                      .options = "efi=disable_early_pci_dma video=efifb:mode=1 initrd=first "
                                 "initrd=Vol(1)/second",
                      .refuses_exit = true}));
