/*
 * Checks the page allocator, which hands out blocks in 64 KiB units although the firmware
 * allocates 4 KiB pages. The tests compare the fake's list of page blocks with the one block
 * expected, so that pages left over from aligning show up, and so does anything not freed.
 */
#include "firmware/pages.h"

#include "tests/fake/firmware.h"

TEST(Pages, ExactlyTheAlignedBlockIsKeptWhereverTheFirmwarePutsIt) {
  const struct {
    uint64_t memory_end, size, ceiling;
    uint64_t address, block_size;
  } cases[] = {
      {0x4100'0000, 1, NO_CEILING, 0x40ff'0000, 0x1'0000},         // no tail to give back
      {0x40ff'f000, 0x1'0000, NO_CEILING, 0x40fe'0000, 0x1'0000},  // no head
      {0x4100'2000, 0x1'0001, NO_CEILING, 0x40fe'0000, 0x2'0000},  // some of both
      {0x4100'0000, 1, 0x4034'5678, 0x4033'0000, 0x1'0000},
      {0x4100'0000, 1, 0x4034'ffff, 0x4034'0000, 0x1'0000},
      {0x2'0000'0000'0000, 1, NO_CEILING, 0xffff'ffff'0000, 0x1'0000},
  };
  for (const auto& c : cases) {
    FakeFirmware firmware;
    firmware.regions = {{0x4000'0000, c.memory_end - 0x4000'0000}};
    uint64_t address = 0;
    ASSERT_EQ(allocate_loader_pages(c.size, &address, c.ceiling), EFI_SUCCESS);
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(firmware.page_blocks(), (Regions{{c.address, c.block_size, EfiLoaderData}}));
    // Freeing zero bytes succeeds and must leave the block in place, since the next call still has
    // to free it.
    EXPECT_EQ(free_loader_pages(0, address), EFI_SUCCESS);
    EXPECT_EQ(free_loader_pages(c.size, address), EFI_SUCCESS);
    EXPECT_EQ(firmware.page_blocks(), Regions{});
  }
}

TEST(Pages, ALargerAlignmentAndAnotherTypeAreHonoured) {
  FakeFirmware firmware;
  uint64_t address = 0;
  ASSERT_EQ(reserve_aligned_block(1, &address, 0x4070'0000, 2 * MiB, EfiLoaderCode), EFI_SUCCESS);
  // The alignment moves the start of the block, not its size, which is still 64 KiB.
  EXPECT_EQ(firmware.page_blocks(), (Regions{{0x4040'0000, 64 * KiB, EfiLoaderCode}}));
}

TEST(Pages, AnImpossibleRequestAllocatesNothing) {
  const struct {
    uint64_t size, ceiling;
  } cases[] = {{UINT64_MAX, NO_CEILING},
               {0xffff'ffff'ffff'0001, NO_CEILING},
               {1, 0xfffe},
               {0, 0},
               {1, 0x3fff'ffff},
               {65 * MiB, NO_CEILING}};
  for (const auto& [size, ceiling] : cases) {
    FakeFirmware firmware;
    // A value no allocation can return, to show that failure leaves the output alone.
    uint64_t address = 7;
    EXPECT_EQ(allocate_loader_pages(size, &address, ceiling), EFI_OUT_OF_RESOURCES) << size;
    EXPECT_EQ(address, 7U);
  }
}
