// Memory types, attributes and descriptors (UEFI, "Memory Allocation Services").
#pragma once

#include "firmware/uefi/base.h"

constexpr uint64_t EFI_PAGE_SIZE = 4096;

enum EFI_ALLOCATE_TYPE : uint32_t {
  AllocateMaxAddress = 1,
  AllocateAddress = 2,
};

enum EFI_MEMORY_TYPE : uint32_t {
  EfiLoaderCode = 1,
  EfiLoaderData = 2,
  EfiConventionalMemory = 7,
  EfiACPIReclaimMemory = 9,
};

constexpr uint64_t EFI_MEMORY_XP = 0x4000;
constexpr uint64_t EFI_MEMORY_MORE_RELIABLE = 0x1'0000;
constexpr uint64_t EFI_MEMORY_RO = 0x2'0000;
constexpr uint64_t EFI_MEMORY_SP = 0x4'0000;
constexpr uint64_t EFI_MEMORY_HOT_PLUGGABLE = 0x10'0000;
constexpr uint64_t EFI_MEMORY_RUNTIME = 0x8000'0000'0000'0000;

// In a map, descriptors lie the firmware's DescriptorSize apart, which may be more than this size.
struct EFI_MEMORY_DESCRIPTOR {
  EFI_MEMORY_TYPE Type;
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  uint64_t VirtualStart;
  uint64_t NumberOfPages;
  uint64_t Attribute;
};
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, PhysicalStart) == 8);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, VirtualStart) == 16);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, NumberOfPages) == 24);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, Attribute) == 32);
