#include "features/files.h"

#include <string.h>

#include <algorithm>
#include <span>

#include "boot/options.h"
#include "firmware/bytes.h"
#include "firmware/console.h"
#include "firmware/pages.h"
#include "firmware/pool.h"
#include "firmware/uefi/file_system.h"

namespace {

using Units = std::span<const CHAR16>;

constexpr size_t NAME_UNITS = sizeof(EFI_FILE_INFO::FileName) / sizeof(CHAR16);

// Owns an open file or volume.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (file_ != nullptr) file_->Close(file_);
  }

  void adopt(EFI_FILE_PROTOCOL* file) { file_ = file; }
  EFI_FILE_PROTOCOL* get() const { return file_; }
  EFI_FILE_PROTOCOL* operator->() const { return file_; }

 private:
  EFI_FILE_PROTOCOL* file_ = nullptr;
};

struct LoadedFiles {
  uint64_t soft_limit;
  uint64_t hard_limit;
  PageBlock block;
  uint64_t total;
};

// Finding the names

// The place to correct the load options of a firmware that garbles them. None needs it so far.
void adjust_load_options_hook(const CHAR16** /*options*/, uint32_t* /*bytes*/) {}

Units get_load_options(const EFI_LOADED_IMAGE_PROTOCOL& loaded_image) {
  const CHAR16* options = loaded_image.LoadOptions;
  uint32_t bytes = loaded_image.LoadOptionsSize;
  adjust_load_options_hook(&options, &bytes);
  if (options != nullptr && bytes >= sizeof(CHAR16)) return {options, bytes / sizeof(CHAR16)};
  return {u"" BUILT_IN_COMMAND_LINE, sizeof(BUILT_IN_COMMAND_LINE) - 1};
}

// Moves behind the next occurrence of the word that has anything behind it.
bool skip_past_word(Units& rest, Units word) {
  for (; rest.size() > word.size(); rest = rest.subspan(1)) {
    if (memcmp(rest.data(), word.data(), word.size_bytes()) == 0) {
      rest = rest.subspan(word.size());
      return true;
    }
  }
  return false;
}

void take_file_name(Units& rest, EFI_FILE_INFO& info) {
  fill_bytes(&info, 0, sizeof(info));
  while (!rest.empty() && (rest[0] == u'/' || rest[0] == u'\\')) rest = rest.subspan(1);
  for (size_t length = 0; length < NAME_UNITS - 1 && !rest.empty(); length++) {
    const CHAR16 unit = rest[0];
    rest = rest.subspan(1);
    if (unit == u'\0' || unit == u'\n' || unit == u' ') break;
    info.FileName[length] = unit;
  }
}

// Choosing the volume

EFI_STATUS open_root(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system, OpenFile& volume) {
  EFI_FILE_PROTOCOL* root = nullptr;
  if (EFI_STATUS status = file_system->OpenVolume(file_system, &root); status != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Failed to open volume\n");
    return status;
  }
  volume.adopt(root);
  return EFI_SUCCESS;
}

// The text must end within both the node and FileName: cut short, it would name another file.
EFI_STATUS copy_file_path(const EFI_DEVICE_PATH_PROTOCOL* node, EFI_FILE_INFO& info) {
  if (node->Type != MEDIA_DEVICE_PATH || node->SubType != MEDIA_FILEPATH_DP) {
    log_message(LEVEL_WARNING "WARNING: Unexpected device path node type: (%x, %x)\n", node->Type,
                node->SubType);
    return EFI_LOAD_ERROR;
  }
  if (node->Length < sizeof(*node)) return EFI_LOAD_ERROR;
  const size_t units = std::min((node->Length - sizeof(*node)) / sizeof(CHAR16), NAME_UNITS);
  move_bytes(info.FileName, node + 1, units * sizeof(CHAR16));
  for (const CHAR16 unit : Units(info.FileName, units))
    if (unit == u'\0') return EFI_SUCCESS;
  return EFI_LOAD_ERROR;
}

// Takes FileName as the text of a device path, and replaces it with the path on that device.
// EFI_UNSUPPORTED or EFI_NOT_FOUND when it can't be read as one.
EFI_STATUS open_volume_from_path_text(OpenFile& volume, EFI_FILE_INFO& info) {
  if (cached_device_path_from_text == nullptr &&
      locate_protocol(&cached_device_path_from_text) != EFI_SUCCESS)
    return EFI_UNSUPPORTED;

  const Pool<EFI_DEVICE_PATH_PROTOCOL> path(
      cached_device_path_from_text->ConvertTextToDevicePath(info.FileName));
  const EFI_DEVICE_PATH_PROTOCOL* node = path.get();
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = nullptr;
  if (node == nullptr || locate_protocol_on_path(&node, &file_system) != EFI_SUCCESS)
    return EFI_NOT_FOUND;
  if (EFI_STATUS status = copy_file_path(node, info); status != EFI_SUCCESS) return status;
  return open_root(file_system, volume);
}

