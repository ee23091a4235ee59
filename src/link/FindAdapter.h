#pragma once

// Finding the adapter among the HID interfaces present.

#include "link/AdapterIds.h"
#include "link/HidBus.h"

// How many interface indexes a scan visits: 0 to 254.
constexpr int kHidScanCount = 255;

// Takes one snapshot of the bus and opens the interface with the adapter's
// vendor and product IDs that has the highest index below kHidScanCount.
// Every other handle the scan opened is closed before it returns. Null when
// no adapter is present or none could be opened. The caller owns the result.
HidDeviceHandle FindAdapter(HidBus& bus);
