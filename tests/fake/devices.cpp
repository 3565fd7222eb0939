#include "tests/fake/devices.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace {

const Bytes END_NODE = {0x7f, 0xff, 4, 0};

Bytes make_volume_node(uint8_t number) { return {0x01, 0x01, 6, 0, 0, number}; }

EFI_STATUS change_attributes(uint64_t base, uint64_t length, uint64_t set, uint64_t clear) {
  if (length == 0 || (base | length) % 4096 != 0) return EFI_INVALID_PARAMETER;
  for (uint64_t address = base; address < base + length; address += 4096) {
    uint64_t& attributes = fake().pages.at(address).attributes;
    attributes = (attributes | set) & ~clear;
  }
  if (((set | clear) & EFI_MEMORY_RO) != 0)
    mprotect(to_pointer(base), length, set != 0 ? PROT_READ : PROT_READ | PROT_WRITE);
  return EFI_SUCCESS;
}

template <typename Fake>
void connect_measurer(Fake& device) {
  device.GetEventLog = [](auto* self, uint32_t format, EFI_PHYSICAL_ADDRESS* location,
                          EFI_PHYSICAL_ADDRESS* last_entry, BOOLEAN* truncated) -> EFI_STATUS {
    ENTER_FALLIBLE_CALL("GetEventLog");
    const auto& logs = static_cast<Fake*>(self)->logs;
    if (!logs.contains(format)) return EFI_INVALID_PARAMETER;
    const FakeMeasurer::Log& log = logs.at(format);
    *location = log.bytes.empty() ? 0 : to_address(log.bytes.data());
    *last_entry = log.last_entry ? *location + *log.last_entry : 0;
    *truncated = 0xff;
    return EFI_SUCCESS;
  };
  device.HashLogExtendEvent = [](auto* self, uint64_t flags, EFI_PHYSICAL_ADDRESS data,
                                 uint64_t size, EFI_TCG2_EVENT* event) -> EFI_STATUS {
    ENTER_FALLIBLE_CALL("HashLogExtendEvent");
    EXPECT_EQ(flags, 0U);
    static_cast<Fake*>(self)->measurements.push_back(
        {bytes_at(to_pointer(data), size), bytes_at(event, event->Size)});
    return EFI_SUCCESS;
  };
}

// An open file, or with no `file` the root of a volume.
struct OpenFakeFile : EFI_FILE_PROTOCOL {
  FakeVolume* volume;
  const FakeFile* file;
  size_t position;
};

EFI_FILE_PROTOCOL* open_fake_file(FakeVolume* volume, const FakeFile* file);

EFI_STATUS open_by_name(EFI_FILE_PROTOCOL* root, EFI_FILE_PROTOCOL** opened, const CHAR16* name,
                        uint64_t mode, uint64_t attributes) {
  ENTER_FALLIBLE_CALL("Open");
  EXPECT_TRUE(mode == 1 && attributes == 0);
  FakeVolume* volume = static_cast<OpenFakeFile*>(root)->volume;
  volume->asked_for.emplace_back(name);
  const auto found = volume->files.find(name[0] == u'\\' ? name + 1 : name);
  if (found == volume->files.end()) return EFI_NOT_FOUND;
  *opened = open_fake_file(volume, &found->second);
  return EFI_SUCCESS;
}

EFI_STATUS close_file(EFI_FILE_PROTOCOL* self) {
  delete static_cast<OpenFakeFile*>(self);
  fake().open_files--;
  return EFI_SUCCESS;
}

