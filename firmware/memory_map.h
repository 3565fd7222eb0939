// Snapshots of the firmware's memory map, and the search for free memory in them.
#pragma once

#include "firmware/uefi/memory.h"

inline constexpr EFI_GUID VEMOX_UEFI_MEMORY_MAP_TABLE_GUID =
    make_guid(0x800f683f, 0xd08b, 0x423a, 0xa293, 0x965c3c6fe2b4);

// One pool block. The kernel reads the last one that is taken.
struct MemoryMapSnapshot {
  uint64_t filled_bytes;
  uint64_t descriptor_size;
  uint32_t descriptor_version;
  uint64_t key;
  uint64_t capacity_bytes;
  EFI_MEMORY_DESCRIPTOR descriptors[];  // `descriptor_size` apart: walk them with DescriptorRange
};
static_assert(offsetof(MemoryMapSnapshot, descriptor_size) == 8);
static_assert(offsetof(MemoryMapSnapshot, descriptor_version) == 16);
static_assert(offsetof(MemoryMapSnapshot, key) == 24);
static_assert(offsetof(MemoryMapSnapshot, capacity_bytes) == 32);
static_assert(offsetof(MemoryMapSnapshot, descriptors) == 40);

// The descriptors of a map, for a range-based for loop.
class DescriptorRange {
 public:
  struct Iterator {
    uint8_t* position;
    uint64_t stride;

    EFI_MEMORY_DESCRIPTOR& operator*() const {
      return *reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(position);
    }
    void operator++() { position += stride; }
    bool operator==(const Iterator&) const = default;
  };

  DescriptorRange(EFI_MEMORY_DESCRIPTOR* descriptors, uint64_t bytes, uint64_t stride)
      : first_(reinterpret_cast<uint8_t*>(descriptors)), count_(bytes / stride), stride_(stride) {}
  explicit DescriptorRange(MemoryMapSnapshot& snapshot)
      : DescriptorRange(snapshot.descriptors, snapshot.filled_bytes, snapshot.descriptor_size) {}

  Iterator begin() const { return {first_, stride_}; }
  Iterator end() const { return {first_ + count_ * stride_, stride_}; }

 private:
  uint8_t* first_;
  uint64_t count_;
  uint64_t stride_;
};

// Asks how large the map is at this moment.
EFI_STATUS probe_memory_map(uint64_t* map_bytes, uint64_t* descriptor_size,
                            uint32_t* descriptor_version);

// Makes the snapshot EfiACPIReclaimMemory and publishes it as a configuration table.
constexpr uint32_t SNAPSHOT_INSTALL_TABLE = 1;

// The caller owns the new pool block. After a failure nothing is left allocated or installed.
EFI_STATUS take_memory_map_snapshot(MemoryMapSnapshot** snapshot, uint32_t flags);

// Reads the present map into an existing snapshot, without allocating.
EFI_STATUS read_memory_map(MemoryMapSnapshot* snapshot);

// Whether memory marked EFI_MEMORY_SP is to be avoided.
bool is_soft_reserve_honoured();

// The places in one region where a page block may start, an alignment apart.
struct Slots {
  uint64_t first;
  uint64_t count;
};

// The slots for a block that starts at or above `lowest` and whose last byte is at or below
// `highest`. There are none in memory that is in use, hot-pluggable or soft-reserved. `alignment`
// is at least the block granule.
Slots find_free_slots(const EFI_MEMORY_DESCRIPTOR& region, uint64_t size, uint64_t alignment,
                      uint64_t lowest, uint64_t highest);

// Allocates an EfiLoaderData page block at or above `floor`, in the first region that can hold it.
EFI_STATUS allocate_first_fit(uint64_t size, uint64_t alignment, uint64_t* address, uint64_t floor);
