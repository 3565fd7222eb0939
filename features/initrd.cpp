#include "features/initrd.h"

#include "boot/options.h"
#include "features/files.h"
#include "features/measure.h"
#include "firmware/console.h"
#include "firmware/pages.h"
#include "firmware/pool.h"
#include "firmware/uefi/load_file2.h"

namespace {

constexpr CHAR16 INITRD_OPTION[] = u"initrd=";

constexpr struct [[gnu::packed]] {
  EFI_DEVICE_PATH_PROTOCOL vendor = {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, 20};
  EFI_GUID vendor_guid = VEMOX_EFI_INITRD_MEDIA_GUID;
  EFI_DEVICE_PATH_PROTOCOL end = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4};
} initrd_media_device_path;
static_assert(sizeof(initrd_media_device_path) == 24);

// EFI_NOT_FOUND when there is no provider. The initrd may turn out smaller than its block.
EFI_STATUS fetch_initrd_via_media_path(InitrdLocation* location, uint64_t ceiling,
                                       PageBlock& block) {
  const EFI_DEVICE_PATH_PROTOCOL* path = &initrd_media_device_path.vendor;
  EFI_LOAD_FILE2_PROTOCOL* provider = nullptr;
  if (EFI_STATUS status = locate_protocol_on_path(&path, &provider); status != EFI_SUCCESS)
    return status;

  UINTN offered = 0;
  if (provider->LoadFile(provider, path, false, &offered, nullptr) != EFI_BUFFER_TOO_SMALL)
    return EFI_LOAD_ERROR;
  if (EFI_STATUS status = block.allocate(offered, ceiling); status != EFI_SUCCESS) return status;

  UINTN loaded = offered;
  const EFI_STATUS status =
      provider->LoadFile(provider, path, false, &loaded, to_pointer(block.address()));
  if (status != EFI_SUCCESS || loaded > offered) return EFI_LOAD_ERROR;
  *location = {block.address(), loaded};
  return EFI_SUCCESS;
}

EFI_STATUS measure_and_publish(const InitrdLocation& location, PageBlock& block,
                               InitrdLocation** published) {
  if (location.size != 0 && extend_pcr_with_tagged_event(location.base, location.size,
                                                         MeasuredEvent::initrd) == EFI_SUCCESS)
    log_message(LEVEL_INFO "Measured initrd data into PCR 9\n");

  Pool<InitrdLocation> pool;
  if (EFI_STATUS status = pool.allocate(EfiLoaderData); status != EFI_SUCCESS) return status;
  InitrdLocation* record = pool.get();
  *record = location;
  if (EFI_STATUS status = pool.publish(VEMOX_EFI_INITRD_MEDIA_GUID); status != EFI_SUCCESS)
    return status;
  block.release();  // the kernel's from here on
  if (published != nullptr) *published = record;
  return EFI_SUCCESS;
}

EFI_STATUS load_by_either_route(const EFI_LOADED_IMAGE_PROTOCOL* loaded_image, uint64_t soft_limit,
                                uint64_t hard_limit, InitrdLocation** published) {
  InitrdLocation location = {};
  PageBlock block;
  EFI_STATUS status = fetch_initrd_via_media_path(&location, hard_limit, block);
  if (status == EFI_SUCCESS) {
    log_message(LEVEL_INFO "Loaded initrd from VEMOX_EFI_INITRD_MEDIA_GUID device path\n");
    return measure_and_publish(location, block, published);
  }
  if (status != EFI_NOT_FOUND) return status;

  if (loaded_image == nullptr) return EFI_SUCCESS;
  status = load_files_named_by_option(loaded_image, INITRD_OPTION,
                                      sizeof(INITRD_OPTION) - sizeof(CHAR16), soft_limit,
                                      hard_limit, &location.base, &location.size);
  if (status == EFI_UNSUPPORTED || status == EFI_NOT_READY) return EFI_SUCCESS;
  if (status != EFI_SUCCESS) return status;
  block.adopt(location.base, location.size);
  log_message(LEVEL_INFO "Loaded initrd from command line option\n");
  return measure_and_publish(location, block, published);
}

}  // namespace

EFI_STATUS load_and_publish_initrd(const EFI_LOADED_IMAGE_PROTOCOL* loaded_image,
                                   uint64_t soft_limit, uint64_t hard_limit,
                                   InitrdLocation** published) {
  if (boot_options.noinitrd) return EFI_SUCCESS;
  const EFI_STATUS status = load_by_either_route(loaded_image, soft_limit, hard_limit, published);
  if (status != EFI_SUCCESS)
    log_message(LEVEL_ERROR "ERROR: Failed to load initrd: 0x%lx\n", status);
  return status;
}
