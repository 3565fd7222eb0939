#include "boot/runtime_map.h"

#include "boot/options.h"
#include "firmware/bytes.h"
#include "firmware/pages.h"

namespace {

constexpr uint64_t FIRST_VIRTUAL_ADDRESS = 0x2000'0000;
constexpr uint64_t LARGE_MAPPING = 0x20'0000;

bool is_runtime(const EFI_MEMORY_DESCRIPTOR& region) {
  return (region.Attribute & EFI_MEMORY_RUNTIME) != 0;
}

// The kernel maps 64 KiB pages, or 2 MiB at a time where it can, so a region's virtual address has
// to agree with its physical one in that many low bits.
uint64_t take_virtual_range(const EFI_MEMORY_DESCRIPTOR& region, uint64_t* next_free) {
  const uint64_t offset = region.PhysicalStart % BLOCK_GRANULE;
  const uint64_t span = offset + region.NumberOfPages * EFI_PAGE_SIZE;
  const bool is_large = region.PhysicalStart % LARGE_MAPPING == 0 && span >= LARGE_MAPPING;
  const uint64_t start = align_up(*next_free, is_large ? LARGE_MAPPING : BLOCK_GRANULE);
  *next_free = start + span;
  return start + offset;
}

}  // namespace

EFI_STATUS allocate_runtime_descriptor_buffer(Pool<EFI_MEMORY_DESCRIPTOR>& buffer,
                                              uint64_t* buffer_bytes, uint64_t* descriptor_size,
                                              uint32_t* descriptor_version) {
  if (EFI_STATUS status = probe_memory_map(buffer_bytes, descriptor_size, descriptor_version);
      status != EFI_SUCCESS)
    return status;
  return buffer.allocate(EfiLoaderData, *buffer_bytes);
}

EFI_STATUS assign_runtime_virtual_addresses(EFI_MEMORY_DESCRIPTOR* descriptors, uint64_t map_bytes,
                                            uint64_t descriptor_size,
                                            EFI_MEMORY_DESCRIPTOR* runtime_buffer,
                                            uint64_t buffer_bytes, uint32_t* count) {
  *count = 0;
  uint64_t next_free = FIRST_VIRTUAL_ADDRESS;
  for (EFI_MEMORY_DESCRIPTOR& region : DescriptorRange(descriptors, map_bytes, descriptor_size)) {
    if (!is_runtime(region)) continue;
    if (boot_options.novamap) {
      region.VirtualStart = region.PhysicalStart;
      continue;
    }
    const uint64_t used = *count * descriptor_size;
    if (buffer_bytes - used < descriptor_size) return EFI_BUFFER_TOO_SMALL;
    region.VirtualStart = take_virtual_range(region, &next_free);
    move_bytes(reinterpret_cast<uint8_t*>(runtime_buffer) + used, &region, descriptor_size);
    ++*count;
  }
  return EFI_SUCCESS;
}

void invalidate_runtime_virtual_addresses(MemoryMapSnapshot& snapshot) {
  for (EFI_MEMORY_DESCRIPTOR& region : DescriptorRange(snapshot))
    if (is_runtime(region)) region.VirtualStart = UINT64_MAX;
}
