#include "ui/PavluneDlg.h"

#include "link/FindAdapter.h"
#include "ui/WindowTexts.h"

#include <utility>

CPavluneDlg::CPavluneDlg(WindowPort& port, HidBus& bus, TransferTiming timing, WindowOperations operations, ImageFiles& files)
    : port_(port), bus_(bus), operations_(std::move(operations)), context_{state_, *this, bus, std::move(timing), files} {
}

CPavluneDlg::~CPavluneDlg() {
    // However the dialog ended, nothing may reach the state or the window
    // once this object is gone.
    StopWhatRuns();
}

bool CPavluneDlg::OnInitDialog() {
    port_.SetWindowIcon(IDR_MAINFRAME);
    port_.SetWindowTitle(kWindowTitle);

    port_.SetControlFont(IDC_STATIC, kTextFontFamily, kTextFontPointSize);
    port_.SetControlText(IDC_STATIC, kInstructionText);
    port_.SetControlFont(IDC_STATUS, kTextFontFamily, kTextFontPointSize);
    port_.ShowControl(IDC_STATUS, false);

    port_.SetProgressPosition(0);
    port_.SetComboSelection(0);

    state_.adapter.Store(FindAdapter(bus_));
    if (state_.adapter.Held())
        ShowConnected();
    else
        ShowDisconnected();

    // Last, so that no event can arrive before the first view is set.
    RegisterForDeviceEvents();
    return true;
}

void CPavluneDlg::RegisterForDeviceEvents() {
    // The bus delivers nothing once the registration has ended, and the
    // registration ends before this object does, so `this` stays valid for
    // every event that arrives.
    WindowPort& port = port_;
    registration_ = bus_.RegisterForEvents([&port](std::function<void()> call) { port.PostToWindowThread(std::move(call)); },
                                           [this](std::uint32_t event) { OnDeviceChange(event, 0); });
}

bool CPavluneDlg::OnDeviceChange(std::uint32_t event, std::uintptr_t /*data*/) {
    if (event == kDeviceArrival) {
        if (state_.adapter.Held())
            return true;
        state_.adapter.Store(FindAdapter(bus_));
        if (state_.adapter.Held())
            ShowConnected();
    } else if (event == kDeviceRemoveComplete) {
        // Any device's removal lands here; only a scan tells whether it
        // was the adapter. The probe's handle is not kept: the handle held
        // stays the one the transfers use.
        if (HidDeviceHandle probe = FindAdapter(bus_)) {
            probe->Close();
            return true;
        }
        state_.adapter.Clear();
        ShowDisconnected();
    }
    return true;
}

void CPavluneDlg::OnCommand(int id) {
    switch (id) {
        case IDOK:
            RunCommand(operations_.save);
            break;
        case IDC_LOAD:
            RunCommand(operations_.load);
            break;
        case IDC_INITIAL:
            RunCommand(operations_.initial);
            break;
        case IDCANCEL:
            // Keys that reach the window through a running Load's or
            // Initial's message pump bypass the dialog's keyboard handling:
            // Escape there closes nothing. The close box still does.
            if (commandDepth_ > 0)
                break;
            OnClose();
            break;
        default:
            break;
    }
}

void CPavluneDlg::RunCommand(const WindowOperations::Operation& operation) {
    if (closed_ || !operation)
        return;
    ++commandDepth_;
    operation(context_);
    --commandDepth_;
    if (commandDepth_ == 0 && endPending_) {
        endPending_ = false;
        // The close steps already ran, but the handler may have started
        // something since (a Save whose file dialog was open at the close).
        StopWhatRuns();
        port_.EndDialog(IDCANCEL);
    }
}

void CPavluneDlg::OnClose() {
    StopWhatRuns();
    closed_ = true;
    if (commandDepth_ > 0)
        endPending_ = true;
    else
        port_.EndDialog(IDCANCEL);
}

void CPavluneDlg::StopWhatRuns() {
    registration_.reset();
    if (operations_.stopSave)
        operations_.stopSave(context_);
}
