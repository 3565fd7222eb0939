#include "boot/decompress.h"

#define ZSTD_STATIC_LINKING_ONLY  // for a context in memory of our own
#include <zstd.h>
#include <zstd_errors.h>

#include "boot/payload.h"
#include "boot/protection.h"
#include "firmware/console.h"
#include "firmware/pages.h"
#include "firmware/system.h"

namespace {

ZSTD_ErrorCode decode_frame(uint64_t destination, uint64_t capacity) {
  ZSTD_DCtx* context =
      ZSTD_initStaticDCtx(to_pointer(decompressor_workspace), decompressor_workspace_size);
  if (context == nullptr) return ZSTD_error_memory_allocation;
  const std::span payload = get_payload_with_trailer();
  const size_t result =
      ZSTD_decompressDCtx(context, to_pointer(destination), capacity, payload.data(),
                          payload.size() - sizeof(PayloadSizeTrailer));
  return ZSTD_isError(result) != 0 ? ZSTD_getErrorCode(result) : ZSTD_error_no_error;
}

}  // namespace

EFI_STATUS prepare_decompressor(uint64_t* decompressed_size) {
  decompressor_workspace_size = ZSTD_estimateDCtxSize();
  if (EFI_STATUS status =
          allocate_loader_pages(decompressor_workspace_size, &decompressor_workspace, NO_CEILING);
      status != EFI_SUCCESS)
    return status;
  const std::span trailer = get_payload_with_trailer().last(sizeof(PayloadSizeTrailer));
  *decompressed_size =
      reinterpret_cast<const PayloadSizeTrailer*>(trailer.data())->decompressed_size;
  return EFI_SUCCESS;
}

EFI_STATUS decompress_kernel_image(uint64_t destination, uint64_t capacity) {
  const ZSTD_ErrorCode error = decode_frame(destination, capacity);
  free_decompressor_workspace();
  if (error != ZSTD_error_no_error) {
    log_message(LEVEL_ERROR "ERROR: ZSTD-decompression failed with status %d\n", error);
    return EFI_LOAD_ERROR;
  }
  sync_kernel_code_caches(destination, capacity);
  return EFI_SUCCESS;
}

void free_decompressor_workspace() {
  free_loader_pages(decompressor_workspace_size, decompressor_workspace);
}
