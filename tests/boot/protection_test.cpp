#include "boot/protection.h"

#include "tests/fake/devices.h"
#include "tests/fake/seams.h"

namespace {

constexpr uint64_t BASE = 0x4000'0000;
constexpr uint64_t RO = 0x2'0000;
constexpr uint64_t XP = 0x4000;

}  // namespace

TEST(Caches, TheCodeIsCleanedWhereNeededAndAlwaysBeforeTheInvalidation) {
  const struct {
    uint64_t ctr, clidr;
    const char* cleaning;
  } cases[] = {
      {0x8444'c004, 0x0a20'0023, "dc civac 632832 x 64 from 40000000"},
      {0x8445'c004, 0x0120'0000, "dc civac 316416 x 128 from 40000000"},  // LoUIS alone
      {0x8444'c004, 0x0900'0000, "dc civac 632832 x 64 from 40000000"},   // LoUU alone
      {0x9444'c004, 0x0a20'0023, nullptr},                                // IDC
      {0x8444'c004, 0x0820'0023, nullptr},                                // no LoC
      {0x8444'c004, 0x0200'0023, nullptr},                                // neither LoU
  };
  for (const auto& [ctr, clidr, cleaning] : cases) {
    FakeFirmware firmware;
    processor = {.ctr_el0 = ctr, .clidr_el1 = clidr};
    payload.code_size = 0x26a'0000;
    sync_kernel_code_caches(BASE, 0x41e'0000);
    Strings expected = {"dsb ish", "ic ialluis", "dsb ish", "isb"};
    if (cleaning != nullptr) expected.insert(expected.begin(), cleaning);
    EXPECT_EQ(processor.operations, expected);
    EXPECT_EQ(firmware.console, "");
  }
}

TEST(Protection, GoesAsFarAsTheFirmwareAllowsAndCanBeUndone) {
  const struct {
    uint64_t before, code, data;
    const char* failing = "";
    int nth = 1;
    std::string warning;
    uint32_t code_size = 0x2000;
  } cases[] = {
      {0, RO, XP},
      {XP, RO, XP},
      {.before = 0, .code = RO, .data = RO, .code_size = 0x3000},  // all of it is code
      {XP, XP, XP, "GetMemoryAttributes", 1,
       "retrieve memory attributes for image region: 0x8000000000000007"},
      {0, 0, 0, "SetMemoryAttributes", 1, "remap code region read-only"},
      {XP, 0, XP, "SetMemoryAttributes", 1, "remap code region read-only"},
      {XP, RO | XP, XP, "ClearMemoryAttributes", 1, "remap code region executable"},
      {0, RO, 0, "SetMemoryAttributes", 2, "remap data region non-executable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    FakeFirmware firmware;
    FakeMemoryAttributes attributes;
    firmware.fresh_page_attributes = c.before;
    uint64_t base = BASE;
    firmware.boot.AllocatePages(AllocateAddress, EfiLoaderCode, 3, &base);
    firmware.fail(c.failing, EFI_DEVICE_ERROR, c.nth);
    payload.code_size = c.code_size;

    sync_kernel_code_caches(BASE, 0x3000);
    EXPECT_EQ(firmware.pages[BASE].attributes, c.code);
    EXPECT_EQ(firmware.pages[BASE + 0x1000].attributes, c.code);
    EXPECT_EQ(firmware.pages[BASE + 0x2000].attributes, c.data);
    EXPECT_EQ(firmware.console,
              c.warning.empty() ? "" : message("WARNING: Failed to " + c.warning));

    EXPECT_EQ(unprotect_image_regions(), EFI_SUCCESS);
    EXPECT_EQ(firmware.page_blocks(), (Regions{{BASE, 0x3000, EfiLoaderCode, c.before}}));
  }
}
