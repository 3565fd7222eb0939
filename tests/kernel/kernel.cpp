// A kernel that reports what it was handed, on the serial port of QEMU's "virt" machine.
//
// Each line is a record's name and its "key=value" fields; a "text" field runs to the end of the
// line. No header of the loader is included, and records are read by offset, so that a wrong layout
// there cannot agree with itself here.
#include <libfdt.h>
#include <string.h>

#include <cstdint>

void* memmove(void* destination, const void* source, size_t length) {
  auto* to = static_cast<char*>(destination);
  const auto* from = static_cast<const char*>(source);
  for (size_t i = 0; i < length; i++) {
    // Overlapping ranges need the right direction. With the destination one byte above the source
    // and a length of 4, the indices run 3, 2, 1, 0, so each byte is read before it is
    // overwritten.
    const size_t at = to < from ? i : length - 1 - i;
    to[at] = from[at];
  }
  return destination;
}

void* memcpy(void* destination, const void* source, size_t length) {
  return memmove(destination, source, length);
}

namespace {

// The PL011 serial port of the "virt" machine; its flag register has a bit that is set while the
// transmit FIFO is full.
constexpr uint64_t UART_DATA = 0x0900'0000;
constexpr uint64_t UART_FLAGS = UART_DATA + 0x18;
constexpr uint32_t UART_FULL = 0x20;

template <typename T>
volatile T& device_register(uint64_t address) {
  // Volatile keeps the compiler from dropping or merging accesses, which a polling loop depends
  // on. T decides the width of the access.
  return *reinterpret_cast<volatile T*>(address);
}

// Little-endian, at any alignment.
uint64_t read(uint64_t address, int bytes) {
  // Reading single bytes allows fields at odd addresses, such as the event log 9 bytes into its
  // table. At most 8 bytes fit the result.
  uint64_t value = 0;
  for (int i = 0; i < bytes; i++)
    value |= uint64_t{*reinterpret_cast<const uint8_t*>(address + i)} << (8 * i);
  return value;
}

uint64_t read_big_endian(uint64_t address, int bytes) {
  // For the four bytes 00 00 10 00, read() gives 0x10'0000; the swap moves them to the upper half,
  // and the shift by 32 leaves 0x1000. The count must be 1 to 8, since a shift by 64 is undefined.
  return __builtin_bswap64(read(address, bytes)) >> (64 - 8 * bytes);
}

uint32_t compute_crc32(uint64_t address, uint64_t size) {
  // The common reflected CRC-32, as zlib computes it, so a host can check the value. An empty
  // range gives 0.
  uint32_t crc = ~0U;
  for (uint64_t i = 0; i < size; i++) {
    crc ^= read(address + i, 1);
    for (int bit = 0; bit < 8; bit++) crc = crc >> 1 ^ ((crc & 1) != 0 ? 0xedb8'8320 : 0);
  }
  return ~crc;
}

// Output

void put(char character) {
  // Wait for room first, as a character written to a full FIFO would be lost.
  while ((device_register<uint32_t>(UART_FLAGS) & UART_FULL) != 0) {
  }
  device_register<uint32_t>(UART_DATA) = static_cast<uint8_t>(character);
}

void put(const char* text) {
  while (*text != '\0') put(*text++);
}

void put_digits(uint64_t value, uint64_t base) {
  // Finds the highest place before printing: for 305 in base 10 it stops at 100, and the digits
  // follow as 3, 0, 5. Dividing the value, instead of multiplying the place, avoids overflow. A
  // zero still prints one digit.
  uint64_t place = 1;
  while (value / place >= base) place *= base;
  for (; place != 0; place /= base) put("0123456789abcdef"[value / place % base]);
}

// Prints one record while it lives: the constructor writes the name, each chained call a field,
// and the destructor the line end. A temporary thus ends its line with the statement. Two alive at
// once would mix their output.
class Line {
 public:
  explicit Line(const char* record) { put(record); }
  ~Line() { put("\r\n"); }

  Line& text(const char* key, const char* value) {
    put(' ');
    put(key);
    put('=');
    put(value);
    return *this;
  }
  Line& number(const char* key, uint64_t value) {
    // The empty value makes text() write just the key and "=", and the digits follow.
    text(key, "");
    put_digits(value, 10);
    return *this;
  }
  Line& hex(const char* key, uint64_t value) {
    text(key, "0x");
    put_digits(value, 16);
    return *this;
  }
  Line& bytes(const char* key, uint64_t address, uint64_t size) {
    text(key, "");
    for (uint64_t i = 0; i < size; i++) {
      // put_digits() does not pad, so the two halves are printed apart: 0x0a gives "0a".
      put_digits(read(address + i, 1) >> 4, 16);
      put_digits(read(address + i, 1) & 15, 16);
    }
    return *this;
  }
};

// The translation tables that the firmware left: 4 KiB pages, one to one, at EL1

struct Access {
  // Both start out true, and the walk through the tables can only take them away.
  bool is_writable = true;
  bool is_executable = true;

  bool operator==(const Access&) const = default;
};

Access find_access(uint64_t address) {
  constexpr uint64_t ADDRESS_BITS = 0xffff'ffff'f000;
  // The low six bits of TCR_EL1 say how many upper address bits are unused.
  const uint64_t width = 64 - (__builtin_arm_rsr64("tcr_el1") & 0x3f);
  uint64_t table = __builtin_arm_rsr64("ttbr0_el1") & ADDRESS_BITS;
  Access access;
  // The address width decides the first level: 48 bits start at shift 39, and 39 bits at shift 30.
  // Each level resolves nine more bits.
  for (uint64_t shift = 12 + (width - 13) / 9 * 9;; shift -= 9) {
    const uint64_t entry = read(table + 8 * (address >> shift & 0x1ff), 8);
    // Bit 1 marks a table at the upper levels but is also set in a last-level page entry, hence
    // the test of the shift. A block entry ends the walk early. The valid bit is not looked at, so
    // the address must be mapped.
    const bool is_table = shift > 12 && (entry & 2) != 0;
    if ((entry >> (is_table ? 62 : 7) & 1) != 0) access.is_writable = false;     // APTable, AP
    if ((entry >> (is_table ? 59 : 53) & 1) != 0) access.is_executable = false;  // PXNTable, PXN
    if (!is_table) return access;
    // The next table is found by its physical address, which can be read directly because memory
    // is mapped one to one.
    table = entry & ADDRESS_BITS;
  }
}

// One record for each run of pages that allow the same.
void report_mappings(uint64_t base, uint64_t size) {
  // At another exception level, the EL1 registers do not describe the translation in use, so no
  // record is printed.
  if (__builtin_arm_rsr64("CurrentEL") >> 2 != 1) return;
  // The inner loop advances the page, at least once because the first page equals itself. Sizes
  // come out in whole pages.
  for (uint64_t page = base; page < base + size;) {
    const uint64_t start = page;
    const Access access = find_access(start);
    while (page < base + size && find_access(page) == access) page += 4096;
    Line("mapping")
        .number("size", page - start)
        .number("writable", access.is_writable)
        .number("executable", access.is_executable);
  }
}

// The devicetree

// A property of one or two cells; 0 when it is missing.
uint64_t get_number(const void* tree, const char* path, const char* name) {
  int length = 0;
  // A missing path gives a negative offset, for which fdt_getprop returns null, so that case also
  // ends in 0.
  const void* value = fdt_getprop(tree, fdt_path_offset(tree, path), name, &length);
  return value != nullptr ? read_big_endian(reinterpret_cast<uint64_t>(value), length) : 0;
}

void report_devicetree(const void* tree) {
  // A root "compatible" property is taken as the sign of a devicetree that came from the firmware.
  const auto* compatible = static_cast<const char*>(fdt_getprop(tree, 0, "compatible", nullptr));
  Line("devicetree")
      .number("errors", -fdt_check_full(tree, fdt_totalsize(tree)))
      .number("size", fdt_totalsize(tree))
      .number("reservations", fdt_num_mem_rsv(tree))
      .number("address-cells", get_number(tree, "/", "#address-cells"))
      .number("size-cells", get_number(tree, "/", "#size-cells"))
      .text("origin", compatible != nullptr ? "firmware" : "loader");

  int property = 0;
  fdt_for_each_property_offset(property, tree, fdt_path_offset(tree, "/chosen")) {
    const char* name = nullptr;
    int length = 0;
    const auto* value =
        static_cast<const char*>(fdt_getprop_by_offset(tree, property, &name, &length));
    Line line("chosen");
    line.text("name", name);
    // Shown as text only if the one terminator is the last byte. "a\0" has 1 + 1 = 2 bytes and
    // passes; "a\0b\0" gives 2 against 4 and is dumped in hexadecimal, so nothing is hidden.
    if (strcmp(name, "bootargs") == 0 &&
        strnlen(value, length) + 1 == static_cast<size_t>(length)) {
      line.text("text", value);
    } else {
      line.bytes("bytes", reinterpret_cast<uint64_t>(value), length);
    }
  }
}

// The bridges on bus 0, if the devicetree says where configuration space is.
void report_pci_bridges(const void* tree) {
  const int host = fdt_node_offset_by_compatible(tree, -1, "pci-host-ecam-generic");
  if (host < 0) return;
  const uint64_t ecam =
      read_big_endian(reinterpret_cast<uint64_t>(fdt_getprop(tree, host, "reg", nullptr)), 8);
  for (uint64_t device = 0; device < 32; device++) {
    // Configuration space has 32 KiB for each device, eight functions of 4 KiB, and function 0 is
    // the one read. An absent device reads as all ones and so does not match the class of a
    // PCI-to-PCI bridge.
    const uint64_t config = ecam + (device << 15);
    if (device_register<uint16_t>(config + 0x0a) == 0x0604)
      Line("pci-bridge")
          .number("device", device)
          .hex("command", device_register<uint16_t>(config + 4));
  }
}

// The memory map, as "/chosen" describes it

struct MemoryMap {
  // The end is exclusive. The stride comes from the devicetree because firmware may use
  // descriptors longer than the fields read here, and it must not be 0 unless the map is empty.
  uint64_t start;
  uint64_t end;
  uint64_t stride;
};

void report_regions(const MemoryMap& map) {
  for (uint64_t region = map.start; region < map.end; region += map.stride) {
    Line("region")
        .number("type", read(region, 4))
        .hex("start", read(region + 8, 8))
        .hex("size", read(region + 24, 8) * 4096)
        .hex("virtual", read(region + 16, 8))
        .hex("attributes", read(region + 32, 8));
  }
}

// SetVirtualAddressMap converts the pointers in the system table, but we still run one to one.
uint64_t to_physical(const MemoryMap& map, uint64_t address) {
  for (uint64_t region = map.start; region < map.end; region += map.stride) {
    const bool is_runtime = read(region + 32, 8) >> 63 != 0;
    // For an address below the region this wraps to a huge number, so the single comparison below
    // checks both bounds.
    const uint64_t offset = address - read(region + 16, 8);
    if (is_runtime && offset < read(region + 24, 8) * 4096) return read(region + 8, 8) + offset;
  }
  // An address in no runtime region was not converted and is already physical.
  return address;
}

// Configuration tables

void report_memory_map_table(uint64_t table) {
  Line("memory-map")
      .hex("table", table)
      .number("filled", read(table, 8))
      .number("descriptor-size", read(table + 8, 8))
      .number("descriptor-version", read(table + 16, 4))
      .number("capacity", read(table + 32, 8));
}

void report_initrd(uint64_t table) {
  const uint64_t base = read(table, 8);
  const uint64_t size = read(table + 8, 8);
  Line("initrd").hex("base", base).number("size", size).hex("crc32", compute_crc32(base, size));
}

void report_framebuffer(uint64_t table) {
  // The base address is stored in two halves, the upper one at 0x3a and the lower at 0x18.
  Line("framebuffer")
      .hex("type", read(table + 0x0f, 1))
      .hex("base", read(table + 0x3a, 4) << 32 | read(table + 0x18, 4))
      .number("width", read(table + 0x12, 2))
      .number("height", read(table + 0x14, 2))
      .number("depth", read(table + 0x16, 2))
      .number("line-length", read(table + 0x24, 2))
      .number("size", read(table + 0x1c, 4))
      .hex("features", read(table + 0x36, 4))
      .bytes("channels", table + 0x26, 8);
}

// Reports one crypto-agile log entry, and returns its end.
uint64_t report_event(const char* record, uint64_t entry) {
  constexpr uint64_t SHA1 = 0x04;
  constexpr uint64_t SHA256 = 0x0b;  // SHA-384 and SHA-512 follow, each 16 bytes longer
  Line line(record);
  line.number("pcr", read(entry, 4)).hex("type", read(entry + 4, 4));
  // Behind the PCR, the event type and the number of digests, 4 bytes each.
  uint64_t position = entry + 12;
  for (uint64_t digests = read(entry + 8, 4); digests > 0; digests--) {
    const uint64_t algorithm = read(position, 2);
    if (algorithm == SHA256) line.bytes("sha256", position + 2, 32);
    // Each digest has a 2-byte algorithm before it. For SHA-384, 0x0c, this gives 2 + 32 + 16 =
    // 50. The sizes hold for SHA-1 and the three SHA-2 algorithms named above; the way to the next
    // entry depends on them.
    position += 2 + (algorithm == SHA1 ? 20 : 32 + 16 * (algorithm - SHA256));
  }
  const uint64_t size = read(position, 4);
  // Long events are cut to 48 bytes in the output, but the returned end counts them whole.
  line.bytes("data", position + 4, size < 48 ? size : 48);
  return position + 4 + size;
}

void report_event_log(uint64_t table) {
  const uint64_t log = table + 9;
  const uint64_t size = read(table, 4);
  // The first entry has the older layout with a single SHA-1 digest: 32 bytes, the last four of
  // which give the size of the data behind them. It is skipped, not reported.
  uint64_t position = log + 32 + read(log + 28, 4);
  while (position < log + size) position = report_event("event", position);
  Line("event-log")
      .number("format", read(table + 8, 1))
      .number("size", size)
      .number("parsed", position - log)
      .number("final-events-size", read(table + 4, 4));
}

void report_final_events(uint64_t table) {
  // These events have no leading header entry and are bounded by their count, not by a size in
  // bytes.
  uint64_t position = table + 16;
  for (uint64_t count = read(table + 8, 8); count > 0; count--)
    position = report_event("final-event", position);
}

void report_table(uint64_t entry) {
  // A GUID stores its first three fields little-endian and its last eight bytes in written order,
  // hence the two ways of reading.
  const auto is = [entry](uint64_t first, uint64_t second, uint64_t third, uint64_t rest) {
    return read(entry, 8) == (first | second << 32 | third << 48) &&
           read_big_endian(entry + 8, 8) == rest;
  };
  const uint64_t table = read(entry + 16, 8);
  if (is(0x800f683f, 0xd08b, 0x423a, 0xa293'965c3c6fe2b4)) {
    report_memory_map_table(table);
  } else if (is(0x5568e427, 0x68fc, 0x4f3d, 0xac74'ca555231cc68)) {
    report_initrd(table);
  } else if (is(0xe03fc20a, 0x85dc, 0x406e, 0xb90e'4ab502371d95)) {
    report_framebuffer(table);
  } else if (is(0xb7799cb0, 0xeca2, 0x4943, 0x9667'1fae07b747fa)) {
    report_event_log(table);
  } else if (is(0x1e2ed096, 0x30e2, 0x4254, 0xbd89'863bbef82325)) {
    report_final_events(table);
  } else if (is(0x1ce1e5bc, 0x7ceb, 0x42f2, 0x81e5'8aadf180f57b)) {
    const uint64_t length = read(table, 4);
    Line("rng-seed").number("length", length).hex("crc32", compute_crc32(table + 4, length));
  } else if (is(0x888eb0c6, 0x8ede, 0x4ff5, 0xa8f0'9aee5cb977c2)) {
    Line("memreserve").bytes("bytes", table, 16);
  } else {
    Line("other-table").hex("guid-start", read(entry, 4)).hex("address", table);
  }
}

void report_system_table(uint64_t system, const MemoryMap& map) {
  Line("system-table")
      .hex("signature", read(system, 8))
      .hex("boot-services", read(system + 96, 8))
      .hex("runtime-services", read(system + 88, 8))
      .hex("runtime-signature", read(to_physical(map, read(system + 88, 8)), 8));
  // The pointer to the array may have been converted too, so it is translated before the 24-byte
  // entries, a GUID and an address, are read.
  const uint64_t tables = to_physical(map, read(system + 112, 8));
  for (uint64_t i = 0; i < read(system + 104, 8); i++) report_table(tables + 24 * i);
}

}  // namespace

extern "C" void report_boot(uint64_t x0, uint64_t x1, uint64_t x2, uint64_t x3, uint64_t counter,
                            uint64_t base, uint64_t size) {
  put("\r\nVemox test kernel\r\n");
  Line("registers").hex("x0", x0).hex("x1", x1).hex("x2", x2).hex("x3", x3);
  Line("image").hex("base", base).number("size", size).hex("crc32", compute_crc32(base, size));
  report_mappings(base, size);
  // The benchmark's launcher leaves its reading of the counter in TPIDR_EL0.
  Line("counter").number("launch", __builtin_arm_rsr64("tpidr_el0")).number("entry", counter);

  const auto* tree = reinterpret_cast<const void*>(x0);
  report_devicetree(tree);
  const uint64_t start = get_number(tree, "/chosen", "vemox,uefi-mmap-start");
  // When the properties are missing, start and end are both 0, and the loops over the map do not
  // run.
  const MemoryMap map = {start, start + get_number(tree, "/chosen", "vemox,uefi-mmap-size"),
                         get_number(tree, "/chosen", "vemox,uefi-mmap-desc-size")};
  report_regions(map);
  // Needs the map from above, to turn converted pointers back into physical ones.
  report_system_table(get_number(tree, "/chosen", "vemox,uefi-system-table"), map);
  report_pci_bridges(tree);
  // Comes last, so its presence in the output shows that the whole report was written.
  put("Powering off\r\n");
}
