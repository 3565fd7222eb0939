// The protocols that a machine may have. Each installs itself in the FakeFirmware that exists.
#pragma once

#include <array>

#include "firmware/uefi/cc_measurement.h"
#include "firmware/uefi/file_system.h"
#include "firmware/uefi/graphics_output.h"
#include "firmware/uefi/load_file2.h"
#include "firmware/uefi/memory_attribute.h"
#include "firmware/uefi/pci_io.h"
#include "firmware/uefi/rng.h"
#include "firmware/uefi/smbios.h"
#include "firmware/uefi/tcg2.h"
#include "tests/fake/firmware.h"

Bytes le16(uint16_t value);
Bytes le32(uint32_t value);
Bytes le64(uint64_t value);
Bytes ascii(std::string_view text);

template <typename Protocol>
struct FakeDevice : Protocol {
  explicit FakeDevice(Bytes device_path = {})
      : Protocol{}, handle(fake().add_handle(std::move(device_path))) {
    handle.install<Protocol>(this);
  }
  FakeDevice(const FakeDevice&) = delete;

  FakeHandle& handle;
};

// Gives bytes of 0x11 for the raw algorithm and 0x22 for its default, even when it then fails.
struct FakeRng : FakeDevice<EFI_RNG_PROTOCOL> {
  FakeRng();
};

struct FakeMemoryAttributes : FakeDevice<EFI_MEMORY_ATTRIBUTE_PROTOCOL> {
  FakeMemoryAttributes();
};

struct FakeSmbios : FakeDevice<EFI_SMBIOS_PROTOCOL> {
  FakeSmbios(uint32_t processor_id, uint8_t version_number, const Strings& strings);
  Bytes processor_record;
};

// Measurements

struct FakeMeasurer {
  struct Measurement {
    Bytes data;
    Bytes record;
  };
  struct Log {
    Bytes bytes;
    std::optional<size_t> last_entry;
  };
  std::vector<Measurement> measurements;
  std::map<uint32_t, Log> logs;  // by format; one without bytes is at address 0
};

struct FakeTcg2 : FakeDevice<EFI_TCG2_PROTOCOL>, FakeMeasurer {
  FakeTcg2();
};

// Maps PCR 9 to register 3.
struct FakeCc : FakeDevice<EFI_CC_MEASUREMENT_PROTOCOL>, FakeMeasurer {
  FakeCc();
};

// A crypto-agile log's first entry, which announces SHA-1 and SHA-256, and one of its others.
Bytes make_spec_id_entry();
Bytes make_agile_entry(uint32_t type, const Bytes& data,
                       const std::vector<uint16_t>& algorithms = {0x04, 0x0b});

// Initrds and files

struct FakeInitrdProvider : FakeDevice<EFI_LOAD_FILE2_PROTOCOL> {
  explicit FakeInitrdProvider(Bytes initrd);
  Bytes contents;
  std::optional<uint64_t> probe_size;
  std::optional<uint64_t> size_after_load;
  EFI_STATUS probe_status = EFI_BUFFER_TOO_SMALL;
  EFI_STATUS load_status = EFI_SUCCESS;
};

struct FakeFile {
  Bytes contents;
  std::optional<uint64_t> claimed_size;
  uint64_t attributes = 0x21;  // archive, read-only
};

// Volume 0 is the one that the image came from. A read gives at most 40,000 bytes.
struct FakeVolume : FakeDevice<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL> {
  FakeVolume(uint8_t number, std::map<std::u16string, FakeFile> contents);
  std::map<std::u16string, FakeFile> files;
  std::vector<std::u16string> asked_for;
};

// Knows "Vol(N)" and "Vol(N)/path"; takes any other text as a bare file path.
struct FakePathParser : FakeDevice<EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL> {
  FakePathParser();
  std::optional<Bytes> node_behind_volume;  // in place of the file path's
};

// Graphics and PCI

using ModeInfo = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;
ModeInfo make_mode(uint32_t width, uint32_t height, int32_t format, EFI_PIXEL_BITMASK masks = {});

struct FakeGop : FakeDevice<EFI_GRAPHICS_OUTPUT_PROTOCOL> {
  explicit FakeGop(std::vector<ModeInfo> all_modes, uint32_t current = 0);
  std::vector<ModeInfo> modes;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE state = {};
};

struct FakePciDevice : FakeDevice<EFI_PCI_IO_PROTOCOL> {
  FakePciDevice(UINTN on_bus, uint16_t device_class, uint16_t initial_command = 0x0107);
  uint16_t command() const { return config[2]; }
  UINTN bus;
  std::array<uint16_t, 32> config = {};
};
