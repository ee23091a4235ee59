#include "ui/PavluneApp.h"

#include "ui/PavluneDlg.h"

#include <utility>

CPavluneApp::CPavluneApp(WindowPort& port, HidBus& bus, TransferTiming timing, ImageFiles& files)
    : port_(port), bus_(bus), timing_(std::move(timing)), files_(files) {
}

bool CPavluneApp::InitInstance() {
    {
        CPavluneDlg dialog(port_, bus_, timing_, WindowOperations{}, files_);
        // The dialog's result does not matter: the application ends however
        // the window was closed.
        port_.RunModal(dialog);
    }
    return false;
}
