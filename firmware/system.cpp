#include "firmware/system.h"

#include <span>

EFI_STATUS read_firmware_variable(const CHAR16* name, const EFI_GUID& vendor, uint32_t* attributes,
                                  UINTN* size, void* data) {
  return runtime_services()->GetVariable(name, &vendor, attributes, size, data);
}

void* find_config_table(EFI_GUID guid) {
  for (const EFI_CONFIGURATION_TABLE& entry :
       std::span(system_table->ConfigurationTable, system_table->NumberOfTableEntries)) {
    if (entry.VendorGuid == guid) return entry.VendorTable;
  }
  return nullptr;
}

EFI_STATUS install_config_table(const EFI_GUID& guid, void* table) {
  return boot_services()->InstallConfigurationTable(&guid, table);
}

void remove_config_table(const EFI_GUID& guid, void* table) {
  if (install_config_table(guid, nullptr) == EFI_SUCCESS) boot_services()->FreePool(table);
}
