/*
 * Plants seed sources and checks the table that install_rng_seed_table builds from them: the RNG
 * protocol, a firmware variable and an earlier table, joined in this order. set_seed_variable and
 * set_earlier_table prepare the old sources, and seed_table reads back the result. The tests also
 * look at the freed memory, since seed bytes must be wiped before it is given back.
 */
#include "features/random.h"

#include "tests/fake/devices.h"

namespace {

// Each source has its own fill byte, so the origin of every part of a table can be seen.
const Bytes RAW(32, 0x11);
const Bytes DEFAULT(32, 0x22);
const Bytes VARIABLE(16, 0x33);

void set_seed_variable() {
  fake().variables[u"RandomSeed"] = {VEMOX_RNG_SEED_TABLE_GUID, VARIABLE};
}

// The seed follows a 32-bit length. The address is returned so that a test can find the block
// again among the freed ones.
void* set_earlier_table(uint32_t length) {
  void* table = fake().allocate_pool(le32(length) + Bytes(length, 0x44), EfiACPIReclaimMemory);
  fake().set_table(VEMOX_RNG_SEED_TABLE_GUID, table);
  return table;
}

Bytes seed_table() { return fake().published(VEMOX_RNG_SEED_TABLE_GUID, EfiACPIReclaimMemory); }

}  // namespace

TEST(SeedTable, JoinsAllThreeSourcesAndConsumesTheOldOnes) {
  FakeFirmware firmware;
  FakeRng rng;
  set_seed_variable();
  void* earlier = set_earlier_table(512);
  ASSERT_EQ(install_rng_seed_table(), EFI_SUCCESS);
  // 32 + 16 + 512 = 560 bytes of seed; the length does not count its own four bytes.
  EXPECT_EQ(seed_table(), le32(560) + RAW + VARIABLE + Bytes(512, 0x44));
  EXPECT_TRUE(firmware.variables.empty());
  // Only the seed is zeroed; the length in front of it stays.
  EXPECT_EQ(firmware.freed_pools.at(earlier), le32(512) + Bytes(512, 0));
  EXPECT_EQ(firmware.console, "");
}

TEST(SeedTable, HoldsOnlyWhatWasObtained) {
  // Only an unsupported first request leads to a second one with the default algorithm; a device
  // error does not. A variable that cannot be deleted is not used either: its 16 bytes are zeroed
  // and left out of the length. The second GetVariable call is the one that reads the data, after
  // the first has asked for the size.
  const struct {
    const char* failing;
    EFI_STATUS status;
    int nth;
    Bytes front;
  } cases[] = {
      {"GetRNG", EFI_UNSUPPORTED, 1, le32(48) + DEFAULT + VARIABLE},
      {"GetRNG", EFI_DEVICE_ERROR, 1, le32(16) + VARIABLE},
      {"LocateProtocol", EFI_NOT_FOUND, 1, le32(16) + VARIABLE},
      {"SetVariable", EFI_DEVICE_ERROR, 1, le32(32) + RAW + Bytes(16, 0)},
      {"GetVariable", EFI_DEVICE_ERROR, 2, le32(32) + RAW + Bytes(16, 0)},
  };
  for (const auto& [failing, status, nth, front] : cases) {
    FakeFirmware firmware;
    FakeRng rng;
    set_seed_variable();
    set_earlier_table(513);
    firmware.expected_unpublished_pools = 1;  // too long to be taken, so it is only displaced
    firmware.fail(failing, status, nth);
    ASSERT_EQ(install_rng_seed_table(), EFI_SUCCESS);
    Bytes table = seed_table();
    // The zeroed bytes lie behind the counted seed, so the comparison runs to the end of front and
    // ignores what follows.
    table.resize(front.size());
    EXPECT_EQ(table, front) << failing;
  }
}

TEST(SeedTable, AFailureKeepsTheEarlierTableAndWipesItsOwn) {
  const std::string retaining = "EFI stub: WARNING: Retaining bootloader-supplied seed only";
  const std::string no_seed =
      message("WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable") + retaining;
  // With neither source the function gives up without a word. In the other cases it says that the
  // earlier seed is kept.
  const struct {
    Strings failing;
    std::string console;
  } cases[] = {
      {{"LocateProtocol", "GetVariable"}, ""},
      {{"AllocatePool"}, message("WARNING: Failed to allocate memory for RNG seed.") + retaining},
      {{"GetRNG", "SetVariable"}, no_seed},
      {{"InstallConfigurationTable"}, no_seed},
  };
  for (const auto& [failing, console] : cases) {
    FakeFirmware firmware;
    FakeRng rng;
    set_seed_variable();
    set_earlier_table(8);
    for (const std::string& name : failing) firmware.fail(name);
    EXPECT_EQ(install_rng_seed_table(), EFI_DEVICE_ERROR);
    EXPECT_EQ(firmware.console, console);
    EXPECT_EQ(seed_table(), le32(8) + Bytes(8, 0x44));
    // The block that was given up held 4 + 32 + 16 + 8 = 60 bytes: the length, the RNG's part, the
    // variable and the earlier seed.
    for (const auto& [block, contents] : firmware.freed_pools) EXPECT_EQ(contents, Bytes(60, 0));
  }
}

TEST(SeedTable, AVariableWhoseSizeWouldWrapIsNeverRead) {
  FakeFirmware firmware;
  FakeRng rng;
  firmware.runtime.GetVariable = [](auto, auto, auto, UINTN* size, void* data) {
    // A null buffer means that only the size is asked for; a call with a real one would fail the
    // test. Adding the RNG's 32 bytes to the size reported here would wrap round to 23.
    EXPECT_EQ(data, nullptr);
    *size = UINT64_MAX - 8;
    return EFI_BUFFER_TOO_SMALL;
  };
  EXPECT_EQ(install_rng_seed_table(), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(firmware.console, message("WARNING: Failed to allocate memory for RNG seed."));
}
