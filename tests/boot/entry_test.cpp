#include "boot/sequence.h"
#include "features/framebuffer.h"
#include "tests/boot/trees.h"
#include "tests/boot/whole_boot.h"

TEST(Entry, ThePlacementFollowsTheRandomSourceAndTheCommandLine) {
  const struct {
    std::u16string options;
    const char* failing;
    uint64_t base;
    std::string text;
  } cases[] = {
      {u"efi=debug", "", 0x4088'0000, ""},
      {u"efi=debug nokaslr", "", 0x43e0'0000, message("KASLR disabled on kernel command line")},
      {u"efi=debug", "LocateProtocol", 0x43fc'0000, message("EFI_RNG_PROTOCOL unavailable")},
      {u"efi=debug", "GetRNG", 0x43fc'0000,
       message("ERROR: efi_get_random_bytes() failed (0x8000000000000007)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    FakeFirmware firmware;
    firmware.regions.push_back({uint64_t{1} << 48, 64 * MiB});  // beyond the kernel's reach
    FakeRng rng;
    firmware.set_load_options(c.options);
    const bool is_missing = c.failing == std::string("LocateProtocol");
    firmware.fail(c.failing, is_missing ? EFI_NOT_FOUND : EFI_DEVICE_ERROR, is_missing ? 0 : 1);
    const Outcome outcome = boot(firmware);
    ASSERT_TRUE(outcome.has_jumped);
    EXPECT_EQ(outcome.entry, c.base);
    EXPECT_EQ(read_node(outcome.devicetree, "/chosen").contains("kaslr-seed"), c.text.empty());
    EXPECT_EQ(firmware.console, message("Decompressing Vemox Kernel...") + c.text +
                                    message("Generating empty DTB") +
                                    message("Exiting boot services..."));
    // Besides the kernel there is only the devicetree, with the spare pages of its alignment.
    EXPECT_EQ(firmware.page_blocks().size(), 2U);
    EXPECT_EQ(firmware.peak_page_bytes, 128 * KiB + 2 * MiB + 60 * KiB);
  }
}

TEST(Entry, TheKernelStartsWithReadOnlyCodeAndNonExecutableData) {
  FakeFirmware firmware;
  FakeMemoryAttributes attributes;
  const Outcome outcome = boot(firmware);
  ASSERT_TRUE(outcome.has_jumped);
  const Region code = {outcome.entry, KERNEL_CODE_SIZE, EfiLoaderCode, EFI_MEMORY_RO};
  const Region data = {code.start + code.size, KERNEL_SIZE - code.size, EfiLoaderCode,
                       EFI_MEMORY_XP};
  EXPECT_THAT(firmware.page_blocks(), testing::IsSupersetOf({code, data}));
}

TEST(Entry, AnEarlyFailureReturnsItsStatusWithEverythingFreed) {
  const struct {
    std::function<void(FakeFirmware&)> arrange;
    EFI_STATUS status;
    std::string console;
  } cases[] = {
      {[](auto& f) { f.fail("HandleProtocol"); }, EFI_DEVICE_ERROR,
       message("ERROR: Failed to locate parent's loaded image protocol")},
      {[](auto& f) { f.fail("AllocatePages"); }, EFI_DEVICE_ERROR, ""},
      {[](auto& f) { f.regions[0].size = 192 * KiB; }, EFI_OUT_OF_RESOURCES,
       message("ERROR: Failed to allocate memory")},
      {[](auto&) { processor.id_aa64mmfr0_el1 = 0x0f00'0000; }, EFI_UNSUPPORTED,
       message("ERROR: This 64 KB granular kernel is not supported by your CPU")},
  };
  for (const auto& [arrange, status, console] : cases) {
    FakeFirmware firmware;
    FakeMemoryAttributes attributes;
    arrange(firmware);
    EXPECT_EQ(boot(firmware).status, status);
    EXPECT_EQ(firmware.console, console);
    EXPECT_TRUE(firmware.tables.empty());
  }
}

TEST(Entry, CodeThatStaysReadOnlyIsNotFreed) {
  FakeFirmware firmware;
  FakeMemoryAttributes attributes;
  firmware.fail("ExitBootServices");
  firmware.fail("ClearMemoryAttributes");
  EXPECT_EQ(boot(firmware).status, EFI_LOAD_ERROR);
  EXPECT_EQ(firmware.page_blocks().at(0),
            (Region{0x43fc'0000, KERNEL_CODE_SIZE, EfiLoaderCode, EFI_MEMORY_RO}));
}

TEST(Sequence, AnyOfThreeVoicesRulesOutTheVirtualMap) {
  const struct {
    std::u16string options;
    std::optional<uint32_t> services;
    const char* processor_version;
    int calls;
  } cases[] = {{u"", {}, "eMAG", 1},
               {u"", 0x80, "eMAG", 1},
               {u"", 0x3f7f, "eMAG", 0},
               {u"", 0x80, "other", 0},
               {u"efi=novamap", 0x80, "eMAG", 0}};
  for (const auto& c : cases) {
    FakeFirmware firmware;
    FakeSmbios smbios(0, 1, {c.processor_version});
    Bytes properties = le16(1) + le16(8) + le32(c.services.value_or(0));
    if (c.services) firmware.set_table(EFI_RT_PROPERTIES_TABLE_GUID, properties.data());
    firmware.set_load_options(c.options);
    ASSERT_TRUE(boot(firmware).has_jumped);
    EXPECT_EQ(firmware.count("SetVirtualAddressMap"), c.calls) << &c - cases;
    firmware.page_blocks();
  }
}

TEST(Sequence, AnEarlierMemreserveHeadIsKeptAndAMissingScreenLeavesNoTable) {
  for (const bool has_earlier : {false, true}) {
    FakeFirmware firmware;
    if (has_earlier)
      firmware.set_table(VEMOX_MEMRESERVE_CONFIG_TABLE_GUID, firmware.allocate_pool(Bytes(16, 1)));
    ASSERT_TRUE(boot(firmware).has_jumped);
    EXPECT_EQ(firmware.published(VEMOX_MEMRESERVE_CONFIG_TABLE_GUID, EfiLoaderData),
              Bytes(16, has_earlier ? 1 : 0));
    EXPECT_EQ(find_config_table(VEMOX_FRAMEBUFFER_TABLE_GUID), nullptr);
    firmware.page_blocks();
  }
}

TEST(Sequence, TheInitrdLiesWithinTheKernelsWindow) {
  FakeFirmware firmware;
  FakeInitrdProvider provider({});
  provider.probe_size = 1;  // nothing is written: this memory can't be touched
  // A region across the end of the window, there only while the initrd is loaded.
  firmware.before_call = [&](const std::string& name) {
    if (name == "LocateDevicePath") firmware.regions.push_back({0x8000'3f00'0000, 32 * MiB});
    if (name == "GetVariable") firmware.regions.resize(1);
  };
  ASSERT_TRUE(boot(firmware).has_jumped);
  EXPECT_EQ(firmware.page_blocks().back(), (Region{0x8000'3fff'0000, 64 * KiB, EfiLoaderData}));
}
