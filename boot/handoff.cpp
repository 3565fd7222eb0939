#include "boot/handoff.h"

#include <string.h>

#include "boot/devicetree.h"
#include "boot/options.h"
#include "boot/processor.h"
#include "boot/runtime_map.h"
#include "features/pci.h"
#include "firmware/console.h"
#include "firmware/pages.h"

namespace {

struct BootExitContext {
  MemoryMapSnapshot* snapshot;
  EFI_MEMORY_DESCRIPTOR* runtime_descriptors;  // null under novamap
  uint32_t runtime_count;
  void* devicetree;
  uint64_t runtime_buffer_bytes;
};

// Runs between the read of the map and the exit, so it must not allocate, free or print.
using MemoryMapCallback = EFI_STATUS (*)(MemoryMapSnapshot*, BootExitContext*);

EFI_STATUS on_memory_map_ready(MemoryMapSnapshot* snapshot, BootExitContext* context) {
  context->snapshot = snapshot;
  if (EFI_STATUS status = assign_runtime_virtual_addresses(
          snapshot->descriptors, snapshot->filled_bytes, snapshot->descriptor_size,
          context->runtime_descriptors, context->runtime_buffer_bytes, &context->runtime_count);
      status != EFI_SUCCESS)
    return status;
  return refresh_chosen_mmap_properties(context->devicetree, snapshot);
}

EFI_STATUS leave_boot_services(EFI_HANDLE image, BootExitContext* context,
                               MemoryMapCallback callback) {
  if (boot_options.disable_early_pci_dma) quiesce_pci_dma();

  MemoryMapSnapshot* snapshot = nullptr;
  if (EFI_STATUS status = take_memory_map_snapshot(&snapshot, SNAPSHOT_INSTALL_TABLE);
      status != EFI_SUCCESS)
    return status;
  if (EFI_STATUS status = callback(snapshot, context); status != EFI_SUCCESS) {
    remove_config_table(VEMOX_UEFI_MEMORY_MAP_TABLE_GUID, snapshot);
    return status;
  }
  if (EFI_STATUS status = boot_services()->ExitBootServices(image, snapshot->key);
      status != EFI_INVALID_PARAMETER)
    return status;

  // A firmware event changed the map after we read it. The failed call has stopped those events, so
  // one more attempt is enough; it may have stopped other services too, so the block is reused.
  if (EFI_STATUS status = read_memory_map(snapshot); status != EFI_SUCCESS) return status;
  if (EFI_STATUS status = callback(snapshot, context); status != EFI_SUCCESS) return status;
  return boot_services()->ExitBootServices(image, snapshot->key);
}

const void* choose_source_devicetree(const char* command_line) {
  // A tree from an unverified file would be a way around Secure Boot.
  if (strstr(command_line, "dtb=") != nullptr)
    log_message(LEVEL_ERROR "ERROR: Ignoring DTB from command line.\n");
  const void* tree = find_firmware_devicetree();
  if (tree != nullptr) {
    log_message(LEVEL_INFO "Using DTB from configuration table\n");
  } else {
    log_message(LEVEL_INFO "Generating empty DTB\n");
  }
  return tree;
}

EFI_STATUS finalize_devicetree_and_exit(EFI_HANDLE image, uint64_t* devicetree_address,
                                        const char* command_line) {
  BootExitContext context = {};
  uint64_t descriptor_size = 0;
  uint32_t descriptor_version = 0;
  Pool<EFI_MEMORY_DESCRIPTOR> runtime_buffer;
  if (!boot_options.novamap) {
    if (EFI_STATUS status = allocate_runtime_descriptor_buffer(
            runtime_buffer, &context.runtime_buffer_bytes, &descriptor_size, &descriptor_version);
        status != EFI_SUCCESS) {
      log_message(LEVEL_ERROR "ERROR: Unable to retrieve UEFI memory map.\n");
      return status;
    }
    context.runtime_descriptors = runtime_buffer.get();
  }

  const void* firmware_tree = choose_source_devicetree(command_line);
  log_message(LEVEL_INFO "Exiting boot services...\n");
  PageBlock devicetree;
  if (devicetree.allocate(DEVICETREE_BUFFER_SIZE, NO_CEILING) != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Unable to allocate memory for new device tree.\n");
    return EFI_LOAD_ERROR;
  }
  context.devicetree = to_pointer(devicetree.address());
  if (build_boot_devicetree(firmware_tree, context.devicetree, command_line) != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Unable to construct new device tree.\n");
    return EFI_LOAD_ERROR;
  }
  if (leave_boot_services(image, &context, on_memory_map_ready) != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Exit boot services failed.\n");
    return EFI_LOAD_ERROR;
  }

  // The boot services are gone, and both blocks are the kernel's.
  runtime_buffer.release();
  *devicetree_address = devicetree.release();

  if (!boot_options.novamap && runtime_services()->SetVirtualAddressMap(
                                   context.runtime_count * descriptor_size, descriptor_size,
                                   descriptor_version, context.runtime_descriptors) != EFI_SUCCESS)
    invalidate_runtime_virtual_addresses(*context.snapshot);
  return EFI_SUCCESS;
}

uint64_t get_kernel_entry_offset() { return 0; }

[[noreturn]] void jump_to_kernel(uint64_t kernel_base, uint64_t devicetree) {
  branch_to_kernel(kernel_base + get_kernel_entry_offset(), devicetree);
}

}  // namespace

EFI_STATUS handoff_to_kernel(EFI_HANDLE image, uint64_t kernel_base, const char* command_line) {
  uint64_t devicetree = 0;
  const EFI_STATUS status = finalize_devicetree_and_exit(image, &devicetree, command_line);
  if (status == EFI_SUCCESS) jump_to_kernel(kernel_base, devicetree);
  log_message(LEVEL_ERROR "ERROR: Failed to update FDT and exit boot services\n");
  return status;
}
