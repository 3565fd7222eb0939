// Page blocks: runs of pages whose start and size are multiples of 64 KiB, the kernel's page size.
#pragma once

#include <utility>

#include "firmware/uefi/memory.h"

constexpr uint64_t BLOCK_GRANULE = 0x1'0000;
constexpr uint64_t HIGHEST_BLOCK_ADDRESS = 0xffff'ffff'ffff;
constexpr uint64_t NO_CEILING = UINT64_MAX;

// The largest size that can be rounded up to the granule.
constexpr uint64_t LARGEST_BLOCK_SIZE = UINT64_MAX - (BLOCK_GRANULE - 1);

// An alignment is a power of two. Rounding up wraps to 0 at the top of the range.
constexpr uint64_t align_down(uint64_t value, uint64_t alignment) {
  return value & ~(alignment - 1);
}
constexpr uint64_t align_up(uint64_t value, uint64_t alignment) {
  return align_down(value + (alignment - 1), alignment);
}

constexpr uint64_t count_block_pages(uint64_t size) {
  return align_up(size, BLOCK_GRANULE) / EFI_PAGE_SIZE;
}

// Allocates a block whose last byte is at or below `ceiling`, aligned to at least the granule.
// `address` is written only on success.
EFI_STATUS reserve_aligned_block(uint64_t size, uint64_t* address, uint64_t ceiling,
                                 uint64_t alignment, EFI_MEMORY_TYPE type);

// The same for working memory: EfiLoaderData, aligned to the granule.
EFI_STATUS allocate_loader_pages(uint64_t size, uint64_t* address, uint64_t ceiling);

// `size` is the one that the block was allocated with. A size of 0 frees nothing.
EFI_STATUS free_loader_pages(uint64_t size, uint64_t address);

// Owns one page block, and frees it by the size that it was allocated with. It must not own one at
// the exit from boot services.
class PageBlock {
 public:
  PageBlock() = default;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  ~PageBlock() { free_loader_pages(size_, address_); }

  EFI_STATUS allocate(uint64_t size, uint64_t ceiling) {
    const EFI_STATUS status = allocate_loader_pages(size, &address_, ceiling);
    if (status == EFI_SUCCESS) size_ = size;
    return status;
  }

  void adopt(uint64_t address, uint64_t size) {
    address_ = address;
    size_ = size;
  }

  void swap(PageBlock& other) {
    std::swap(address_, other.address_);
    std::swap(size_, other.size_);
  }

  uint64_t release() {
    size_ = 0;
    return address_;
  }

  uint64_t address() const { return address_; }
  uint64_t capacity() const { return align_up(size_, BLOCK_GRANULE); }

 private:
  uint64_t address_ = 0;
  uint64_t size_ = 0;
};
