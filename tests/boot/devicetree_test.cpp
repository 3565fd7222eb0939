#include "boot/devicetree.h"

#include "tests/boot/trees.h"

TEST(Devicetree, OneFromScratchHasCellSizesAndAFullChosenNode) {
  FakeFirmware firmware;
  FakeRng rng;
  Bytes tree(2 * MiB);
  ASSERT_EQ(build_boot_devicetree(nullptr, tree.data(), "a b"), EFI_SUCCESS);
  EXPECT_LT(fdt_totalsize(tree.data()), 512U);
  EXPECT_EQ(read_node(tree.data(), "/"),
            (Properties{{"#address-cells", be32(2)}, {"#size-cells", be32(2)}}));
  EXPECT_EQ(read_node(tree.data(), "/chosen"),
            (Properties{{"bootargs", c_string("a b")},
                        {"vemox,uefi-system-table", be64(to_address(&firmware.table))},
                        {"vemox,uefi-mmap-start", Bytes(8, 0xff)},
                        {"vemox,uefi-mmap-size", Bytes(4, 0xff)},
                        {"vemox,uefi-mmap-desc-size", Bytes(4, 0xff)},
                        {"vemox,uefi-mmap-desc-ver", Bytes(4, 0xff)},
                        {"kaslr-seed", Bytes(8, 0x22)},
                        {"secure-boot-mode", be32(2)}}));
}

TEST(Devicetree, TheFirmwaresKeepsAllButItsReservationsAndWhatWeHaveToSay) {
  const struct {
    const char* command_line;
    bool nokaslr;
    const char* failing;
    Bytes bootargs, seed;
  } cases[] = {{"new", false, "", c_string("new"), Bytes(8, 0x22)},
               {"", true, "", c_string("old"), be64(1)},
               {nullptr, false, "GetRNG", c_string("old"), be64(1)}};
  for (const auto& c : cases) {
    FakeFirmware firmware;
    FakeRng rng;
    boot_options.nokaslr = c.nokaslr;
    firmware.fail(c.failing);
    Bytes tree(2 * MiB);
    ASSERT_EQ(build_boot_devicetree(make_firmware_tree().data(), tree.data(), c.command_line),
              EFI_SUCCESS);
    Properties chosen = read_node(tree.data(), "/chosen");
    EXPECT_EQ(chosen["bootargs"], c.bootargs);
    EXPECT_EQ(chosen["kaslr-seed"], c.seed);
    EXPECT_EQ(chosen["stdout-path"], c_string("/uart"));
    EXPECT_EQ(read_node(tree.data(), "/device")["ballast"], Bytes(4, 0xba));
    EXPECT_EQ(read_node(tree.data(), "/"), Properties{});
    EXPECT_EQ(fdt_num_mem_rsv(tree.data()), 0);
  }
}

TEST(Devicetree, ATreeThatIsTooLargeOrInvalidIsRefused) {
  FakeFirmware firmware;
  Bytes tree(2 * MiB);
  for (const size_t ballast : {2 * MiB, 2 * MiB - 320})  // too large at once, and as it is filled
    EXPECT_EQ(build_boot_devicetree(make_firmware_tree(ballast).data(), tree.data(), ""),
              EFI_BUFFER_TOO_SMALL);

  Bytes invalid(64, 0xee);
  firmware.set_table(EFI_DTB_TABLE_GUID, invalid.data());
  EXPECT_EQ(find_firmware_devicetree(), nullptr);
  EXPECT_EQ(build_boot_devicetree(invalid.data(), tree.data(), ""), EFI_LOAD_ERROR);
  EXPECT_EQ(firmware.console,
            message("ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...") +
                message("ERROR: Device Tree header not valid!"));
}

TEST(Devicetree, ARefreshNeedsThePlaceholders) {
  const MemoryMapSnapshot snapshot = {};
  EXPECT_EQ(refresh_chosen_mmap_properties(make_firmware_tree().data(), &snapshot), EFI_LOAD_ERROR);
}
