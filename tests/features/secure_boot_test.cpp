/*
 * Feeds query_secure_boot_state with combinations of three variables and checks the resulting
 * state and its console message. Every case asks twice, the second time without any variables.
 */
#include "features/secure_boot.h"

#include "tests/fake/firmware.h"

TEST(SecureBoot, ThreeVariablesDecideTheStateOnce) {
  // The index is the expected state, so states 0 and 2 print nothing.
  const std::string messages[] = {"",
                                  message("ERROR: Could not determine UEFI Secure Boot status."),
                                  "", message("UEFI Secure Boot is enabled.")};
  // A SecureBoot value of the wrong length gives state 1. MokSBStateRT lifts the enabled state
  // only if it is the single byte 1 and attribute bit 0, non-volatile, is clear: 6 counts, 7 does
  // not.
  const struct {
    Bytes secure_boot, setup_mode, mok_state;  // empty: no such variable
    uint32_t mok_attributes;
    int state;
  } cases[] = {
      {{}, {}, {}, 0, 2},    {{1, 0}, {}, {}, 0, 1},   {{0}, {0}, {}, 0, 2},  {{1}, {1}, {}, 0, 2},
      {{2}, {}, {}, 0, 3},   {{1}, {2}, {}, 0, 3},     {{1}, {0}, {1}, 6, 2}, {{1}, {0}, {1}, 7, 3},
      {{1}, {0}, {2}, 6, 3}, {{1}, {0}, {1, 0}, 6, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    FakeFirmware firmware;
    boot_options.log_level = 10;
    firmware.variables = {
        {u"SecureBoot", {EFI_GLOBAL_VARIABLE, c.secure_boot}},
        {u"SetupMode", {EFI_GLOBAL_VARIABLE, c.setup_mode}},
        {u"MokSBStateRT", {MOK_STATE_VARIABLE_GUID, c.mok_state, c.mok_attributes}}};
    std::erase_if(firmware.variables, [](const auto& entry) { return entry.second.data.empty(); });
    EXPECT_EQ(static_cast<int>(query_secure_boot_state()), c.state);
    firmware.variables.clear();
    // The answer must come from memory now, and the message must not appear again.
    EXPECT_EQ(static_cast<int>(query_secure_boot_state()), c.state);
    EXPECT_EQ(firmware.console, messages[c.state]);
  }
}
