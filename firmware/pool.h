// Guards for the firmware's pool memory.
#pragma once

#include <span>
#include <utility>

#include "firmware/system.h"

// Owns one pool block until it is published or released. It must not own one at the exit from
// boot services.
template <typename T>
class Pool {
 public:
  Pool() = default;
  explicit Pool(T* block) : block_(block) {}
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    if (block_ != nullptr) boot_services()->FreePool(block_);
  }

  EFI_STATUS allocate(EFI_MEMORY_TYPE type, uint64_t size = sizeof(T)) {
    void* block = nullptr;
    const EFI_STATUS status = boot_services()->AllocatePool(type, size, &block);
    if (status == EFI_SUCCESS) block_ = static_cast<T*>(block);
    return status;
  }

  // The out-parameter for a firmware call that allocates a block for its caller.
  T** receive() { return &block_; }

  // Installs the block as a configuration table. On success it is the kernel's.
  EFI_STATUS publish(const EFI_GUID& guid) {
    const EFI_STATUS status = install_config_table(guid, block_);
    if (status == EFI_SUCCESS) release();
    return status;
  }

  T* release() { return std::exchange(block_, nullptr); }
  T* get() const { return block_; }
  T& operator*() const { return *block_; }
  T* operator->() const { return block_; }

 private:
  T* block_ = nullptr;
};

// All the handles that have one protocol.
class HandleBuffer {
 public:
  EFI_STATUS locate(const EFI_GUID& protocol) {
    return boot_services()->LocateHandleBuffer(ByProtocol, &protocol, nullptr, &count_,
                                               buffer_.receive());
  }

  std::span<const EFI_HANDLE> handles() const { return {buffer_.get(), count_}; }

 private:
  Pool<EFI_HANDLE> buffer_;
  UINTN count_ = 0;
};
