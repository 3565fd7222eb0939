#include "firmware/memory_map.h"

#include <algorithm>

#include "boot/options.h"
#include "firmware/pages.h"
#include "firmware/pool.h"

namespace {

// Room for the map to grow between the probe and the last read.
constexpr uint64_t SPARE_DESCRIPTORS = 32;

bool is_free_for_us(const EFI_MEMORY_DESCRIPTOR& region) {
  const uint64_t avoided =
      EFI_MEMORY_HOT_PLUGGABLE | (is_soft_reserve_honoured() ? EFI_MEMORY_SP : 0);
  return region.Type == EfiConventionalMemory && (region.Attribute & avoided) == 0;
}

}  // namespace

EFI_STATUS probe_memory_map(uint64_t* map_bytes, uint64_t* descriptor_size,
                            uint32_t* descriptor_version) {
  UINTN key = 0;
  *map_bytes = 0;
  const EFI_STATUS status =
      boot_services()->GetMemoryMap(map_bytes, nullptr, &key, descriptor_size, descriptor_version);
  return status == EFI_BUFFER_TOO_SMALL ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

EFI_STATUS read_memory_map(MemoryMapSnapshot* snapshot) {
  snapshot->filled_bytes = snapshot->capacity_bytes;
  return boot_services()->GetMemoryMap(&snapshot->filled_bytes, snapshot->descriptors,
                                       &snapshot->key, &snapshot->descriptor_size,
                                       &snapshot->descriptor_version);
}

EFI_STATUS take_memory_map_snapshot(MemoryMapSnapshot** snapshot, uint32_t flags) {
  uint64_t map_bytes = 0;
  uint64_t descriptor_size = 0;
  uint32_t descriptor_version = 0;
  if (EFI_STATUS status = probe_memory_map(&map_bytes, &descriptor_size, &descriptor_version);
      status != EFI_SUCCESS)
    return status;

  const bool is_published = (flags & SNAPSHOT_INSTALL_TABLE) != 0;
  const uint64_t capacity = map_bytes + SPARE_DESCRIPTORS * descriptor_size;
  Pool<MemoryMapSnapshot> block;
  if (EFI_STATUS status = block.allocate(is_published ? EfiACPIReclaimMemory : EfiLoaderData,
                                         sizeof(MemoryMapSnapshot) + capacity);
      status != EFI_SUCCESS)
    return status;
  block->capacity_bytes = capacity;

  // Installing the table may allocate, so it comes before the read: the key must cover it.
  if (is_published) {
    if (EFI_STATUS status = install_config_table(VEMOX_UEFI_MEMORY_MAP_TABLE_GUID, block.get());
        status != EFI_SUCCESS)
      return status;
  }
  if (EFI_STATUS status = read_memory_map(block.get()); status != EFI_SUCCESS) {
    if (is_published) remove_config_table(VEMOX_UEFI_MEMORY_MAP_TABLE_GUID, block.release());
    return status;
  }
  *snapshot = block.release();
  return EFI_SUCCESS;
}

bool is_soft_reserve_honoured() { return !boot_options.nosoftreserve; }

Slots find_free_slots(const EFI_MEMORY_DESCRIPTOR& region, uint64_t size, uint64_t alignment,
                      uint64_t lowest, uint64_t highest) {
  if (!is_free_for_us(region) || region.NumberOfPages == 0 || size > LARGEST_BLOCK_SIZE) return {};
  size = align_up(size, BLOCK_GRANULE);

  const uint64_t last_byte =
      std::min(region.PhysicalStart + region.NumberOfPages * EFI_PAGE_SIZE - 1, highest);
  if (last_byte + 1 < size) return {};
  const uint64_t last = align_down(last_byte + 1 - size, alignment);
  const uint64_t start = std::max(region.PhysicalStart, lowest);
  // Compared before the rounding, which therefore cannot overflow.
  if (start > last) return {};
  const uint64_t first = align_up(start, alignment);
  return {first, (last - first) / alignment + 1};
}

EFI_STATUS allocate_first_fit(uint64_t size, uint64_t alignment, uint64_t* address,
                              uint64_t floor) {
  if (size > LARGEST_BLOCK_SIZE) return EFI_OUT_OF_RESOURCES;
  Pool<MemoryMapSnapshot> snapshot;
  if (EFI_STATUS status = take_memory_map_snapshot(snapshot.receive(), 0); status != EFI_SUCCESS)
    return status;

  alignment = std::max(alignment, BLOCK_GRANULE);
  for (const EFI_MEMORY_DESCRIPTOR& region : DescriptorRange(*snapshot)) {
    auto [start, count] = find_free_slots(region, size, alignment, floor, NO_CEILING);
    if (count != 0 &&
        boot_services()->AllocatePages(AllocateAddress, EfiLoaderData, count_block_pages(size),
                                       &start) == EFI_SUCCESS) {
      *address = start;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
