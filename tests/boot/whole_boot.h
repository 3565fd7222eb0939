// A whole boot, from the entry point on.
#pragma once

#include "boot/entry.h"
#include "tests/fake/seams.h"

constexpr uint32_t KERNEL_SIZE = 0x1'8000;
constexpr uint32_t KERNEL_CODE_SIZE = 0x1'0000;

inline const Bytes& get_kernel() {
  static const Bytes kernel = make_pattern(KERNEL_SIZE, 9);
  return kernel;
}

inline Outcome boot(FakeFirmware& firmware) {
  static const FakePayload packed = {compress_kernel(get_kernel(), KERNEL_SIZE), KERNEL_CODE_SIZE};
  payload = packed;
  system_table = nullptr;
  const Outcome outcome =
      run_until_jump([&] { return efi_image_entry(firmware.image_handle(), &firmware.table); });
  // The command line, and the buffer of runtime descriptors.
  if (outcome.has_jumped) firmware.expected_unpublished_pools += boot_options.novamap ? 1 : 2;
  return outcome;
}