EFI_STATUS open_volume(EFI_HANDLE own_device, OpenFile& volume, EFI_FILE_INFO& info) {
  if (EFI_STATUS status = open_volume_from_path_text(volume, info);
      status != EFI_UNSUPPORTED && status != EFI_NOT_FOUND)
    return status;

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = nullptr;
  if (EFI_STATUS status = get_protocol(own_device, &file_system); status != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Failed to handle fs_proto\n");
    return status;
  }
  return open_root(file_system, volume);
}

// Loading one file

// Replaces `info`, which holds the name, with the file's own information.
EFI_STATUS open_file(const OpenFile& volume, OpenFile& file, EFI_FILE_INFO& info) {
  for (CHAR16& unit : info.FileName)
    if (unit == u'/') unit = u'\\';
  EFI_FILE_PROTOCOL* opened = nullptr;
  if (EFI_STATUS status = volume->Open(volume.get(), &opened, info.FileName, EFI_FILE_MODE_READ, 0);
      status != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Failed to open file: %ls\n", as_ls_argument(info.FileName));
    return status;
  }
  file.adopt(opened);

  UINTN size = sizeof(info);
  const EFI_STATUS status = file->GetInfo(file.get(), &EFI_FILE_INFO_ID, &size, &info);
  if (status != EFI_SUCCESS) log_message(LEVEL_ERROR "ERROR: Failed to get file info\n");
  return status;
}

EFI_STATUS make_room(LoadedFiles& files, uint64_t more) {
  if (more > LARGEST_BLOCK_SIZE - files.total) return EFI_OUT_OF_RESOURCES;
  const uint64_t size = files.total + more;
  if (size <= files.block.capacity()) return EFI_SUCCESS;

  PageBlock larger;
  EFI_STATUS status = EFI_OUT_OF_RESOURCES;
  if (files.soft_limit < files.hard_limit) status = larger.allocate(size, files.soft_limit);
  if (status == EFI_OUT_OF_RESOURCES) status = larger.allocate(size, files.hard_limit);
  if (status != EFI_SUCCESS) return status;
  if (files.total != 0)
    move_bytes(to_pointer(larger.address()), to_pointer(files.block.address()), files.total);
  files.block.swap(larger);
  return EFI_SUCCESS;
}

EFI_STATUS read_whole_file(const OpenFile& file, uint64_t destination, uint64_t size) {
  while (size != 0) {
    UINTN length = size;
    if (EFI_STATUS status = file->Read(file.get(), &length, to_pointer(destination));
        status != EFI_SUCCESS)
      return status;
    if (length == 0 || length > size) return EFI_LOAD_ERROR;  // not the size that it claimed
    destination += length;
    size -= length;
  }
  return EFI_SUCCESS;
}

EFI_STATUS append_file(LoadedFiles& files, EFI_HANDLE own_device, EFI_FILE_INFO& info) {
  OpenFile volume;
  if (EFI_STATUS status = open_volume(own_device, volume, info); status != EFI_SUCCESS)
    return status;
  OpenFile file;
  if (EFI_STATUS status = open_file(volume, file, info); status != EFI_SUCCESS) return status;
  // Some firmware gives a directory the size 0, and it would pass for an empty file.
  if ((info.Attribute & EFI_FILE_DIRECTORY) != 0) {
    log_message(LEVEL_ERROR "ERROR: Failed to read file\n");
    return EFI_LOAD_ERROR;
  }

  if (EFI_STATUS status = make_room(files, info.FileSize); status != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Failed to allocate memory for files\n");
    return status;
  }
  if (EFI_STATUS status = read_whole_file(file, files.block.address() + files.total, info.FileSize);
      status != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Failed to read file\n");
    return status;
  }
  files.total += info.FileSize;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS load_files_named_by_option(const EFI_LOADED_IMAGE_PROTOCOL* loaded_image,
                                      const CHAR16* option_name, int32_t option_name_bytes,
                                      uint64_t soft_limit, uint64_t hard_limit, uint64_t* base_out,
                                      uint64_t* size_out) {
  if (base_out == nullptr || size_out == nullptr) return EFI_INVALID_PARAMETER;

  const Units word(option_name, option_name_bytes / sizeof(CHAR16));
  LoadedFiles files = {.soft_limit = soft_limit, .hard_limit = hard_limit};
  for (Units rest = get_load_options(*loaded_image); skip_past_word(rest, word);) {
    EFI_FILE_INFO info;
    take_file_name(rest, info);
    if (info.FileName[0] == u'\0') continue;
    if (EFI_STATUS status = append_file(files, loaded_image->DeviceHandle, info);
        status != EFI_SUCCESS)
      return status;
  }
  *base_out = files.block.release();
  *size_out = files.total;
  return files.total != 0 ? EFI_SUCCESS : EFI_NOT_READY;
}
