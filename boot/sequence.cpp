#include "boot/sequence.h"

#include "boot/handoff.h"
#include "boot/options.h"
#include "boot/platform.h"
#include "features/event_log.h"
#include "features/framebuffer.h"
#include "features/initrd.h"
#include "features/random.h"
#include "firmware/console.h"
#include "firmware/pages.h"
#include "firmware/pool.h"

namespace {

// The kernel can reach an initrd within a window that begins in its own gigabyte.
constexpr uint64_t INITRD_WINDOW_ALIGNMENT = uint64_t{1} << 30;
constexpr uint64_t INITRD_WINDOW_SIZE = uint64_t{1} << 47;

FramebufferInfo* set_up_graphics() {
  FramebufferInfo* record = obtain_framebuffer_info();
  if (record == nullptr || configure_graphics_output(record, nullptr) == EFI_SUCCESS) return record;
  remove_framebuffer_table(record);
  return nullptr;
}

bool has_set_virtual_address_map() {
  const auto* properties =
      static_cast<const EFI_RT_PROPERTIES_TABLE*>(find_config_table(EFI_RT_PROPERTIES_TABLE_GUID));
  return properties == nullptr ||
         (properties->RuntimeServicesSupported & EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP) != 0;
}

void install_memreserve_head() {
  if (find_config_table(VEMOX_MEMRESERVE_CONFIG_TABLE_GUID) != nullptr) return;
  Pool<MemreserveHead> head;
  if (head.allocate(EfiLoaderData) != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Failed to allocate memreserve entry!\n");
    return;
  }
  *head = {};
  // The record stays allocated whether or not it can be installed.
  if (install_config_table(VEMOX_MEMRESERVE_CONFIG_TABLE_GUID, head.release()) != EFI_SUCCESS)
    log_message(LEVEL_ERROR "ERROR: Failed to install memreserve config table!\n");
}

}  // namespace

EFI_STATUS prepare_and_boot_kernel(EFI_HANDLE image, const EFI_LOADED_IMAGE_PROTOCOL* loaded_image,
                                   uint64_t kernel_base, const char* command_line) {
  if (EFI_STATUS status = check_cpu_compatibility(); status != EFI_SUCCESS) return status;

  // The kernel can start without any of these, so none of them stops the boot.
  FramebufferInfo* framebuffer = set_up_graphics();
  publish_event_log();
  load_and_publish_initrd(loaded_image, NO_CEILING,
                          align_down(kernel_base, INITRD_WINDOW_ALIGNMENT) + INITRD_WINDOW_SIZE,
                          nullptr);
  install_rng_seed_table();
  if (!has_set_virtual_address_map()) boot_options.novamap = true;
  install_memreserve_head();

  const EFI_STATUS status = handoff_to_kernel(image, kernel_base, command_line);
  remove_framebuffer_table(framebuffer);
  return status;
}
