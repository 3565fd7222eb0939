#include "boot/protection.h"

#include "boot/payload.h"
#include "boot/processor.h"
#include "firmware/console.h"
#include "firmware/system.h"
#include "firmware/uefi/memory_attribute.h"

namespace {

constexpr uint64_t CTR_IDC = uint64_t{1} << 28;
constexpr uint64_t CLIDR_LOC = 0x0700'0000;
constexpr uint64_t CLIDR_LOUU_AND_LOUIS = 0x38e0'0000;

// What has been changed, for a failed boot to undo.
struct Protection {
  EFI_MEMORY_ATTRIBUTE_PROTOCOL* protocol;
  uint64_t base;
  uint64_t code_size;
  uint64_t data_size;
  bool made_code_read_only;
  bool made_code_executable;
  bool made_data_non_executable;
};
Protection applied;

void clean_data_cache(uint64_t base, uint64_t size) {
  const uint64_t cache_type = read_ctr_el0();
  if ((cache_type & CTR_IDC) != 0) return;
  const uint64_t cache_levels = read_clidr_el1();
  if ((cache_levels & CLIDR_LOC) == 0 || (cache_levels & CLIDR_LOUU_AND_LOUIS) == 0) return;

  const uint64_t line_bytes = uint64_t{4} << (cache_type >> 16 & 0xf);  // DminLine
  clean_data_cache_lines(base, line_bytes, (size + line_bytes - 1) / line_bytes);
}

void protect_image_regions(uint64_t base, uint32_t image_size, uint64_t code_size) {
  applied = {.base = base, .code_size = code_size, .data_size = image_size - code_size};
  if (locate_protocol(&applied.protocol) != EFI_SUCCESS) return;
  EFI_MEMORY_ATTRIBUTE_PROTOCOL* protocol = applied.protocol;

  uint64_t attributes = 0;
  if (EFI_STATUS status = protocol->GetMemoryAttributes(protocol, base, image_size, &attributes);
      status != EFI_SUCCESS) {
    log_message(LEVEL_WARNING
                "WARNING: Failed to retrieve memory attributes for image region: 0x%lx\n",
                status);
    return;
  }

  applied.made_code_read_only =
      protocol->SetMemoryAttributes(protocol, base, code_size, EFI_MEMORY_RO) == EFI_SUCCESS;
  if (!applied.made_code_read_only)
    log_message(LEVEL_WARNING "WARNING: Failed to remap code region read-only\n");

  if ((attributes & EFI_MEMORY_XP) != 0) {
    // Even code that stayed writable has to be executable, or the jump faults.
    applied.made_code_executable =
        protocol->ClearMemoryAttributes(protocol, base, code_size, EFI_MEMORY_XP) == EFI_SUCCESS;
    if (!applied.made_code_executable)
      log_message(LEVEL_WARNING "WARNING: Failed to remap code region executable\n");
  } else if (applied.made_code_read_only && applied.data_size != 0) {
    applied.made_data_non_executable =
        protocol->SetMemoryAttributes(protocol, base + code_size, applied.data_size,
                                      EFI_MEMORY_XP) == EFI_SUCCESS;
    if (!applied.made_data_non_executable)
      log_message(LEVEL_WARNING "WARNING: Failed to remap data region non-executable\n");
  }
}

}  // namespace

void sync_kernel_code_caches(uint64_t base, uint64_t image_size) {
  const uint32_t code_size = get_kernel_code_region_size();
  clean_data_cache(base, code_size);
  // The writes and the cleaning must be complete, or stale instructions could be fetched again.
  issue_data_barrier();
  invalidate_instruction_caches();
  issue_data_barrier();
  issue_instruction_barrier();
  protect_image_regions(base, static_cast<uint32_t>(image_size), code_size);
}

EFI_STATUS unprotect_image_regions() {
  const auto [protocol, base, code_size, data_size, made_code_read_only, made_code_executable,
              made_data_non_executable] = applied;
  if (made_data_non_executable)
    protocol->ClearMemoryAttributes(protocol, base + code_size, data_size, EFI_MEMORY_XP);
  if (made_code_executable) protocol->SetMemoryAttributes(protocol, base, code_size, EFI_MEMORY_XP);
  if (!made_code_read_only) return EFI_SUCCESS;
  return protocol->ClearMemoryAttributes(protocol, base, code_size, EFI_MEMORY_RO);
}
