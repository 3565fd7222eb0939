#include "boot/platform.h"

#include <string.h>

#include "boot/options.h"
#include "boot/processor.h"
#include "firmware/console.h"
#include "firmware/system.h"
#include "firmware/text.h"
#include "firmware/uefi/smbios.h"

namespace {

// TGran64 is a signed field of ID_AA64MMFR0_EL1, and a negative value means "not supported".
constexpr uint64_t MMFR0_TGRAN64_SIGN = uint64_t{1} << 27;

const EFI_SMBIOS_TABLE_HEADER* lookup_smbios_structure(EFI_SMBIOS_TYPE type) {
  EFI_SMBIOS_PROTOCOL* smbios = nullptr;
  if (locate_protocol(&smbios) != EFI_SUCCESS) return nullptr;
  uint16_t handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER* record = nullptr;
  if (smbios->GetNext(smbios, &handle, &type, &record, nullptr) != EFI_SUCCESS) return nullptr;
  return record;
}

// Strings are numbered from 1, and 0 gives the first as well.
const char* lookup_smbios_structure_string(const EFI_SMBIOS_TABLE_HEADER* record,
                                           const uint8_t* number_field) {
  if (record == nullptr) return nullptr;
  const char* text = reinterpret_cast<const char*>(record) + record->Length;
  for (int index = 1; index < *number_field; index++) {
    if (*text == '\0') return nullptr;
    text += strlen(text) + 1;
  }
  return text;
}

bool is_virtual_address_map_required() {
  const EFI_SMBIOS_TABLE_HEADER* record =
      lookup_smbios_structure(SMBIOS_TYPE_PROCESSOR_INFORMATION);
  if (record == nullptr) return false;
  const auto* processor = reinterpret_cast<const SMBIOS_PROCESSOR_INFORMATION*>(record);

  const uint32_t id = processor->ProcessorIdLow & 0xffff'000f;
  if (id == 0x0a16'0001 || id == 0x0a16'0002) return true;
  const char* version = lookup_smbios_structure_string(record, &processor->ProcessorVersion);
  return version != nullptr &&
         (has_prefix(version, "Ampere(TM) Altra(TM) Processor") || has_prefix(version, "eMAG"));
}

}  // namespace

EFI_STATUS check_cpu_compatibility() {
  if (is_virtual_address_map_required()) {
    log_message(LEVEL_WARNING "WARNING: Working around broken SetVirtualAddressMap()\n");
  } else {
    boot_options.novamap = true;
  }

  if ((read_id_aa64mmfr0_el1() & MMFR0_TGRAN64_SIGN) != 0) {
    log_message(LEVEL_ERROR "ERROR: This 64 KB granular kernel is not supported by your CPU\n");
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}
