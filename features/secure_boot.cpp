#include "features/secure_boot.h"

#include "firmware/console.h"
#include "firmware/system.h"

namespace {

struct ByteVariable {
  EFI_STATUS status;
  uint8_t value;
};

ByteVariable read_byte_variable(const CHAR16* name, const EFI_GUID& vendor,
                                uint32_t* attributes = nullptr) {
  uint8_t value = 0;
  UINTN size = sizeof(value);
  const EFI_STATUS status = read_firmware_variable(name, vendor, attributes, &size, &value);
  return {status, value};
}

// Only a volatile variable was set during this boot. A running system could have stored any other.
bool has_owner_disabled_validation() {
  uint32_t attributes = 0;
  const ByteVariable state =
      read_byte_variable(u"MokSBStateRT", MOK_STATE_VARIABLE_GUID, &attributes);
  return state.status == EFI_SUCCESS && (attributes & EFI_VARIABLE_NON_VOLATILE) == 0 &&
         state.value == 1;
}

SecureBootState determine_secure_boot_state() {
  const ByteVariable secure_boot = read_byte_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE);
  if (secure_boot.status == EFI_NOT_FOUND) return SecureBootState::disabled;
  if (secure_boot.status != EFI_SUCCESS) {
    log_message(LEVEL_ERROR "ERROR: Could not determine UEFI Secure Boot status.\n");
    return SecureBootState::undetermined;
  }
  const ByteVariable setup_mode = read_byte_variable(u"SetupMode", EFI_GLOBAL_VARIABLE);
  if (secure_boot.value == 0 || setup_mode.value == 1 || has_owner_disabled_validation())
    return SecureBootState::disabled;
  log_message(LEVEL_INFO "UEFI Secure Boot is enabled.\n");
  return SecureBootState::enabled;
}

}  // namespace

SecureBootState query_secure_boot_state() {
  if (secure_boot_state_cache == SecureBootState::not_yet_read)
    secure_boot_state_cache = determine_secure_boot_state();
  return secure_boot_state_cache;
}
