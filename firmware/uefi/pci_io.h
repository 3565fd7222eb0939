// UEFI, "EFI PCI I/O Protocol".
#pragma once

#include "firmware/uefi/base.h"

inline constexpr EFI_GUID EFI_PCI_IO_PROTOCOL_GUID =
    make_guid(0x4cf5b200, 0x68b8, 0x4ca5, 0x9eec, 0xb23e3f50029a);

enum EFI_PCI_IO_PROTOCOL_WIDTH : uint32_t { EfiPciIoWidthUint16 = 1 };

struct EFI_PCI_IO_PROTOCOL {
  static constexpr const EFI_GUID& GUID = EFI_PCI_IO_PROTOCOL_GUID;
  using ConfigAccess = EFI_STATUS (*)(EFI_PCI_IO_PROTOCOL*, EFI_PCI_IO_PROTOCOL_WIDTH,
                                      uint32_t offset, UINTN count, void* buffer);

  void* unused0[6];  // PollMem, PollIo, Mem, Io
  struct {
    ConfigAccess Read;
    ConfigAccess Write;
  } Pci;
  void* unused1[6];  // CopyMem to Flush
  EFI_STATUS (*GetLocation)(EFI_PCI_IO_PROTOCOL*, UINTN* segment, UINTN* bus, UINTN* device,
                            UINTN* function);
};
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Pci.Read) == 48);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Pci.Write) == 56);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == 112);
