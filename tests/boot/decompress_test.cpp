#include "boot/decompress.h"

#include "tests/fake/seams.h"

TEST(Decompress, OnlyAnIntactFrameThatFitsGoesOnToTheCaches) {
  const Bytes kernel = make_pattern(200'000, 1);
  const struct {
    uint32_t trailer;
    std::function<void(Bytes&)> damage;
    int error;
  } cases[] = {
      {200'000, [](Bytes&) {}, 0},
      {300'000, [](Bytes&) {}, 0},
      {199'999, [](Bytes&) {}, 70},
      {200'000, [](Bytes& b) { b[0] ^= 1; }, 10},
      {200'000, [](Bytes& b) { b[b.size() - 5] ^= 1; }, 22},
      {200'000, [](Bytes& b) { b.erase(b.end() - 100, b.end() - 4); }, 72},
  };
  for (const auto& [trailer, damage, error] : cases) {
    FakeFirmware firmware;
    payload = {compress_kernel(kernel, trailer), 0x1000};
    damage(payload.frame_and_trailer);
    uint64_t size = 0;
    ASSERT_EQ(prepare_decompressor(&size), EFI_SUCCESS);
    ASSERT_EQ(size, trailer);

    Bytes destination(size);
    EXPECT_EQ(decompress_kernel_image(to_address(destination.data()), size),
              error == 0 ? EFI_SUCCESS : EFI_LOAD_ERROR);
    EXPECT_EQ(processor.operations.empty(), error != 0);
    if (error == 0) {
      EXPECT_TRUE(bytes_at(destination.data(), kernel.size()) == kernel);
    } else {
      EXPECT_EQ(firmware.console,
                message("ERROR: ZSTD-decompression failed with status " + std::to_string(error)));
    }
  }
}

TEST(Decompress, AWorkspaceThatZstdRefusesIsAFailure) {
  FakeFirmware firmware;
  payload = {compress_kernel({1}, 1), 0x1000};
  uint64_t size = 0;
  ASSERT_EQ(prepare_decompressor(&size), EFI_SUCCESS);
  const uint64_t allocated = std::exchange(decompressor_workspace_size, 65 * KiB);
  ASSERT_LE(allocated, 128 * KiB);
  EXPECT_EQ(decompress_kernel_image(0, size), EFI_LOAD_ERROR);
  EXPECT_THAT(firmware.console, testing::HasSubstr("ERROR: ZSTD-decompression failed"));
}
