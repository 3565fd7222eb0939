// Keeps PCI devices from writing to memory before the kernel has set up an IOMMU.
#pragma once

// Disconnects the firmware's drivers from the devices behind bridges, then stops every bridge from
// bus mastering.
void quiesce_pci_dma();