EFI_STATUS read_file(EFI_FILE_PROTOCOL* self, UINTN* size, void* buffer) {
  const UINTN asked = std::exchange(*size, 0xdead'0000);  // a failure leaves any size behind
  ENTER_FALLIBLE_CALL("Read");
  auto& open = *static_cast<OpenFakeFile*>(self);
  *size = std::min<UINTN>({asked, open.file->contents.size() - open.position, 40'000});
  std::copy_n(open.file->contents.data() + open.position, *size, static_cast<uint8_t*>(buffer));
  open.position += *size;
  return EFI_SUCCESS;
}

EFI_STATUS get_file_info(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN* size, void* buffer) {
  ENTER_FALLIBLE_CALL("GetInfo");
  EXPECT_EQ(*type, EFI_FILE_INFO_ID);
  const FakeFile& file = *static_cast<OpenFakeFile*>(self)->file;
  const uint64_t file_size = file.claimed_size.value_or(file.contents.size());
  memset(buffer, FakeFirmware::POISON, *size);
  memcpy(static_cast<uint8_t*>(buffer) + 8, &file_size, sizeof(file_size));
  memcpy(static_cast<uint8_t*>(buffer) + 72, &file.attributes, sizeof(file.attributes));
  return EFI_SUCCESS;
}

EFI_FILE_PROTOCOL* open_fake_file(FakeVolume* volume, const FakeFile* file) {
  fake().open_files++;
  return new OpenFakeFile{
      {.Open = open_by_name, .Close = close_file, .Read = read_file, .GetInfo = get_file_info},
      volume,
      file,
      0};
}

uint16_t& get_config_word(EFI_PCI_IO_PROTOCOL* self, uint32_t width, uint32_t offset, UINTN count) {
  EXPECT_TRUE(width == 1 && count == 1 && offset % 2 == 0);
  return static_cast<FakePciDevice*>(self)->config.at(offset / 2);
}

}  // namespace

Bytes le16(uint16_t value) { return bytes_at(&value, sizeof(value)); }
Bytes le32(uint32_t value) { return bytes_at(&value, sizeof(value)); }
Bytes le64(uint64_t value) { return bytes_at(&value, sizeof(value)); }
Bytes ascii(std::string_view text) { return bytes_at(text.data(), text.size()); }

FakeRng::FakeRng() {
  GetRNG = [](EFI_RNG_PROTOCOL* /*self*/, const EFI_GUID* algorithm, UINTN size, uint8_t* out) {
    memset(out, algorithm != nullptr ? 0x11 : 0x22, size);
    ENTER_FALLIBLE_CALL("GetRNG");
    const bool is_known = algorithm == nullptr || *algorithm == EFI_RNG_ALGORITHM_RAW;
    return is_known ? EFI_SUCCESS : EFI_UNSUPPORTED;
  };
}

FakeMemoryAttributes::FakeMemoryAttributes() {
  GetMemoryAttributes = [](auto* /*self*/, uint64_t base, uint64_t length,
                           uint64_t* attributes) -> EFI_STATUS {
    ENTER_FALLIBLE_CALL("GetMemoryAttributes");
    *attributes = fake().pages.at(base).attributes;
    return change_attributes(base, length, 0, 0);
  };
  SetMemoryAttributes = [](auto* /*self*/, uint64_t base, uint64_t length,
                           uint64_t attributes) -> EFI_STATUS {
    ENTER_FALLIBLE_CALL("SetMemoryAttributes");
    return change_attributes(base, length, attributes, 0);
  };
  ClearMemoryAttributes = [](auto* /*self*/, uint64_t base, uint64_t length,
                             uint64_t attributes) -> EFI_STATUS {
    ENTER_FALLIBLE_CALL("ClearMemoryAttributes");
    return change_attributes(base, length, 0, attributes);
  };
}

FakeSmbios::FakeSmbios(uint32_t processor_id, uint8_t version_number, const Strings& strings) {
  processor_record =
      hex("04 1a 0004 00 03 00 00") + le64(processor_id) + Bytes{version_number} + Bytes(9, 0xee);
  for (const std::string& text : strings)
    processor_record = processor_record + ascii(text) + Bytes{0};
  processor_record.resize(processor_record.size() + (strings.empty() ? 2 : 1));
  GetNext = [](EFI_SMBIOS_PROTOCOL* self, uint16_t* cursor, EFI_SMBIOS_TYPE* type,
               EFI_SMBIOS_TABLE_HEADER** record, EFI_HANDLE* /*producer*/) {
    ENTER_FALLIBLE_CALL("GetNext");
    if (*cursor != 0xfffe || *type != 4) return EFI_NOT_FOUND;
    *record = reinterpret_cast<EFI_SMBIOS_TABLE_HEADER*>(
        static_cast<FakeSmbios*>(self)->processor_record.data());
    return EFI_SUCCESS;
  };
}

FakeTcg2::FakeTcg2() { connect_measurer(*this); }

FakeCc::FakeCc() {
  connect_measurer(*this);
  MapPcrToMrIndex = [](EFI_CC_MEASUREMENT_PROTOCOL* /*self*/, uint32_t pcr, uint32_t* index) {
    ENTER_FALLIBLE_CALL("MapPcrToMrIndex");
    *index = pcr == 9 ? 3 : 0;
    return EFI_SUCCESS;
  };
}

Bytes make_spec_id_entry() {
  const Bytes data = ascii("Spec ID Event03") + hex("00 00000000 00 02 00 02") + le32(2) +
                     le16(0x04) + le16(20) + le16(0x0b) + le16(32) + Bytes{0};
  return le32(0) + le32(3) + Bytes(20) + le32(data.size()) + data;
}

Bytes make_agile_entry(uint32_t type, const Bytes& data, const std::vector<uint16_t>& algorithms) {
  Bytes entry = le32(9) + le32(type) + le32(algorithms.size());
  for (const uint16_t id : algorithms) entry = entry + le16(id) + Bytes(id == 0x04 ? 20 : 32, 0xd1);
  return entry + le32(data.size()) + data;
}

FakeInitrdProvider::FakeInitrdProvider(Bytes initrd)
    : FakeDevice(hex("04 03 1400 27e46855 fc68 3d4f ac74ca555231cc68")),
      contents(std::move(initrd)) {
  LoadFile = [](EFI_LOAD_FILE2_PROTOCOL* self, const EFI_DEVICE_PATH_PROTOCOL* path,
                BOOLEAN boot_policy, UINTN* size, void* buffer) {
    ENTER_FALLIBLE_CALL("LoadFile");
    EXPECT_TRUE(bytes_at(path, 4) == END_NODE && boot_policy == 0);
    const auto& provider = *static_cast<FakeInitrdProvider*>(self);
    if (buffer == nullptr) {
      *size = provider.probe_size.value_or(provider.contents.size());
      return provider.probe_status;
    }
    EXPECT_GE(*size, provider.contents.size());
    std::ranges::copy(provider.contents, static_cast<uint8_t*>(buffer));
    *size = provider.size_after_load.value_or(provider.contents.size());
    return provider.load_status;
  };
}

FakeVolume::FakeVolume(uint8_t number, std::map<std::u16string, FakeFile> contents)
    : FakeDevice(make_volume_node(number)), files(std::move(contents)) {
  if (number == 0) fake().loaded_image.DeviceHandle = &handle;
  OpenVolume = [](EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* self, EFI_FILE_PROTOCOL** root) {
    ENTER_FALLIBLE_CALL("OpenVolume");
    *root = open_fake_file(static_cast<FakeVolume*>(self), nullptr);
    return EFI_SUCCESS;
  };
}

FakePathParser::FakePathParser() {
  static FakePathParser* parser;  // this protocol's functions are not given their instance
  parser = this;
  ConvertTextToDevicePath = [](const CHAR16* name) -> EFI_DEVICE_PATH_PROTOCOL* {
    if (fake().enter("ConvertTextToDevicePath") != EFI_SUCCESS) return nullptr;
    std::u16string text = name;
    Bytes path;
    if (text.starts_with(u"Vol(") && text.size() >= 6) {
      path = make_volume_node(text[4] - u'0');
      text.erase(0, 7);
    }
    if (parser->node_behind_volume) {
      path = path + *parser->node_behind_volume;
    } else if (!text.empty()) {
      const size_t text_bytes = 2 * (text.size() + 1);
      path = path + Bytes{4, 4} + le16(4 + text_bytes) + bytes_at(text.c_str(), text_bytes);
    }
    return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(fake().allocate_pool(path + END_NODE));
  };
}

ModeInfo make_mode(uint32_t width, uint32_t height, int32_t format, EFI_PIXEL_BITMASK masks) {
  return {0, width, height, static_cast<EFI_GRAPHICS_PIXEL_FORMAT>(format), masks, width};
}

FakeGop::FakeGop(std::vector<ModeInfo> all_modes, uint32_t current) : modes(std::move(all_modes)) {
  state = {static_cast<uint32_t>(modes.size()), current, &modes[current], sizeof(ModeInfo),
           0x8000'0000};
  Mode = &state;
  QueryMode = [](EFI_GRAPHICS_OUTPUT_PROTOCOL* self, uint32_t mode, UINTN* size, ModeInfo** info) {
    ENTER_FALLIBLE_CALL("QueryMode");
    *size = sizeof(ModeInfo);
    *info = static_cast<ModeInfo*>(
        fake().allocate_pool(bytes_at(&static_cast<FakeGop*>(self)->modes.at(mode), *size)));
    return EFI_SUCCESS;
  };
  SetMode = [](EFI_GRAPHICS_OUTPUT_PROTOCOL* self, uint32_t mode) {
    ENTER_FALLIBLE_CALL("SetMode");
    self->Mode->Mode = mode;
    self->Mode->Info = &static_cast<FakeGop*>(self)->modes.at(mode);
    return EFI_SUCCESS;
  };
}

FakePciDevice::FakePciDevice(UINTN on_bus, uint16_t device_class, uint16_t initial_command)
    : bus(on_bus) {
  config[2] = initial_command;
  config[5] = device_class;
  Pci.Read = [](auto* self, auto width, uint32_t offset, UINTN count, void* word) -> EFI_STATUS {
    ENTER_FALLIBLE_CALL("Pci.Read");
    *static_cast<uint16_t*>(word) = get_config_word(self, width, offset, count);
    return EFI_SUCCESS;
  };
  Pci.Write = [](auto* self, auto width, uint32_t offset, UINTN count, void* word) -> EFI_STATUS {
    ENTER_FALLIBLE_CALL("Pci.Write");
    get_config_word(self, width, offset, count) = *static_cast<uint16_t*>(word);
    return EFI_SUCCESS;
  };
  GetLocation = [](EFI_PCI_IO_PROTOCOL* self, UINTN* segment, UINTN* bus_number, UINTN* device,
                   UINTN* function) {
    ENTER_FALLIBLE_CALL("GetLocation");
    *segment = *device = *function = 1;
    *bus_number = static_cast<FakePciDevice*>(self)->bus;
    return EFI_SUCCESS;
  };
}
