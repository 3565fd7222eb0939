/*
 * Exercises load_files_named_by_option, which joins the files named by an option into one block of
 * pages. Machine holds the firmware, the volume the program came from, a second volume and a path
 * parser. A test sets the load options or a failure first, then calls load and checks the status,
 * the two outputs, the page blocks and the console. Both outputs start at 7, so an untouched one
 * differs from one set to 0.
 */
#include "features/files.h"

#include "tests/fake/devices.h"

namespace {

// The sizes lie around 64 KiB, the unit in which blocks are allocated: A needs two units, B a part
// of one and C exactly one.
const Bytes A = make_pattern(70'001, 1);
const Bytes B = make_pattern(100, 2);
const Bytes C = make_pattern(65'536, 3);
const std::u16string LONGEST_NAME(255, u'n');

struct Machine {
  FakeFirmware firmware;
  // The second member, where given, is the size a file reports in place of its real one. Behind
  // the 70'001 bytes of A, wraps-total pushes the sum past 64 bits. With wraps-rounding the sum
  // still fits, but rounding it up to 64 KiB does not.
  FakeVolume own{0,
                 {{u"a", {A}},
                  {u"b", {B}},
                  {u"x\\y\\c", {C}},
                  {LONGEST_NAME, {B}},
                  {u"empty", {}},
                  {u"short", {B, 101}},
                  {u"directory", {.attributes = 0x10}},
                  {u"directory-with-size", {.contents = B, .attributes = 0x31}},
                  {u"wraps-total", {B, UINT64_MAX - 50}},
                  {u"wraps-rounding", {B, UINT64_MAX - 80'000}}}};
  FakeVolume other{1, {{u"a", {C}}}};
  FakePathParser parser;
  uint64_t base = 7;
  uint64_t size = 7;

  EFI_STATUS load(uint64_t soft_limit = UINT64_MAX, uint64_t hard_limit = UINT64_MAX) {
    // The option's length is in bytes without the NUL: 7 characters of 2 bytes make 14.
    return load_files_named_by_option(&firmware.loaded_image, u"initrd=", 14, soft_limit,
                                      hard_limit, &base, &size);
  }
};

}  // namespace

TEST(Files, EveryNamedFileIsLoadedBackToBack) {
  using namespace std::string_literals;
  // The option matches inside a word and behind a NUL, which the s suffix keeps in the string, but
  // not in capitals. Spaces, newlines and NULs end a name, and an empty name is skipped. A name
  // also ends after 255 characters, so the initrd=a that directly follows the longest one is read
  // as a new option.
  const std::pair<std::u16string, Bytes> cases[] = {
      {u"initrd=b initrd=a initrd=empty initrd=b initrd=/\\x/y\\c", B + A + B + C},
      {u"xinitrd=b\ninitrd=b\0 -- initrd=b"s, B + B + B},
      {u"initrd= initrd=// initrd=b INITRD=a initrd=", B},
      {u"initrd=b initrd=///", B},
      {u"initrd=Vol(1)/a initrd=a", C + A},
      {u"initrd=" + LONGEST_NAME + u"initrd=a", B + A},
  };
  for (const auto& [options, contents] : cases) {
    Machine m;
    m.firmware.set_load_options(options);
    ASSERT_EQ(m.load(), EFI_SUCCESS) << m.firmware.console;
    EXPECT_EQ(bytes_at(to_pointer(m.base), m.size), contents);
    // The block is the total rounded up to 64 KiB. In the first case 100 + 70'001 + 100 + 65'536 =
    // 135'737 bytes take 196'608.
    EXPECT_EQ(m.firmware.page_blocks(),
              (Regions{{m.base, (m.size + 0xffff) & ~0xffffUL, EfiLoaderData}}));
    // One lookup serves all names, however many there are.
    EXPECT_EQ(m.firmware.count("LocateProtocol"), 1);
  }
}

TEST(Files, WithoutAByteToLoadNothingIsAllocated) {
  const std::function<void(FakeFirmware&)> cases[] = {
      [](auto& f) { f.set_load_options(u"quiet initrd=empty"); },
      [](auto& f) { f.set_load_options(Bytes{'i'}); },
      [](auto& f) { f.loaded_image.LoadOptionsSize = 40; },  // with no options behind it
  };
  for (const auto& arrange : cases) {
    Machine m;
    arrange(m.firmware);
    EXPECT_EQ(m.load(), EFI_NOT_READY);
    // The result is zero only if both are, so here the outputs are cleared, whereas a failed load
    // leaves them at 7.
    EXPECT_EQ(m.base | m.size, 0U);
  }
  EXPECT_EQ(load_files_named_by_option(nullptr, u"x", 2, 0, 0, nullptr, nullptr),
            EFI_INVALID_PARAMETER);
}

TEST(Files, TheOwnVolumeServesWhenNoDevicePathCanBeHad) {
  for (const char* failing : {"LocateProtocol", "ConvertTextToDevicePath", "LocateDevicePath"}) {
    Machine m;
    m.firmware.fail(failing);
    m.firmware.set_load_options(u"initrd=Vol(1)/a");
    EXPECT_EQ(m.load(), EFI_NOT_FOUND);
    // The whole text, volume part included, is then taken as a file name, with its slash turned
    // round.
    EXPECT_THAT(m.own.asked_for, testing::ElementsAre(u"Vol(1)\\a"));
  }
}

TEST(Files, TheHardLimitServesWhenThereIsNoRoomBelowTheSoftOne) {
  // Limits are inclusive and the block goes as high as it can: 64 KiB ending at 0x40ff'ffff start
  // at 0x40ff'0000. A soft limit of UINT64_MAX leaves the placement to the hard one.
  const struct {
    uint64_t soft, hard, base;
  } cases[] = {{0x40ff'ffff, 0x41ff'ffff, 0x40ff'0000},
               {0x3fff'ffff, 0x41ff'ffff, 0x41ff'0000},
               {UINT64_MAX, 0x41ff'ffff, 0x41ff'0000}};
  for (const auto& [soft, hard, base] : cases) {
    Machine m;
    m.firmware.set_load_options(u"initrd=b");
    EXPECT_EQ(m.load(soft, hard), EFI_SUCCESS);
    EXPECT_EQ(m.firmware.page_blocks(), (Regions{{base, 64 * KiB, EfiLoaderData}}));
  }
}

TEST(Files, OneBadFileGivesUpThemAll) {
  const struct {
    std::u16string name;
    EFI_STATUS status;
    std::string text;
    const char* failing = "";
    // Only the call with this number fails. By default that is the second, so the work has already
    // begun when the failure comes.
    int nth = 2;
  } cases[] = {
      {u"x/missing", EFI_NOT_FOUND, "ERROR: Failed to open file: x\\missing"},
      {u"b\t", EFI_NOT_FOUND, "ERROR: Failed to open file: b\t"},
      {u"short", EFI_LOAD_ERROR, "ERROR: Failed to read file"},
      {u"directory", EFI_LOAD_ERROR, "ERROR: Failed to read file"},
      {u"directory-with-size", EFI_LOAD_ERROR, "ERROR: Failed to read file"},
      {u"wraps-total", EFI_OUT_OF_RESOURCES, "ERROR: Failed to allocate memory for files"},
      {u"wraps-rounding", EFI_OUT_OF_RESOURCES, "ERROR: Failed to allocate memory for files"},
      {u"Vol(1)", EFI_LOAD_ERROR, "WARNING: Unexpected device path node type: (7f, ff)"},
      {u"a", EFI_DEVICE_ERROR, "ERROR: Failed to handle fs_proto", "HandleProtocol"},
      {u"a", EFI_DEVICE_ERROR, "ERROR: Failed to open volume", "OpenVolume"},
      {u"Vol(1)/a", EFI_DEVICE_ERROR, "ERROR: Failed to open volume", "OpenVolume"},
      {u"a", EFI_DEVICE_ERROR, "ERROR: Failed to get file info", "GetInfo"},
      {u"a", EFI_DEVICE_ERROR, "ERROR: Failed to allocate memory for files", "AllocatePages"},
      {u"a", EFI_DEVICE_ERROR, "ERROR: Failed to read file", "Read", 4},
  };
  for (const auto& c : cases) {
    Machine m;
    m.firmware.fail(c.failing, EFI_DEVICE_ERROR, c.nth);
    // The bad file stands between two good ones, so what was loaded before it has to be given up
    // and b cannot rescue the result.
    m.firmware.set_load_options(u"initrd=a initrd=" + c.name + u" initrd=b");
    EXPECT_EQ(m.load(), c.status) << c.text;
    EXPECT_EQ(m.firmware.console, message(c.text));
    EXPECT_TRUE(m.base == 7 && m.size == 7);
  }
}

TEST(Files, AFilePathNodeThatDoesNotEndIsNeverOpened) {
  // Bytes three and four hold the node's length, low byte first. A length of 3 is less than the
  // header itself, 4 leaves no name, 6 has no NUL and 7 is odd. The last node is 4 + 512 + 2 = 518
  // bytes long, 0x0206, and its 256 characters are one more than a name may have.
  const Bytes nodes[] = {hex("04 04 0300"), hex("04 04 0400"), hex("04 04 0600 6100"),
                         hex("04 04 0700 6100 00"),
                         hex("04 04 0602") + Bytes(512, 'a') + hex("0000")};
  for (const Bytes& node : nodes) {
    Machine m;
    m.parser.node_behind_volume = node;
    m.firmware.set_load_options(u"initrd=Vol(1)/a");
    EXPECT_EQ(m.load(), EFI_LOAD_ERROR);
    // The status alone would not show that the name was rejected before the volume saw it.
    EXPECT_EQ(m.firmware.count("Open"), 0);
  }
}
