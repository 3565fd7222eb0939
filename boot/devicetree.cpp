#include "boot/devicetree.h"

#include <libfdt.h>
#include <string.h>

#include "boot/options.h"
#include "features/random.h"
#include "features/secure_boot.h"
#include "firmware/console.h"
#include "firmware/system.h"

// The functions that return an int give libfdt's results: negative for an error.
namespace {

constexpr int ROOT_NODE = 0;

constexpr char MMAP_START[] = "vemox,uefi-mmap-start";
constexpr char MMAP_SIZE[] = "vemox,uefi-mmap-size";
constexpr char MMAP_DESC_SIZE[] = "vemox,uefi-mmap-desc-size";
constexpr char MMAP_DESC_VER[] = "vemox,uefi-mmap-desc-ver";

int create_empty_tree(void* tree) {
  if (int error = fdt_create_empty_tree(tree, DEVICETREE_BUFFER_SIZE); error < 0) return error;
  fdt_setprop_u32(tree, ROOT_NODE, "#address-cells", 2);
  fdt_setprop_u32(tree, ROOT_NODE, "#size-cells", 2);
  return 0;
}

int add_mmap_placeholders(void* tree, int chosen) {
  int error = fdt_setprop_u64(tree, chosen, MMAP_START, UINT64_MAX);
  if (error == 0) error = fdt_setprop_u32(tree, chosen, MMAP_SIZE, UINT32_MAX);
  if (error == 0) error = fdt_setprop_u32(tree, chosen, MMAP_DESC_SIZE, UINT32_MAX);
  if (error == 0) error = fdt_setprop_u32(tree, chosen, MMAP_DESC_VER, UINT32_MAX);
  return error;
}

int add_command_line(void* tree, int chosen, const char* command_line) {
  if (command_line == nullptr || *command_line == '\0') return 0;
  return fdt_setprop(tree, chosen, "bootargs", command_line,
                     static_cast<int>(strlen(command_line) + 1));
}

int add_kaslr_seed(void* tree, int chosen) {
  uint8_t seed[8];
  if (boot_options.nokaslr || efi_get_random_bytes(sizeof(seed), seed) != EFI_SUCCESS) return 0;
  return fdt_setprop(tree, chosen, "kaslr-seed", seed, sizeof(seed));
}

int fill_chosen(void* tree, const char* command_line) {
  int chosen = fdt_subnode_offset(tree, ROOT_NODE, "chosen");
  if (chosen < 0) chosen = fdt_add_subnode(tree, ROOT_NODE, "chosen");
  if (chosen < 0) return chosen;

  int error = add_command_line(tree, chosen, command_line);
  if (error == 0)
    error = fdt_setprop_u64(tree, chosen, "vemox,uefi-system-table", to_address(system_table));
  if (error == 0) error = add_mmap_placeholders(tree, chosen);
  if (error == 0) error = add_kaslr_seed(tree, chosen);
  if (error == 0)
    error = fdt_setprop_u32(tree, chosen, "secure-boot-mode",
                            static_cast<uint32_t>(query_secure_boot_state()));
  return error;
}

int build_tree(const void* firmware_tree, void* tree, const char* command_line) {
  if (int error = firmware_tree != nullptr
                      ? fdt_open_into(firmware_tree, tree, DEVICETREE_BUFFER_SIZE)
                      : create_empty_tree(tree);
      error < 0)
    return error;
  // The UEFI memory map is the kernel's one account of what is reserved.
  for (int count = fdt_num_mem_rsv(tree); count > 0; count--) fdt_del_mem_rsv(tree, count - 1);
  if (int error = fill_chosen(tree, command_line); error < 0) return error;
  fdt_pack(tree);
  return 0;
}

}  // namespace

const void* find_firmware_devicetree() {
  const void* tree = find_config_table(EFI_DTB_TABLE_GUID);
  if (tree == nullptr || fdt_check_header(tree) == 0) return tree;
  log_message(LEVEL_ERROR "ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n");
  return nullptr;
}

EFI_STATUS build_boot_devicetree(const void* firmware_tree, void* buffer,
                                 const char* command_line) {
  if (firmware_tree != nullptr && fdt_check_header(firmware_tree) != 0) {
    log_message(LEVEL_ERROR "ERROR: Device Tree header not valid!\n");
    return EFI_LOAD_ERROR;
  }
  const int error = build_tree(firmware_tree, buffer, command_line);
  if (error == 0) return EFI_SUCCESS;
  return error == -FDT_ERR_NOSPACE ? EFI_BUFFER_TOO_SMALL : EFI_LOAD_ERROR;
}

EFI_STATUS refresh_chosen_mmap_properties(void* devicetree, const MemoryMapSnapshot* snapshot) {
  const int chosen = fdt_path_offset(devicetree, "/chosen");
  const auto write_u32 = [&](const char* name, uint64_t value) {
    return fdt_setprop_inplace_u32(devicetree, chosen, name, static_cast<uint32_t>(value)) == 0;
  };
  const bool is_written = chosen >= 0 &&
                          fdt_setprop_inplace_u64(devicetree, chosen, MMAP_START,
                                                  to_address(snapshot->descriptors)) == 0 &&
                          write_u32(MMAP_SIZE, snapshot->filled_bytes) &&
                          write_u32(MMAP_DESC_SIZE, snapshot->descriptor_size) &&
                          write_u32(MMAP_DESC_VER, snapshot->descriptor_version);
  return is_written ? EFI_SUCCESS : EFI_LOAD_ERROR;
}
