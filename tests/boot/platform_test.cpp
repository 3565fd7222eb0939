#include "boot/platform.h"

#include "tests/fake/devices.h"
#include "tests/fake/seams.h"

TEST(Platform, OnlyListedProcessorsGetAVirtualAddressMap) {
  const struct {
    uint32_t id;
    uint8_t version_number;
    Strings strings;
    bool is_listed;
  } cases[] = {
      {0x0a16'0001, 9, {}, true},
      {0x0a16'fff2, 9, {}, true},
      {0x0a16'0003, 2, {}, false},
      {0x0a17'0001, 1, {"other"}, false},
      {0, 2, {"socket", "eMAG 8180"}, true},
      {0, 0, {"eMAG"}, true},
      {0, 1, {"Ampere(TM) Altra(TM) Processor"}, true},
      {0, 1, {"Ampere(TM) Altra(TM) Max Processor", "eMAG"}, false},
      {0, 2, {"eMAG"}, false},
      {0, 200, {"eMAG"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    FakeFirmware firmware;
    FakeSmbios smbios(c.id, c.version_number, c.strings);
    EXPECT_EQ(check_cpu_compatibility(), EFI_SUCCESS);
    EXPECT_EQ(boot_options.novamap, !c.is_listed);
    EXPECT_EQ(firmware.console,
              c.is_listed ? message("WARNING: Working around broken SetVirtualAddressMap()") : "");
  }
}

TEST(Platform, TheProcessorNeedsThe64KiBGranule) {
  for (uint64_t field = 0; field < 16; field++) {
    FakeFirmware firmware;
    processor.id_aa64mmfr0_el1 = 0xf0f0'1124 | field << 24;
    EXPECT_EQ(check_cpu_compatibility(), field < 8 ? EFI_SUCCESS : EFI_UNSUPPORTED);
    EXPECT_TRUE(boot_options.novamap);
  }
}
