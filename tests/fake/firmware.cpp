/*
 * Plays UEFI firmware for host tests: functions with the services' signatures act on the one
 * FakeFirmware, which they reach through `fake()`, and its constructor puts them into the tables
 * that the code under test calls. Calls that can be made to fail pass through `enter` first, which
 * logs them and picks the injected status. Pages, pool blocks, handles and published tables are
 * recorded as they change, and the memory map is worked out from the regions and pages at each
 * request. Changes raise `map_key`, and ExitBootServices accepts nothing but the current key. The
 * destructor reports what was left behind.
 */
#include "tests/fake/firmware.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "features/files.h"
#include "features/secure_boot.h"
#include "tests/fake/seams.h"

namespace {

constexpr uint64_t PAGE = 4096;
constexpr uint64_t FIRST_UNBACKED_ADDRESS = 0x7fff'0000;  // ASan's shadow memory lies above
constexpr uint32_t DESCRIPTOR_VERSION = 1;

// Set by the constructor and cleared by the destructor, so the services work only while a
// FakeFirmware exists. A second one would take over from the first.
FakeFirmware* current;

// A failed expectation does not stop the call: the test is marked as failed and the service still
// does its work.
void expect_boot_services(const std::string& name) {
  EXPECT_FALSE(fake().has_exited) << name << " after the exit from boot services";
}

// Memory

std::optional<uint64_t> find_pages(EFI_ALLOCATE_TYPE how, uint64_t size, uint64_t address) {
  // An exact address is granted if it lies with its whole size in one free region. For a maximum
  // address, the highest fit over all free regions wins, so allocations grow downwards. Any other
  // kind of request finds nothing.
  std::optional<uint64_t> highest;
  for (const Region& region : fake().memory_map()) {
    if (region.type != EfiConventionalMemory) continue;
    const uint64_t end = region.start + region.size;
    if (how == AllocateAddress && address >= region.start && address + size <= end) return address;
    // The limit is the last byte that may be used, hence the 1 added before rounding down: a limit
    // of 0x40002fff gives a top of 0x40003000, but 0x40002ffe gives 0x40002000. Taking the minimum
    // first keeps a limit of all ones from overflowing.
    const uint64_t top = (std::min(end - 1, address) + 1) / PAGE * PAGE;
    if (how == AllocateMaxAddress && top >= region.start + size)
      highest = std::max(highest.value_or(0), top - size);
  }
  return highest;
}

EFI_STATUS allocate_pages(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, UINTN count,
                          EFI_PHYSICAL_ADDRESS* address) {
  ENTER_FALLIBLE_CALL("AllocatePages");
  // With fewer than 2^40 pages, the size in bytes stays below 2^52 and the multiplication cannot
  // overflow.
  if (count == 0 || count >> 40 != 0) return EFI_OUT_OF_RESOURCES;
  const uint64_t size = count * PAGE;
  const std::optional<uint64_t> start = find_pages(how, size, *address);
  if (!start) return how == AllocateAddress ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;
  EXPECT_EQ(*start % PAGE, 0U);

  // Backs the pages with host memory at the very same address, since the code under test uses
  // physical addresses as pointers. MAP_FIXED_NOREPLACE makes a clash with an existing host
  // mapping fail instead of silently replacing it. A block that reaches past the limit is only
  // recorded.
  if (*start + size <= FIRST_UNBACKED_ADDRESS) {
    void* memory = mmap(to_pointer(*start), size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_POPULATE, -1, 0);
    EXPECT_EQ(memory, to_pointer(*start));
    // Fresh pages hold poison, not zeros, so code that relies on cleared memory shows itself.
    memset(memory, FakeFirmware::POISON, size);
  }
  // Pages are recorded one by one, so that part of an allocation can be freed or given other
  // attributes.
  for (uint64_t page = *start; page < *start + size; page += PAGE)
    fake().pages[page] = {type, fake().fresh_page_attributes};
  fake().peak_page_bytes = std::max(fake().peak_page_bytes, fake().pages.size() * PAGE);
  fake().map_key++;
  *address = *start;
  return EFI_SUCCESS;
}

void unmap(uint64_t start, uint64_t size) {
  // The same limit as in `allocate_pages`: blocks beyond it were never mapped.
  if (start + size <= FIRST_UNBACKED_ADDRESS) munmap(to_pointer(start), size);
}

// Does not go through `enter`, so a test cannot make it fail and it does not appear in `calls`.
EFI_STATUS free_pages(EFI_PHYSICAL_ADDRESS start, UINTN count) {
  expect_boot_services("FreePages");
  EXPECT_NE(count, 0U);
  for (uint64_t address = start; address < start + count * PAGE; address += PAGE) {
    const auto page = fake().pages.find(address);
    // A page that is still read-only counts as an error: its protection must be lifted before it
    // goes back to the firmware.
    if (page == fake().pages.end() || (page->second.attributes & EFI_MEMORY_RO) != 0) {
      ADD_FAILURE() << "freed a page that is read-only or not allocated: " << std::hex << address;
      return EFI_NOT_FOUND;
    }
    fake().pages.erase(page);
  }
  unmap(start, count * PAGE);
  fake().map_key++;
  return EFI_SUCCESS;
}

EFI_STATUS get_memory_map(UINTN* size, EFI_MEMORY_DESCRIPTOR* map, UINTN* key, UINTN* stride,
                          uint32_t* version) {
  ENTER_FALLIBLE_CALL("GetMemoryMap");
  const Regions regions = fake().memory_map();
  *stride = FakeFirmware::DESCRIPTOR_STRIDE;
  *version = DESCRIPTOR_VERSION;
  // Stores the needed size and keeps the offered one for the comparison. The caller learns the
  // needed size even when its buffer is too small, but gets no key then.
  const UINTN offered = std::exchange(*size, regions.size() * *stride);
  if (offered < *size) return EFI_BUFFER_TOO_SMALL;
  auto* out = reinterpret_cast<uint8_t*>(map);
  for (const Region& region : regions) {
    // The five words are a descriptor's type with its padding, physical start, virtual start, page
    // count and attributes. They fill 40 of the 56 bytes of the stride; the other 16 stay
    // poisoned, so a caller that steps by the size of its own struct reads rubbish.
    const uint64_t words[] = {region.type, region.start, 0, region.size / PAGE, region.attributes};
    memset(out, FakeFirmware::POISON, *stride);
    memcpy(out, words, sizeof(words));
    out += *stride;
  }
  *key = fake().map_key;
  return EFI_SUCCESS;
}

EFI_STATUS allocate_pool(EFI_MEMORY_TYPE type, UINTN size, void** buffer) {
  ENTER_FALLIBLE_CALL("AllocatePool");
  // Exactly 64 MiB is still granted; a larger request fails without reaching the host's allocator.
  if (size > 64 * MiB) return EFI_OUT_OF_RESOURCES;
  *buffer = fake().allocate_pool(Bytes(size, FakeFirmware::POISON), type);
  return EFI_SUCCESS;
}

EFI_STATUS free_pool(void* buffer) {
  expect_boot_services("FreePool");
  // Taking the block out of the map first means that a second free of the same pointer is reported
  // here and never reaches the host's `free`.
  const auto block = fake().pools.extract(buffer);
  if (block.empty()) {
    ADD_FAILURE() << "freed what is no pool block";
    return EFI_INVALID_PARAMETER;
  }
  // A published table belongs to whoever reads the configuration tables, so it must be withdrawn
  // or replaced before its block is freed.
  for (const EFI_CONFIGURATION_TABLE& entry : fake().tables)
    EXPECT_NE(entry.VendorTable, buffer) << "freed a table that is still published";
  // Must come before `free`, as it copies the contents for tests that check what was left in the
  // block.
  fake().freed_pools[buffer] = bytes_at(buffer, block.mapped().size);
  free(buffer);
  fake().map_key++;
  return EFI_SUCCESS;
}

// Handles and tables

EFI_STATUS find_protocol(const FakeHandle& handle, const EFI_GUID& guid, void** interface) {
  // The first match in order of installation wins. A null `interface` asks only whether the
  // protocol is there.
  for (const auto& [installed, pointer] : handle.protocols) {
    if (installed != guid) continue;
    if (interface != nullptr) *interface = pointer;
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS handle_protocol(EFI_HANDLE handle, const EFI_GUID* guid, void** interface) {
  ENTER_FALLIBLE_CALL("HandleProtocol");
  if (handle == nullptr) return EFI_INVALID_PARAMETER;
  return find_protocol(*static_cast<FakeHandle*>(handle), *guid, interface);
}

EFI_STATUS locate_any_protocol(const EFI_GUID* guid, void* /*registration*/, void** interface) {
  *interface = nullptr;
  // The result is cleared before this, so the caller finds null after an injected failure as well.
  ENTER_FALLIBLE_CALL("LocateProtocol");
  for (const FakeHandle& handle : fake().handles)
    if (find_protocol(handle, *guid, interface) == EFI_SUCCESS) return EFI_SUCCESS;
  return EFI_NOT_FOUND;
}

EFI_STATUS locate_handle_buffer(EFI_LOCATE_SEARCH_TYPE how, const EFI_GUID* guid, void* /*key*/,
                                UINTN* count, EFI_HANDLE** buffer) {
  ENTER_FALLIBLE_CALL("LocateHandleBuffer");
  EXPECT_EQ(how, 2U);
  std::vector<EFI_HANDLE> found;
  // The addresses stay valid while handles are added, because they are kept in a `std::list`.
  for (FakeHandle& handle : fake().handles)
    if (find_protocol(handle, *guid, nullptr) == EFI_SUCCESS) found.push_back(&handle);
  // Nothing is allocated in this case. Otherwise the caller owns the buffer and must free it, or
  // the destructor counts it as a leftover pool block.
  if (found.empty()) return EFI_NOT_FOUND;
  *count = found.size();
  *buffer = static_cast<EFI_HANDLE*>(
      fake().allocate_pool(bytes_at(found.data(), found.size() * sizeof(EFI_HANDLE))));
  return EFI_SUCCESS;
}

EFI_STATUS locate_device_path(const EFI_GUID* guid, const EFI_DEVICE_PATH_PROTOCOL** path,
                              EFI_HANDLE* device) {
  ENTER_FALLIBLE_CALL("LocateDevicePath");
  if (*path == nullptr) return EFI_INVALID_PARAMETER;
  const auto* bytes = reinterpret_cast<const uint8_t*>(*path);
  // Takes the first handle that has the protocol and whose whole path begins the given one, and
  // moves `*path` past that part. With a handle path of 20 bytes, the caller's pointer advances by
  // 20, to the nodes that remain. Handles without a path are skipped, as an empty path would match
  // everything.
  for (FakeHandle& handle : fake().handles) {
    const Bytes& own = handle.device_path;
    if (own.empty() || find_protocol(handle, *guid, nullptr) != EFI_SUCCESS ||
        std::mismatch(own.begin(), own.end(), bytes).first != own.end())
      continue;
    *path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes + own.size());
    *device = &handle;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS install_configuration_table(const EFI_GUID* guid, void* table) {
  ENTER_FALLIBLE_CALL("InstallConfigurationTable");
  fake().set_table(*guid, table);
  return EFI_SUCCESS;
}

EFI_STATUS disconnect_controller(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
  ENTER_FALLIBLE_CALL("DisconnectController");
  EXPECT_TRUE(driver == nullptr && child == nullptr);
  fake().disconnected.push_back(controller);
  fake().map_key++;
  return EFI_SUCCESS;
}

EFI_STATUS exit_boot_services(EFI_HANDLE image, UINTN key) {
  ENTER_FALLIBLE_CALL("ExitBootServices");
  EXPECT_EQ(image, fake().image_handle());
  // A key from before the latest change is refused and boot services stay usable, so the caller
  // can fetch the map again and retry. The `before_call` hook has already run, so a test can use
  // it to make the key stale.
  if (key != fake().map_key) return EFI_INVALID_PARAMETER;
  fake().has_exited = true;
  // Code that still goes through the system table for these after the exit meets a null pointer.
  fake().table.BootServices = nullptr;
  fake().table.ConIn = nullptr;
  fake().table.ConOut = nullptr;
  return EFI_SUCCESS;
}

// Events and the console

EFI_STATUS create_event(uint32_t type, UINTN /*priority*/, void* notify, void* /*context*/,
                        EFI_EVENT* event) {
  ENTER_FALLIBLE_CALL("CreateEvent");
  EXPECT_TRUE(type == 0x8000'0000 && notify == nullptr);
  // There is one timer for all events, and the address of its tick count serves as the event. This
  // counter must be back at 0 when the FakeFirmware goes away.
  fake().open_events++;
  *event = &fake().timer_ticks;
  return EFI_SUCCESS;
}

EFI_STATUS set_timer(EFI_EVENT event, EFI_TIMER_DELAY kind, uint64_t ticks) {
  ENTER_FALLIBLE_CALL("SetTimer");
  EXPECT_TRUE(event == &fake().timer_ticks && kind == 2U);
  fake().timer_ticks = ticks;
  return EFI_SUCCESS;
}

EFI_STATUS wait_for_event(UINTN count, EFI_EVENT* events, UINTN* index) {
  ENTER_FALLIBLE_CALL("WaitForEvent");
  // No time passes: a waiting key wins, and without one the timer fires at once. If the caller did
  // not list that event, the index equals `count` and the expectation fails.
  EFI_EVENT signalled = fake().key ? fake().input.WaitForKey : &fake().timer_ticks;
  *index = std::find(events, events + count, signalled) - events;
  EXPECT_LT(*index, count) << "would wait for ever";
  return EFI_SUCCESS;
}

EFI_STATUS close_event(EFI_EVENT event) {
  expect_boot_services("CloseEvent");
  EXPECT_EQ(event, &fake().timer_ticks);
  fake().open_events--;
  return EFI_SUCCESS;
}

EFI_STATUS read_key_stroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* /*self*/, EFI_INPUT_KEY* key) {
  ENTER_FALLIBLE_CALL("ReadKeyStroke");
  // Reading takes the key away, so a second read reports that none is ready.
  if (!fake().key) return EFI_NOT_READY;
  *key = {0, *std::exchange(fake().key, std::nullopt)};
  return EFI_SUCCESS;
}

EFI_STATUS output_string(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* /*self*/, const CHAR16* text) {
  ENTER_FALLIBLE_CALL("OutputString");
  // Each call is kept whole as one chunk, while `console` collects the text without carriage
  // returns. A unit outside ASCII becomes one question mark, so a surrogate pair becomes two.
  for (const CHAR16 unit : fake().console_chunks.emplace_back(text))
    if (unit != u'\r') fake().console += unit < 0x80 ? static_cast<char>(unit) : '?';
  fake().map_key++;  // a console driver may allocate
  return EFI_SUCCESS;
}

// Runtime services

EFI_STATUS get_variable(const CHAR16* name, const EFI_GUID* vendor, uint32_t* attributes,
                        UINTN* size, void* data) {
  ENTER_FALLIBLE_CALL("GetVariable");
  // Names are the map's only key, so one name cannot exist under two vendors at once; a wrong
  // vendor counts as not found.
  const auto found = fake().variables.find(name);
  if (found == fake().variables.end() || found->second.vendor != *vendor) return EFI_NOT_FOUND;
  const Bytes& value = found->second.data;
  // The size becomes the value's own in both cases, whether the buffer was too small or larger
  // than needed.
  if (std::exchange(*size, value.size()) < value.size()) return EFI_BUFFER_TOO_SMALL;
  std::ranges::copy(value, static_cast<uint8_t*>(data));
  if (attributes != nullptr) *attributes = found->second.attributes;
  return EFI_SUCCESS;
}

EFI_STATUS set_variable(const CHAR16* name, const EFI_GUID* vendor, uint32_t attributes, UINTN size,
                        const void* /*data*/) {
  ENTER_FALLIBLE_CALL("SetVariable");
  EXPECT_TRUE(attributes == 0 && size == 0) << "only deleting is expected";
  const auto found = fake().variables.find(name);
  if (found == fake().variables.end() || found->second.vendor != *vendor) return EFI_NOT_FOUND;
  fake().variables.erase(found);
  return EFI_SUCCESS;
}

EFI_STATUS set_virtual_address_map(UINTN size, UINTN stride, uint32_t version,
                                   EFI_MEMORY_DESCRIPTOR* map) {
  // Checked before `enter`, so that it holds for a call with an injected failure too. The map may
  // be set once, and only after the exit.
  EXPECT_TRUE(fake().has_exited && !fake().virtual_map);
  ENTER_FALLIBLE_CALL("SetVirtualAddressMap");
  EXPECT_TRUE(stride == FakeFirmware::DESCRIPTOR_STRIDE && version == DESCRIPTOR_VERSION);
  Regions& regions = fake().virtual_map.emplace();
  for (UINTN offset = 0; offset < size; offset += stride) {
    // Reads the layout that `get_memory_map` writes, but takes the virtual start, word 2, as the
    // region's start. The cast drops the padding beside the 32-bit type.
    const auto* words = to_pointer<const uint64_t>(to_address(map) + offset);
    regions.push_back({words[2], words[3] * PAGE, static_cast<uint32_t>(words[0]), words[4]});
  }
  return EFI_SUCCESS;
}

// Joins a region to the last one if it follows without a gap and has the same type and attributes.
// Regions must therefore arrive in ascending order to be merged.
void append_merged(Regions& regions, const Region& region) {
  if (!regions.empty() && regions.back().type == region.type &&
      regions.back().attributes == region.attributes &&
      regions.back().start + regions.back().size == region.start) {
    regions.back().size += region.size;
  } else {
    regions.push_back(region);
  }
}

}  // namespace

FakeFirmware& fake() { return *current; }

FakeFirmware::FakeFirmware() {
  current = this;
  // `::allocate_pool` needs its qualifier, because the member function of that name would hide it
  // here.
  boot = {
      .AllocatePages = allocate_pages,
      .FreePages = free_pages,
      .GetMemoryMap = get_memory_map,
      .AllocatePool = ::allocate_pool,
      .FreePool = free_pool,
      .CreateEvent = create_event,
      .SetTimer = set_timer,
      .WaitForEvent = wait_for_event,
      .CloseEvent = close_event,
      .HandleProtocol = handle_protocol,
      .LocateDevicePath = locate_device_path,
      .InstallConfigurationTable = install_configuration_table,
      .ExitBootServices = exit_boot_services,
      .DisconnectController = disconnect_controller,
      .LocateHandleBuffer = locate_handle_buffer,
      .LocateProtocol = locate_any_protocol,
  };
  // Adds up the time instead of waiting, so tests stay fast and can check the total.
  boot.Stall = [](UINTN microseconds) {
    expect_boot_services("Stall");
    fake().stalled_microseconds += microseconds;
    return EFI_SUCCESS;
  };
  boot.CopyMem = [](void* destination, const void* source, UINTN length) {
    expect_boot_services("CopyMem");
    memmove(destination, source, length);
  };
  boot.SetMem = [](void* buffer, UINTN size, uint8_t value) {
    expect_boot_services("SetMem");
    memset(buffer, value, size);
  };
  runtime = {.SetVirtualAddressMap = set_virtual_address_map,
             .GetVariable = get_variable,
             .SetVariable = set_variable};
  // The wait event is the address of `key`, which `wait_for_event` compares by identity and never
  // reads through.
  input = {.ReadKeyStroke = read_key_stroke, .WaitForKey = &key};
  output = {.OutputString = output_string};
  table = {.ConIn = &input, .ConOut = &output, .RuntimeServices = &runtime, .BootServices = &boot};
  // The image's own handle has to be the first, since `image_handle` returns the front of the
  // list.
  add_handle().install(&loaded_image);

  // What loading the image anew would do.
  system_table = &table;
  boot_options = {};
  secure_boot_state_cache = SecureBootState::not_yet_read;
  cached_device_path_from_text = nullptr;
  processor = {};
}

FakeFirmware::~FakeFirmware() {
  EXPECT_EQ(open_files, 0);
  EXPECT_EQ(open_events, 0);
  EXPECT_EQ(count_unpublished_pools(), expected_unpublished_pools);
  // Must be read before `page_blocks`, which sets the flag itself. If the test has asked for the
  // blocks, leftover pages are its own concern and no failure is added.
  const bool were_pages_checked = are_pages_checked;
  const Regions blocks = page_blocks();
  if (!were_pages_checked) EXPECT_EQ(blocks, Regions{}) << "pages were left allocated";
  // Gives the fixed addresses back, so that the next FakeFirmware can map them again.
  for (const Region& block : blocks) unmap(block.start, block.size);
  for (const auto& [buffer, block] : pools) free(buffer);
  system_table = nullptr;
  current = nullptr;
}

FakeHandle& FakeFirmware::add_handle(Bytes device_path) {
  // The reference stays valid as more handles are added, which the devices that hold one rely on.
  return handles.emplace_back(FakeHandle{std::move(device_path), {}});
}

void FakeFirmware::set_table(const EFI_GUID& guid, void* pointer) {
  // An entry under the same GUID is replaced, and a null pointer just removes it. The block that
  // it pointed to is not freed.
  std::erase_if(tables, [&](const auto& entry) { return entry.VendorGuid == guid; });
  if (pointer != nullptr) tables.push_back({guid, pointer});
  table.NumberOfTableEntries = tables.size();
  // Adding an entry may move the vector's storage, so the system table's pointer is renewed each
  // time.
  table.ConfigurationTable = tables.data();
  map_key++;
}

void FakeFirmware::set_load_options(std::u16string_view text) {
  // The size is in bytes and leaves out any terminator: two characters give 4 bytes.
  set_load_options(bytes_at(text.data(), text.size() * sizeof(CHAR16)));
}

void FakeFirmware::set_load_options(const Bytes& raw) {
  load_options = std::make_unique<uint8_t[]>(raw.size());
  std::ranges::copy(raw, load_options.get());
  loaded_image.LoadOptions = reinterpret_cast<const CHAR16*>(load_options.get());
  loaded_image.LoadOptionsSize = raw.size();
}

void FakeFirmware::fail(const std::string& name, EFI_STATUS status, int nth) {
  // Entries add up, and `enter` uses the first that matches, in the order in which they were
  // added.
  failures.push_back({name, status, nth});
}

EFI_STATUS FakeFirmware::enter(const std::string& name) {
  if (name != "SetVirtualAddressMap") expect_boot_services(name);
  // Logged before the checks below, so the counts include this call and the first one has number
  // 1. That is why 0 can stand for every call.
  calls.push_back(name);
  if (before_call) before_call(name);
  // The pair starts with number 0, which no call has, so nothing fails until a test sets it. It
  // takes precedence over failures by name.
  if (calls.size() == numbered_failure.first) return numbered_failure.second;
  for (const Failure& failure : failures) {
    if (failure.name == name && (failure.nth == EVERY_CALL || failure.nth == count(name)))
      return failure.status;
  }
  return EFI_SUCCESS;
}

void* FakeFirmware::allocate_pool(const Bytes& contents, uint32_t type) {
  // The block has exactly the requested size, so that ASan can see an access beyond it.
  void* buffer = malloc(contents.size());
  std::ranges::copy(contents, static_cast<uint8_t*>(buffer));
  pools[buffer] = {type, contents.size()};
  map_key++;
  return buffer;
}

int FakeFirmware::count(const std::string& name) const {
  return static_cast<int>(std::ranges::count(calls, name));
}

// Cuts the allocated pages out of each region. With the default region and two pages of one type
// at 0x40001000 and 0x40002000, the result is 0x1000 free bytes at 0x40000000, 0x2000 allocated
// bytes, and 0x3ffd000 free bytes from 0x40003000. A page shows its own type but the region's
// attributes.
Regions FakeFirmware::memory_map() const {
  Regions map;
  for (const Region& region : regions) {
    const uint64_t end = region.start + region.size;
    uint64_t rest = region.start;
    for (auto page = pages.lower_bound(rest); page != pages.end() && page->first < end; ++page) {
      if (page->first != rest)
        map.push_back({rest, page->first - rest, region.type, region.attributes});
      append_merged(map, {page->first, PAGE, page->second.type, region.attributes});
      rest = page->first + PAGE;
    }
    // A region of size 0 would otherwise vanish; it is passed on as it stands.
    if (rest != end || region.size == 0)
      map.push_back({rest, end - rest, region.type, region.attributes});
  }
  return map;
}

// Unlike `memory_map`, this uses the pages' own attributes, so neighbours with different
// protection stay apart. Adjacent allocations that agree in both type and attributes appear as one
// block.
Regions FakeFirmware::page_blocks() {
  are_pages_checked = true;
  Regions blocks;
  for (const auto& [address, page] : pages)
    append_merged(blocks, {address, PAGE, page.type, page.attributes});
  return blocks;
}

Bytes FakeFirmware::published(const EFI_GUID& guid, uint32_t expected_type) const {
  const auto entry = std::ranges::find(tables, guid, &EFI_CONFIGURATION_TABLE::VendorGuid);
  if (entry == tables.end()) return {};
  // The table must be a known pool block; for any other pointer, `at` throws.
  const PoolBlock& block = pools.at(entry->VendorTable);
  EXPECT_EQ(block.type, expected_type);
  return bytes_at(entry->VendorTable, block.size);
}

size_t FakeFirmware::count_unpublished_pools() const {
  // Published blocks are meant to outlive the boot stage, so only those that no table points to
  // count as left over.
  return std::ranges::count_if(pools, [this](const auto& pool) {
    return std::ranges::count(tables, pool.first, &EFI_CONFIGURATION_TABLE::VendorTable) == 0;
  });
}

std::ostream& operator<<(std::ostream& out, const Region& region) {
  // Ends with `std::dec`, or later numbers on the same stream would come out in hexadecimal.
  return out << std::hex << "{start 0x" << region.start << ", size 0x" << region.size << ", type "
             << region.type << ", attributes 0x" << region.attributes << "}" << std::dec;
}

Bytes hex(std::string_view digits) {
  Bytes bytes;
  // The inner `i++` steps over a pair's second digit. For "00 ff", index 0 takes "00", index 2 is
  // a skipped space, and index 3 takes "ff". A pair must not be split by a space.
  for (size_t i = 0; i < digits.size(); i++)
    if (digits[i] != ' ')
      bytes.push_back(std::stoi(std::string(digits.substr(i++, 2)), nullptr, 16));
  return bytes;
}

Bytes bytes_at(const void* start, size_t size) {
  const auto* first = static_cast<const uint8_t*>(start);
  return {first, first + size};
}

// The same seed gives the same bytes on every run, and a longer pattern begins with the shorter
// one. The shift keeps the top 6 bits, so values run from 0 to 63; seed 0 begins with 0 and 52.
Bytes make_pattern(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (uint8_t& byte : bytes) {
    seed = seed * 1'103'515'245 + 12'345;
    byte = seed >> 26;
  }
  return bytes;
}

// The left side is taken by value, so a chain of additions can build on the temporary.
Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// Ends in a bare newline because `output_string` drops carriage returns from `console`.
std::string message(const std::string& text) { return "EFI stub: " + text + "\n"; }
