// The way to the firmware: its system table, protocols, variables and configuration tables.
#pragma once

#include "firmware/uefi/system_table.h"

// Stored by the entry point before anything else runs. The firmware clears its BootServices
// pointer at the exit from boot services, which is the only record that the exit has happened.
inline constinit EFI_SYSTEM_TABLE* system_table = nullptr;

inline EFI_BOOT_SERVICES* boot_services() { return system_table->BootServices; }
inline EFI_RUNTIME_SERVICES* runtime_services() { return system_table->RuntimeServices; }

// UEFI maps memory one to one, so physical addresses and pointers are the same numbers.
template <typename T = void>
T* to_pointer(EFI_PHYSICAL_ADDRESS address) {
  return reinterpret_cast<T*>(address);
}
inline EFI_PHYSICAL_ADDRESS to_address(const void* pointer) {
  return reinterpret_cast<EFI_PHYSICAL_ADDRESS>(pointer);
}

// In these three the protocol's type supplies its GUID.
template <typename Protocol>
EFI_STATUS locate_protocol(Protocol** protocol) {
  return boot_services()->LocateProtocol(&Protocol::GUID, nullptr,
                                         reinterpret_cast<void**>(protocol));
}

template <typename Protocol>
EFI_STATUS get_protocol(EFI_HANDLE handle, Protocol** protocol) {
  return boot_services()->HandleProtocol(handle, &Protocol::GUID,
                                         reinterpret_cast<void**>(protocol));
}

// Leaves `path` at the first node behind the device that has the protocol.
template <typename Protocol>
EFI_STATUS locate_protocol_on_path(const EFI_DEVICE_PATH_PROTOCOL** path, Protocol** protocol) {
  EFI_HANDLE device = nullptr;
  if (EFI_STATUS status = boot_services()->LocateDevicePath(&Protocol::GUID, path, &device);
      status != EFI_SUCCESS)
    return status;
  return get_protocol(device, protocol);
}

// `attributes` may be null.
EFI_STATUS read_firmware_variable(const CHAR16* name, const EFI_GUID& vendor, uint32_t* attributes,
                                  UINTN* size, void* data);

// The first table with this GUID, or null.
void* find_config_table(EFI_GUID guid);

EFI_STATUS install_config_table(const EFI_GUID& guid, void* table);

// Withdraws the table and frees its pool block. A table that the firmware will not withdraw stays
// allocated, since its readers can still find it.
void remove_config_table(const EFI_GUID& guid, void* table);
