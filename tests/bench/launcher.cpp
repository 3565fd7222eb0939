// The benchmark's EFI application. In the place of a payload it carries a finished image. It times
// a bare decode of that image's frame, and then starts the image, untouched.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "boot/entry.h"
#include "boot/payload.h"
#include "firmware/console.h"
#include "firmware/pages.h"
#include "firmware/system.h"

namespace {

// The two boot services that the loader has no use for.
struct ImageServices {
  void* unused[25];
  EFI_STATUS (*LoadImage)(BOOLEAN boot_policy, EFI_HANDLE parent, void* path, const void* source,
                          UINTN size, EFI_HANDLE* image);
  EFI_STATUS (*StartImage)(EFI_HANDLE image, UINTN* exit_data_size, CHAR16** exit_data);
};
static_assert(offsetof(ImageServices, LoadImage) == 200);

struct [[gnu::packed]] ZimgHeader {
  uint8_t magic[8];
  uint32_t payload_offset;
  uint32_t payload_size;
};

uint64_t read_counter() { return __builtin_arm_rsr64("cntvct_el0"); }

bool time_bare_decode(const uint8_t* file) {
  const auto* header = reinterpret_cast<const ZimgHeader*>(file);
  const uint8_t* frame = file + header->payload_offset;
  const uint32_t size =
      reinterpret_cast<const PayloadSizeTrailer*>(frame + header->payload_size)->decompressed_size;
  PageBlock workspace;
  PageBlock kernel;
  if (workspace.allocate(ZSTD_estimateDCtxSize(), NO_CEILING) != EFI_SUCCESS ||
      kernel.allocate(size, NO_CEILING) != EFI_SUCCESS)
    return false;
  ZSTD_DCtx* context = ZSTD_initStaticDCtx(to_pointer(workspace.address()), workspace.capacity());

  const uint64_t start = read_counter();
  const size_t produced =
      ZSTD_decompressDCtx(context, to_pointer(kernel.address()), size, frame, header->payload_size);
  log_message("bare decode: %lu ticks\n", read_counter() - start);
  return produced == size;
}

}  // namespace

EFI_STATUS efi_image_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE* table) {
  system_table = table;
  const std::span carried = get_payload_with_trailer();
  if (!time_bare_decode(carried.data())) return EFI_LOAD_ERROR;

  const auto* services = reinterpret_cast<const ImageServices*>(boot_services());
  EFI_HANDLE measured = nullptr;
  if (EFI_STATUS status =
          services->LoadImage(false, image, nullptr, carried.data(),
                              carried.size() - sizeof(PayloadSizeTrailer), &measured);
      status != EFI_SUCCESS)
    return status;
  // Nothing else writes this register from here on, and the test kernel reports it.
  __builtin_arm_wsr64("tpidr_el0", read_counter());
  return services->StartImage(measured, nullptr, nullptr);
}
