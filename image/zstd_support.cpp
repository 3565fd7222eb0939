// What the packaged zstd refers to, and the image has no use for.
#include <zstd.h>
#include <zstd_errors.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t REFUSAL = 0 - size_t{ZSTD_error_version_unsupported};

}  // namespace

extern "C" {

// A static context never allocates.
void* malloc(size_t /*size*/) { return nullptr; }
void* calloc(size_t /*count*/, size_t /*size*/) { return nullptr; }
void free(void* /*block*/) {}

// Weak hooks for tracing. Left undefined, they would need absolute addresses.
uint64_t ZSTD_trace_decompress_begin(const void* /*context*/) { return 0; }
void ZSTD_trace_decompress_end(uint64_t /*trace*/, const void* /*details*/) {}

// Refusals stand in for the decoders of obsolete frame formats, which are large and hold tables of
// absolute addresses.
#define REFUSE_OBSOLETE_FORMAT(version)                                                 \
  void ZSTD##version##_findFrameSizeInfoLegacy(const void*, size_t, size_t* frame_size, \
                                               uint64_t* content_bound) {               \
    *frame_size = REFUSAL;                                                              \
    *content_bound = ZSTD_CONTENTSIZE_ERROR;                                            \
  }                                                                                     \
  void* ZSTD##version##_createDCtx() { return nullptr; }                                \
  size_t ZSTD##version##_decompress_usingDict() { return REFUSAL; }                     \
  size_t ZSTD##version##_freeDCtx() { return REFUSAL; }                                 \
  size_t ZSTD##version##_getFrameParams() { return REFUSAL; }                           \
  void* ZBUFF##version##_createDCtx() { return nullptr; }                               \
  size_t ZBUFF##version##_decompressContinue() { return REFUSAL; }                      \
  size_t ZBUFF##version##_decompressInitDictionary() { return REFUSAL; }                \
  size_t ZBUFF##version##_freeDCtx() { return REFUSAL; }

REFUSE_OBSOLETE_FORMAT(v05)
REFUSE_OBSOLETE_FORMAT(v06)
REFUSE_OBSOLETE_FORMAT(v07)

}  // extern "C"
