/*
 * Sends the same four bytes through extend_pcr_with_tagged_event and checks which device receives
 * them and which event record goes along. The first test adds the devices one after another, so
 * the order of its lines is part of what it checks.
 */
#include "features/measure.h"

#include "tests/fake/devices.h"

namespace {

EFI_STATUS measure(MeasuredEvent event) {
  return extend_pcr_with_tagged_event(to_address("data"), 4, event);
}

}  // namespace

TEST(Measure, TheTpmIsPreferredToConfidentialComputing) {
  FakeFirmware firmware;
  EXPECT_EQ(measure(MeasuredEvent::initrd), EFI_UNSUPPORTED);

  FakeCc cc;
  EXPECT_EQ(measure(MeasuredEvent::load_options), EFI_SUCCESS);
  // From here on both devices are present, and the single entry in cc.measurements shows that the
  // second event went to the TPM alone.
  FakeTcg2 tcg2;
  EXPECT_EQ(measure(MeasuredEvent::initrd), EFI_SUCCESS);

  ASSERT_EQ(cc.measurements.size(), 1U);
  EXPECT_EQ(cc.measurements[0].data, ascii("data"));
  // The first word is the size of the whole record: 26 bytes of fixed fields and 26 of text with
  // its NUL make 52, or 0x34.
  EXPECT_EQ(cc.measurements[0].record,
            hex("34000000 0e000000 0100 03000000 06000000 ed223b8f 1a000000") +
                ascii("LOADED_IMAGE::LoadOptions") + Bytes{0});
  ASSERT_EQ(tcg2.measurements.size(), 1U);
  EXPECT_EQ(tcg2.measurements[0].record,
            hex("27000000 0e000000 0100 09000000 06000000 ec223b8f 0d000000") +
                ascii("Vemox initrd") + Bytes{0});
  EXPECT_EQ(firmware.console, "");
}

TEST(Measure, AFailureWarns) {
  for (const char* failing : {"MapPcrToMrIndex", "AllocatePool", "HashLogExtendEvent"}) {
    FakeFirmware firmware;
    FakeCc cc;
    firmware.fail(failing, EFI_UNSUPPORTED);
    EXPECT_EQ(measure(MeasuredEvent::load_options), EFI_UNSUPPORTED);
    EXPECT_EQ(firmware.console,
              message("WARNING: Failed to measure data for event 1: 0x8000000000000003"));
    EXPECT_TRUE(cc.measurements.empty());
  }
}
