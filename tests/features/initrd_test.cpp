/*
 * Follows load_and_publish_initrd from its two sources, a provider or the files named in the load
 * options, to the published table and the TPM measurement. Machine offers the file; a test that
 * wants the provider creates a FakeInitrdProvider after it and adjusts its behaviour before
 * calling load. Having no initrd counts as success, while a provider that fails ends the attempt
 * without a turn to the files.
 */
#include "features/initrd.h"

#include "tests/fake/devices.h"

namespace {

const Bytes PROVIDED = make_pattern(100'000, 1);
const Bytes ON_DISK = make_pattern(300, 2);

struct Machine {
  Machine() { firmware.set_load_options(u"initrd=file"); }

  EFI_STATUS load() {
    return load_and_publish_initrd(&firmware.loaded_image, UINT64_MAX, 0x41ff'ffff, &record);
  }
  Bytes table() const { return firmware.published(VEMOX_EFI_INITRD_MEDIA_GUID, EfiLoaderData); }

  // Declared before the devices, so it is constructed before them and destroyed after them.
  FakeFirmware firmware;
  FakeVolume volume{0, {{u"file", {ON_DISK}}}};
  FakeTcg2 tcg2;
  InitrdLocation* record = nullptr;
};

}  // namespace

TEST(Initrd, TheProviderComesBeforeTheFiles) {
  // Blocks end at the hard limit 0x41ff'ffff: 100'000 bytes round up to 128 KiB and start at
  // 0x41fe'0000, 300 bytes take 64 KiB from 0x41ff'0000.
  const struct {
    bool has_provider;
    Bytes contents;
    Region block;
    std::string text;
  } cases[] = {{true,
                PROVIDED,
                {0x41fe'0000, 128 * KiB, EfiLoaderData},
                "VEMOX_EFI_INITRD_MEDIA_GUID device path"},
               {false, ON_DISK, {0x41ff'0000, 64 * KiB, EfiLoaderData}, "command line option"}};
  for (const auto& [has_provider, contents, block, text] : cases) {
    Machine m;
    std::optional<FakeInitrdProvider> provider;
    if (has_provider) provider.emplace(PROVIDED).probe_size = 120'000;  // more than it then loads
    // The threshold is raised so that the informational messages reach the console too.
    boot_options.log_level = 10;
    ASSERT_EQ(m.load(), EFI_SUCCESS);
    // The size has to be the 100'000 bytes really loaded, not the 120'000 announced by the probe.
    EXPECT_EQ(m.table(), le64(block.start) + le64(contents.size()));
    EXPECT_EQ(bytes_at(to_pointer(m.record->base), m.record->size), contents);
    EXPECT_EQ(m.firmware.page_blocks(), Regions{block});
    EXPECT_EQ(m.tcg2.measurements.at(0).data, contents);
    EXPECT_EQ(m.firmware.console,
              message("Loaded initrd from " + text) + message("Measured initrd data into PCR 9"));
  }
}

TEST(Initrd, HavingNoneIsASuccess) {
  Machine m;
  EXPECT_EQ(load_and_publish_initrd(nullptr, UINT64_MAX, UINT64_MAX, nullptr), EFI_SUCCESS);
  // Without its protocols the volume cannot be opened, which is reported but still counts as
  // having no initrd.
  m.volume.handle.protocols.clear();
  EXPECT_EQ(m.load(), EFI_SUCCESS);
  m.firmware.set_load_options(u"quiet");
  EXPECT_EQ(m.load(), EFI_SUCCESS);
  FakeInitrdProvider provider(PROVIDED);
  // The option also rules out the provider, which would otherwise be asked first.
  boot_options.noinitrd = true;
  EXPECT_EQ(m.load(), EFI_SUCCESS);
  EXPECT_EQ(m.table(), Bytes{});
  EXPECT_EQ(m.firmware.console, message("ERROR: Failed to handle fs_proto"));
}

TEST(Initrd, AnEmptyOneIsPublishedButNotMeasured) {
  Machine m;
  FakeInitrdProvider provider({});
  ASSERT_EQ(m.load(), EFI_SUCCESS);
  // A record exists even for zero bytes, which sets this case apart from having no initrd.
  EXPECT_EQ(m.record->size, 0U);
  EXPECT_TRUE(m.tcg2.measurements.empty());
}

TEST(Initrd, AProviderThatMisbehavesLeavesNothingBehind) {
  const struct {
    std::function<void(FakeInitrdProvider&)> arrange;
    EFI_STATUS status;
  } cases[] = {
      {[](auto& p) { p.probe_status = EFI_SUCCESS; }, EFI_LOAD_ERROR},
      {[](auto& p) { p.probe_size = UINT64_MAX; }, EFI_OUT_OF_RESOURCES},
      {[](auto& p) { p.size_after_load = 100'001; }, EFI_LOAD_ERROR},
      {[](auto& p) {
         // The provider's EFI_NOT_FOUND must come out as a load error, or it could pass for a
         // missing initrd and so for a success.
         p.size_after_load = 0;
         p.load_status = EFI_NOT_FOUND;
       },
       EFI_LOAD_ERROR},
      {[](auto& p) {
         p.probe_size = 1 * MiB;
         // Here loading works and only publishing fails, so the finished block has to be given up
         // as well.
         fake().fail("InstallConfigurationTable");
       },
       EFI_DEVICE_ERROR},
  };
  for (const auto& [arrange, status] : cases) {
    Machine m;
    FakeInitrdProvider provider(PROVIDED);
    arrange(provider);
    EXPECT_EQ(m.load(), status);
    // The expected codes differ only in their last hex digit, which is below 10 for each of them
    // and so prints alike in decimal.
    EXPECT_EQ(m.firmware.console, message("ERROR: Failed to load initrd: 0x800000000000000" +
                                          std::to_string(status & 15)));
    // An empty asked_for shows that the files were not tried as a substitute.
    EXPECT_TRUE(m.table().empty() && m.record == nullptr && m.volume.asked_for.empty());
  }
}
