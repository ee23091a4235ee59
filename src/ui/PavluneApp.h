#pragma once

// The application: runs the main window modally and ends when it closes.
// The program reads no command line and keeps no settings.

#include "link/HidBus.h"
#include "transfer/ImageFiles.h"
#include "transfer/Operations.h"
#include "transfer/TransferTiming.h"
#include "ui/WindowPort.h"

class CPavluneApp {
public:
    // `files` is handed on to the main window; the program passes its real
    // file port.
    CPavluneApp(WindowPort& port, HidBus& bus, TransferTiming timing = TransferTiming::Real(), ImageFiles& files = UnwiredImageFiles());

    // Creates the main window, runs it modally until it ends, then destroys
    // it, which stops whatever still runs and releases the adapter handle.
    // Returns false: there is no message loop after the window.
    bool InitInstance();

private:
    WindowPort& port_;
    HidBus& bus_;
    TransferTiming timing_;
    ImageFiles& files_;
};
