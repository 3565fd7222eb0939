#include "features/pci.h"

#include "firmware/console.h"
#include "firmware/pool.h"
#include "firmware/uefi/pci_io.h"

namespace {

constexpr uint32_t COMMAND_OFFSET = 0x04;
constexpr uint32_t CLASS_OFFSET = 0x0a;
constexpr uint16_t COMMAND_BUS_MASTER = 4;
constexpr uint16_t CLASS_VGA_DISPLAY = 0x0300;
constexpr uint16_t CLASS_PCI_BRIDGE = 0x0604;

bool read_config_word(EFI_PCI_IO_PROTOCOL* pci, uint32_t offset, uint16_t* word) {
  return pci->Pci.Read(pci, EfiPciIoWidthUint16, offset, 1, word) == EFI_SUCCESS;
}

bool is_behind_bridge(EFI_PCI_IO_PROTOCOL* pci) {
  UINTN segment = 0;
  UINTN bus = 0;
  UINTN device = 0;
  UINTN function = 0;
  return pci->GetLocation(pci, &segment, &bus, &device, &function) == EFI_SUCCESS && bus != 0;
}

// A display keeps its driver, since the kernel goes on using the framebuffer.
void disconnect_if_behind_bridge(EFI_HANDLE handle) {
  EFI_PCI_IO_PROTOCOL* pci = nullptr;
  if (get_protocol(handle, &pci) != EFI_SUCCESS || !is_behind_bridge(pci)) return;
  uint16_t device_class = 0;
  if (read_config_word(pci, CLASS_OFFSET, &device_class) && device_class != CLASS_VGA_DISPLAY)
    boot_services()->DisconnectController(handle, nullptr, nullptr);
}

void stop_bus_mastering_if_bridge(EFI_HANDLE handle) {
  EFI_PCI_IO_PROTOCOL* pci = nullptr;
  if (get_protocol(handle, &pci) != EFI_SUCCESS || pci == nullptr) return;
  uint16_t device_class = 0;
  if (!read_config_word(pci, CLASS_OFFSET, &device_class) || device_class != CLASS_PCI_BRIDGE)
    return;
  uint16_t command = 0;
  if (!read_config_word(pci, COMMAND_OFFSET, &command) || (command & COMMAND_BUS_MASTER) == 0)
    return;
  command &= ~COMMAND_BUS_MASTER;
  if (pci->Pci.Write(pci, EfiPciIoWidthUint16, COMMAND_OFFSET, 1, &command) != EFI_SUCCESS)
    log_message(LEVEL_ERROR "ERROR: Failed to disable PCI busmastering\n");
}

}  // namespace

void quiesce_pci_dma() {
  HandleBuffer devices;
  if (devices.locate(EFI_PCI_IO_PROTOCOL_GUID) != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Failed to locate PCI I/O handles\n");
    return;
  }
  // Two passes, because a driver may need DMA to shut its device down.
  for (EFI_HANDLE handle : devices.handles()) disconnect_if_behind_bridge(handle);
  for (EFI_HANDLE handle : devices.handles()) stop_bus_mastering_if_bridge(handle);
}
