#pragma once

// The operations the main window's commands and close handling run. The
// program takes the defaults; the window's own tests put stand-ins in their
// place, so that they can run a command that pumps messages or shows a box
// without an adapter protocol behind it.

#include "transfer/Operations.h"

#include <functional>

struct WindowOperations {
    using Operation = std::function<void(TransferContext& context)>;

    Operation save = SaveToPc;          // IDOK
    Operation load = LoadFromPc;        // IDC_LOAD
    Operation initial = InitialFormat;  // IDC_INITIAL
    Operation stopSave = StopSave;      // the close handling
};
