// The secure-boot mode in which the machine was started.
#pragma once

#include "firmware/uefi/base.h"

inline constexpr EFI_GUID MOK_STATE_VARIABLE_GUID =
    make_guid(0x605dab50, 0xe046, 0x4300, 0xabb6, 0x3dd810dd8b23);

// The kernel receives these numbers.
enum class SecureBootState : int32_t {
  not_yet_read = 0,
  undetermined = 1,
  disabled = 2,
  enabled = 3
};

// Visible so that a test can start a new boot.
inline constinit SecureBootState secure_boot_state_cache = SecureBootState::not_yet_read;

// Worked out once; never `not_yet_read`.
SecureBootState query_secure_boot_state();
