#include "boot/placement.h"

#include <algorithm>

#include "firmware/memory_map.h"
#include "firmware/pages.h"
#include "firmware/pool.h"

namespace {

bool is_mirrored(const EFI_MEMORY_DESCRIPTOR& region) {
  return (region.Attribute & EFI_MEMORY_MORE_RELIABLE) != 0;
}

}  // namespace

EFI_STATUS allocate_random_placement(uint64_t size, uint64_t alignment, uint64_t* address,
                                     uint32_t random, EFI_MEMORY_TYPE type, uint64_t lowest_start,
                                     uint64_t highest_address) {
  Pool<MemoryMapSnapshot> snapshot;
  if (EFI_STATUS status = take_memory_map_snapshot(snapshot.receive(), 0); status != EFI_SUCCESS)
    return status;
  alignment = std::max(alignment, BLOCK_GRANULE);
  if (lowest_start == 0) lowest_start = alignment;

  uint64_t all_slots = 0;
  uint64_t mirrored_slots = 0;
  for (EFI_MEMORY_DESCRIPTOR& region : DescriptorRange(*snapshot)) {
    const uint64_t count =
        find_free_slots(region, size, alignment, lowest_start, highest_address).count;
    region.VirtualStart = count;  // the field is spare in a private snapshot
    all_slots += count;
    if (is_mirrored(region)) mirrored_slots += count;
  }

  uint64_t target = random * (mirrored_slots != 0 ? mirrored_slots : all_slots) >> 32;
  for (const EFI_MEMORY_DESCRIPTOR& region : DescriptorRange(*snapshot)) {
    if (mirrored_slots != 0 && !is_mirrored(region)) continue;
    if (const uint64_t count = region.VirtualStart; target >= count) {
      target -= count;
      continue;
    }
    uint64_t start = find_free_slots(region, size, alignment, lowest_start, highest_address).first +
                     target * alignment;
    const EFI_STATUS status =
        boot_services()->AllocatePages(AllocateAddress, type, count_block_pages(size), &start);
    if (status == EFI_SUCCESS) *address = start;
    return status;
  }
  return EFI_OUT_OF_RESOURCES;
}
