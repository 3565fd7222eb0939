#include "firmware/pages.h"

#include <algorithm>

#include "firmware/system.h"

namespace {

void free_range(uint64_t start, uint64_t end) {
  if (start != end) boot_services()->FreePages(start, (end - start) / EFI_PAGE_SIZE);
}

}  // namespace

EFI_STATUS reserve_aligned_block(uint64_t size, uint64_t* address, uint64_t ceiling,
                                 uint64_t alignment, EFI_MEMORY_TYPE type) {
  alignment = std::max(alignment, BLOCK_GRANULE);
  const uint64_t limit = align_down(std::min(ceiling, HIGHEST_BLOCK_ADDRESS) + 1, alignment);
  // This also refuses every size whose rounding would overflow.
  if (limit == 0 || size > limit) return EFI_OUT_OF_RESOURCES;
  size = align_up(size, BLOCK_GRANULE);

  // The firmware aligns to a page only, so take enough to hold an aligned block wherever it falls.
  const uint64_t taken = size + alignment - EFI_PAGE_SIZE;
  uint64_t start = limit - 1;
  if (EFI_STATUS status =
          boot_services()->AllocatePages(AllocateMaxAddress, type, taken / EFI_PAGE_SIZE, &start);
      status != EFI_SUCCESS)
    return status;

  const uint64_t block = align_up(start, alignment);
  free_range(start, block);
  free_range(block + size, start + taken);
  *address = block;
  return EFI_SUCCESS;
}

EFI_STATUS allocate_loader_pages(uint64_t size, uint64_t* address, uint64_t ceiling) {
  return reserve_aligned_block(size, address, ceiling, BLOCK_GRANULE, EfiLoaderData);
}

EFI_STATUS free_loader_pages(uint64_t size, uint64_t address) {
  if (size == 0) return EFI_SUCCESS;
  return boot_services()->FreePages(address, count_block_pages(size));
}
