// A firmware for host tests, strict where real firmware is unforgiving. Making one starts a new
// boot; when it goes away, it fails the test over anything left open or allocated.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "boot/options.h"
#include "firmware/system.h"
#include "firmware/uefi/loaded_image.h"

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

constexpr EFI_STATUS EFI_DEVICE_ERROR = 0x8000'0000'0000'0007;
constexpr EFI_STATUS EFI_WARN_STALE_DATA = 5;
constexpr uint32_t EfiRuntimeServicesData = 6;
constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;

// "00 ff 1a" as bytes.
Bytes hex(std::string_view digits);
Bytes bytes_at(const void* start, size_t size);
Bytes make_pattern(size_t size, uint32_t seed);
Bytes operator+(Bytes left, const Bytes& right);

// How the console shows one levelled message.
std::string message(const std::string& text);

struct Region {
  uint64_t start;
  uint64_t size;
  uint32_t type = EfiConventionalMemory;
  uint64_t attributes = 0;

  bool operator==(const Region&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Region& region);
};
using Regions = std::vector<Region>;

struct FakeHandle {
  Bytes device_path;  // without the end node
  std::vector<std::pair<EFI_GUID, void*>> protocols;

  template <typename Protocol>
  void install(Protocol* protocol) {
    protocols.emplace_back(Protocol::GUID, protocol);
  }
};

struct FakeFirmware {
  static constexpr uint64_t DESCRIPTOR_STRIDE = 56;
  static constexpr uint8_t POISON = 0xa5;
  static constexpr int EVERY_CALL = 0;

  FakeFirmware();
  FakeFirmware(const FakeFirmware&) = delete;
  ~FakeFirmware();

  // The machine. Pages from 0x7fff0000 up can be allocated, but not touched.
  Regions regions = {{0x4000'0000, 64 * MiB}};
  uint64_t fresh_page_attributes = 0;
  EFI_LOADED_IMAGE_PROTOCOL loaded_image = {};
  std::list<FakeHandle> handles;
  std::optional<CHAR16> key;  // what the user presses, if anything
  struct Variable {
    EFI_GUID vendor;
    Bytes data;
    uint32_t attributes = 0;
  };
  std::map<std::u16string, Variable> variables;

  EFI_HANDLE image_handle() { return &handles.front(); }
  FakeHandle& add_handle(Bytes device_path = {});
  void set_table(const EFI_GUID& guid, void* table);
  // Both leave the options in a block of exactly their size, so that ASan sees any overrun.
  void set_load_options(std::u16string_view text);
  void set_load_options(const Bytes& raw);

  // Misbehaviour. Calls are counted from 1, by name or over all the fallible ones.
  void fail(const std::string& name, EFI_STATUS status = EFI_DEVICE_ERROR, int nth = EVERY_CALL);
  void fail_call(size_t number, EFI_STATUS status) { numbered_failure = {number, status}; }
  std::function<void(const std::string& name)> before_call;

  // What has happened
  Strings calls;        // the fallible ones
  std::string console;  // without carriage returns, in ASCII
  std::vector<std::u16string> console_chunks;
  struct PoolBlock {
    uint32_t type;
    uint64_t size;
  };
  std::map<void*, PoolBlock> pools;
  std::map<void*, Bytes> freed_pools;  // with what they held last
  struct Page {
    uint32_t type;
    uint64_t attributes;
  };
  std::map<uint64_t, Page> pages;
  uint64_t peak_page_bytes = 0;
  std::vector<EFI_HANDLE> disconnected;
  int open_files = 0;
  int open_events = 0;
  uint64_t timer_ticks = 0;
  uint64_t stalled_microseconds = 0;
  uint64_t map_key = 1;
  bool has_exited = false;
  std::optional<Regions> virtual_map;  // each region's start is its virtual address

  int count(const std::string& name) const;
  Regions memory_map() const;
  // The whole pool block that is published under the GUID, or nothing.
  Bytes published(const EFI_GUID& guid, uint32_t expected_type) const;
  size_t count_unpublished_pools() const;

  // What a test expects to be left. Asking for the blocks makes them the test's concern.
  size_t expected_unpublished_pools = 0;
  Regions page_blocks();

  // For the fake services and devices. A fallible call begins with `enter`, and returns its result
  // unless that is EFI_SUCCESS.
  EFI_STATUS enter(const std::string& name);
  void* allocate_pool(const Bytes& contents, uint32_t type = EfiLoaderData);

  EFI_SYSTEM_TABLE table = {};
  EFI_BOOT_SERVICES boot = {};
  EFI_RUNTIME_SERVICES runtime = {};
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL input = {};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL output = {};
  std::vector<EFI_CONFIGURATION_TABLE> tables;

 private:
  struct Failure {
    std::string name;
    EFI_STATUS status;
    int nth;
  };
  std::vector<Failure> failures;
  std::pair<size_t, EFI_STATUS> numbered_failure;
  std::unique_ptr<uint8_t[]> load_options;
  bool are_pages_checked = false;
};

// The one that exists, for callbacks.
FakeFirmware& fake();

#define ENTER_FALLIBLE_CALL(name) \
  if (EFI_STATUS injected = fake().enter(name); injected != EFI_SUCCESS) return injected
