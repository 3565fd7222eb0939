// From the firmware's call to an unpacked kernel. The command line and the kernel's pages are still
// held at the exit from boot services, so they are freed by hand rather than by guards.
#include "boot/entry.h"

#include "boot/command_line.h"
#include "boot/decompress.h"
#include "boot/options.h"
#include "boot/placement.h"
#include "boot/protection.h"
#include "boot/sequence.h"
#include "features/random.h"
#include "firmware/console.h"
#include "firmware/pages.h"
#include "firmware/system.h"

namespace {

constexpr uint64_t RANDOMISED_ALIGNMENT = 0x2'0000;
constexpr uint64_t FIXED_ALIGNMENT = 0x20'0000;
constexpr uint32_t LAST_SLOT_SEED = 0xffff'ffff;

struct PlacementChoice {
  uint64_t alignment;
  uint32_t seed;
};

PlacementChoice choose_placement() {
  if (boot_options.nokaslr) {
    log_message(LEVEL_INFO "KASLR disabled on kernel command line\n");
    return {FIXED_ALIGNMENT, LAST_SLOT_SEED};
  }
  uint32_t seed = 0;
  const EFI_STATUS status = efi_get_random_bytes(sizeof(seed), &seed);
  if (status == EFI_SUCCESS) return {RANDOMISED_ALIGNMENT, seed};

  if (status == EFI_NOT_FOUND) {
    log_message(LEVEL_INFO "EFI_RNG_PROTOCOL unavailable\n");
  } else {
    log_message(LEVEL_ERROR "ERROR: efi_get_random_bytes() failed (0x%lx)\n", status);
  }
  boot_options.nokaslr = true;
  return {RANDOMISED_ALIGNMENT, LAST_SLOT_SEED};
}

EFI_STATUS unpack_and_boot_kernel(EFI_HANDLE image, const EFI_LOADED_IMAGE_PROTOCOL* loaded_image,
                                  const char* command_line) {
  log_message(LEVEL_INFO "Decompressing Vemox Kernel...\n");
  uint64_t size = 0;
  if (EFI_STATUS status = prepare_decompressor(&size); status != EFI_SUCCESS) return status;

  const auto [alignment, seed] = choose_placement();
  uint64_t base = UINT64_MAX;
  if (EFI_STATUS status = allocate_random_placement(size, alignment, &base, seed, EfiLoaderCode, 0,
                                                    HIGHEST_BLOCK_ADDRESS);
      status != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Failed to allocate memory\n");
    free_decompressor_workspace();
    return status;
  }

  EFI_STATUS status = decompress_kernel_image(base, size);
  if (status == EFI_SUCCESS) {
    status = prepare_and_boot_kernel(image, loaded_image, base, command_line);
    // Freeing read-only pages would crash the firmware; losing them is the lesser harm.
    if (unprotect_image_regions() != EFI_SUCCESS) return status;
  }
  free_loader_pages(size, base);
  return status;
}

// Not inlined: a compiler may clear its locals with memset, which needs `system_table`.
[[gnu::noinline]] EFI_STATUS boot(EFI_HANDLE image) {
  EFI_LOADED_IMAGE_PROTOCOL* loaded_image = nullptr;
  if (EFI_STATUS status = get_protocol(image, &loaded_image); status != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Failed to locate parent's loaded image protocol\n");
    return status;
  }

  char* command_line = nullptr;
  if (EFI_STATUS status = obtain_command_line(loaded_image, &command_line); status != EFI_SUCCESS)
    return status;
  const EFI_STATUS status = unpack_and_boot_kernel(image, loaded_image, command_line);
  boot_services()->FreePool(command_line);
  return status;
}

}  // namespace

EFI_STATUS efi_image_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE* table) {
  system_table = table;
  return boot(image);
}
