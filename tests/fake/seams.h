// The host's stand-ins for the processor and for the link-time payload.
#pragma once

#include "tests/fake/firmware.h"

struct FakeProcessor {
  uint64_t ctr_el0 = 0x8444'c004;    // 64-byte lines, which need cleaning
  uint64_t clidr_el1 = 0x0a20'0023;  // two levels
  uint64_t id_aa64mmfr0_el1 = 0x1124;
  Strings operations;
};
inline FakeProcessor processor;

struct FakePayload {
  Bytes frame_and_trailer;
  uint32_t code_size;
};
inline FakePayload payload;

// One zstd frame with a checksum and no content size, as the build makes it, and the trailer.
Bytes compress_kernel(const Bytes& kernel, uint32_t trailer);

// Either the kernel was entered, or the code returned a status.
struct Outcome {
  bool has_jumped;
  uint64_t entry;
  const void* devicetree;
  EFI_STATUS status;
};
Outcome run_until_jump(const std::function<EFI_STATUS()>& code);
