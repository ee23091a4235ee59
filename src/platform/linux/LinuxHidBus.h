#pragma once

// The bus the program uses on Linux: the virtual adapters of the user's
// runtime folder first, then the machine's real HID interfaces, so that a
// real adapter, listed later, wins over a virtual one.

#include "link/HidBus.h"

#include <memory>

std::unique_ptr<HidBus> MakeLinuxHidBus();
