/*
 * Runs quiesce_pci_dma over fake devices and checks which handles are disconnected, which command
 * registers change and what is reported.
 */
#include "features/pci.h"

#include "tests/fake/devices.h"

TEST(Pci, DevicesBehindBridgesAreDisconnectedBeforeBridgesStopMastering) {
  FakeFirmware firmware;
  FakePciDevice root_bridge(0, 0x0604);
  FakePciDevice root_disk(0, 0x0108);
  FakePciDevice idle_bridge(1, 0x0604, 0x0003);
  FakePciDevice display(1, 0x0300);
  FakePciDevice network(2, 0x0200);
  // The hook looks at the moment of each disconnect: bit 2, bus mastering, must still be set in
  // the bridge, which goes from 0x0107 to 0x0103 only afterwards.
  firmware.before_call = [&](const std::string& name) {
    if (name == "DisconnectController") EXPECT_EQ(root_bridge.command(), 0x0107);
  };
  quiesce_pci_dma();
  EXPECT_THAT(firmware.disconnected, testing::ElementsAre(&idle_bridge.handle, &network.handle));
  EXPECT_EQ(root_bridge.command(), 0x0103);
  // idle_bridge starts without that bit, so it needs no write.
  EXPECT_EQ(firmware.count("Pci.Write"), 1);
  EXPECT_EQ(firmware.console, "");
}

TEST(Pci, FailuresAreReportedAndPassedOver) {
  FakeFirmware firmware;
  // This first call finds no devices at all and yields the first of the two messages.
  quiesce_pci_dma();
  FakePciDevice first(0, 0x0604);
  FakePciDevice second(0, 0x0604);
  firmware.fail("Pci.Write", EFI_DEVICE_ERROR, 1);
  quiesce_pci_dma();
  EXPECT_EQ(second.command(), 0x0103);
  EXPECT_EQ(firmware.console, message("ERROR: Failed to locate PCI I/O handles") +
                                  message("ERROR: Failed to disable PCI busmastering"));
}
