#include "boot/placement.h"

#include "tests/fake/firmware.h"

namespace {

constexpr uint64_t SIZE = 0x41e'0000;
constexpr uint64_t NOWHERE = 7;

Regions two_regions(uint64_t second_attributes = 0) {
  return {{0x4000'0000, 256 * MiB},
          {0x8000'0000, 128 * MiB, EfiConventionalMemory, second_attributes}};
}

}  // namespace

TEST(Placement, TheRandomValuePicksAmongAllSlotsOfSuitableMemory) {
  const struct {
    Regions regions;
    uint32_t random;
    uint64_t address;
    uint64_t size = SIZE;
    uint64_t alignment = 128 * KiB;
    uint64_t lowest = 0;
    uint64_t highest = 0xffff'ffff'ffff;
    bool nosoftreserve = false;
  } cases[] = {
      {two_regions(), 0, 0x4000'0000},
      {two_regions(), 0x8000'0000, 0x47e4'0000},
      {two_regions(), 0xffff'ffff, 0x83e2'0000},
      {two_regions(), 0xffff'ffff, 0x83e0'0000, SIZE, 2 * MiB},
      {two_regions(EFI_MEMORY_MORE_RELIABLE), 0, 0x8000'0000},
      {two_regions(EFI_MEMORY_MORE_RELIABLE), 0, 0x4000'0000, 129 * MiB},
      {two_regions(EFI_MEMORY_HOT_PLUGGABLE), 0xffff'ffff, 0x4be2'0000},
      {two_regions(EFI_MEMORY_SP), 0xffff'ffff, 0x4be2'0000},
      {.regions = two_regions(EFI_MEMORY_SP),
       .random = 0xffff'ffff,
       .address = 0x83e2'0000,
       .nosoftreserve = true},
      {two_regions(), 0xffff'ffff, 0x40fe'0000, 0x1'0001, 4 * KiB, 0, 0x40ff'ffff},
      {two_regions(), 0, 0x4001'0000, 1, 4 * KiB, 0x4000'0001},
      {{{0, 256 * MiB}}, 0, 0x20'0000, 1, 2 * MiB},
      {{{0x9000'0000, SIZE}}, 0xffff'ffff, 0x9000'0000},
      {{{0x9001'0000, SIZE}}, 0, NOWHERE},
      {{{0, 0}, {0x9000'0000, SIZE, EfiLoaderData}}, 0, NOWHERE},
      {two_regions(), 0, NOWHERE, UINT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    FakeFirmware firmware;
    firmware.regions = c.regions;
    boot_options.nosoftreserve = c.nosoftreserve;
    uint64_t address = NOWHERE;
    EXPECT_EQ(allocate_random_placement(c.size, c.alignment, &address, c.random, EfiLoaderCode,
                                        c.lowest, c.highest),
              c.address == NOWHERE ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS);
    EXPECT_EQ(address, c.address);
    if (c.address != NOWHERE)
      EXPECT_EQ(firmware.page_blocks(),
                (Regions{{c.address, (c.size + 0xffff) & ~0xffffUL, EfiLoaderCode}}));
  }
}

TEST(Placement, ARefusedSlotIsFinal) {
  FakeFirmware firmware;
  firmware.regions = two_regions();
  firmware.fail("AllocatePages", EFI_NOT_FOUND, 1);
  uint64_t address = NOWHERE;
  EXPECT_EQ(allocate_random_placement(SIZE, 0, &address, 0, EfiLoaderCode, 0, UINT64_MAX),
            EFI_NOT_FOUND);
  EXPECT_EQ(address, NOWHERE);
}
