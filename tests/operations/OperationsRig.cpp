/*
 * Builds the main window over recording fakes, runs each user command against it and reads back
 * what happened. The constructor registers the virtual adapter on the fake bus and has each bus
 * open return the adapter's device, passed through the wrapper set by WrapDevices. It gives the
 * dialog a timing whose pause only records the duration. The wrapper and the recorded pauses can
 * be reached from the transfer's worker while the test reads them, so both sit behind one mutex.
 * Each command queues the page and the file dialog's answer before the button's command, because
 * the handler consumes them while it runs.
 */
#include "OperationsRig.h"

#include "ui/WindowExpectations.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace std::chrono_literals;

WaitBounds RelaxedBounds() {
    WaitBounds bounds;
    bounds.silence = 20s;
    bounds.failedReadsInARow = 8;
    bounds.verdict = 30s;
    return bounds;
}

// The failed-read count matches RelaxedBounds; only the silence and verdict times shrink, so a
// silent adapter ends a test in seconds rather than tens of seconds.
WaitBounds QuickBounds() {
    WaitBounds bounds;
    bounds.silence = 1s;
    bounds.failedReadsInARow = 8;
    bounds.verdict = 3s;
    return bounds;
}

OperationsRig::OperationsRig(WaitBounds bounds) {
    // folder is initialised from temporaryFolder, which is declared before it, so it is already
    // set here; an empty path marks the test failed, but the rig is still built.
    if (folder.empty())
        ADD_FAILURE() << "no temporary folder";

    bus.AddAdapter(kAdapterPath);
    // Every open returns the adapter's device whatever interface it names; the wrapper is read
    // under the lock because WrapDevices may replace it while another thread opens a device.
    bus.SetDeviceFactory([this](const HidInterfaceInfo&) {
        HidDeviceHandle device = adapter->OpenDevice();
        std::lock_guard lock(mutex_);
        return wrap_ ? wrap_(std::move(device)) : device;
    });

    TransferTiming timing;
    timing.pause = [this](std::chrono::milliseconds duration) {
        std::lock_guard lock(mutex_);
        pauses_.push_back(duration);
    };
    // The clock stays real, so the silence and verdict bounds still measure wall time; only the
    // pauses are faked.
    timing.now = [] { return TransferTiming::Clock::now(); };
    timing.bounds = bounds;

    // files is the fault-injecting wrapper over the real POSIX files, so a test can set a full
    // disk or a failing commit.
    dialog = std::make_unique<CPavluneDlg>(port, bus, timing, WindowOperations{}, files);
    dialog->OnInitDialog();
    // Drops what initialisation logged, so the log starts with the test's own commands.
    port.ClearLog();
}

OperationsRig::~OperationsRig() {
    dialog.reset();  // stops whatever still runs before the files go
}

void OperationsRig::WrapDevices(std::function<HidDeviceHandle(HidDeviceHandle)> wrap) {
    std::lock_guard lock(mutex_);
    wrap_ = std::move(wrap);
}

void OperationsRig::Load(std::optional<std::string> path, int page) {
    port.SelectPage(page);
    port.QueueOpenAnswer(std::move(path));
    dialog->OnCommand(IDC_LOAD);
}

void OperationsRig::Initial() {
    dialog->OnCommand(IDC_INITIAL);
}

// Boxes are counted first, so one already shown does not end the wait; a cancelled dialog with a 0
// ms limit shows no new box, so Save returns false at once.
bool OperationsRig::Save(std::optional<std::string> path, int page, std::chrono::milliseconds limit) {
    port.SelectPage(page);
    port.QueueSaveAnswer(std::move(path));
    const std::size_t boxesBefore = port.MessageBoxes().size();
    dialog->OnCommand(IDOK);
    return port.RunUntil([&] { return port.MessageBoxes().size() > boxesBefore; }, limit);
}

// Keeps only the report of each received entry, in arrival order.
std::vector<HidReport> OperationsRig::Received() const {
    std::vector<HidReport> reports;
    for (const ReceivedReport& received : adapter->Received())
        reports.push_back(received.report);
    return reports;
}

// Returns a copy taken under the lock, so a worker may keep appending.
std::vector<std::chrono::milliseconds> OperationsRig::Pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
}

// One level only: subfolders appear by name but are not entered.
std::set<std::string> OperationsRig::FolderEntries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Stops at the first failing check, in the order written; the boxes are compared as one ordered
// list, and a mismatch lists every box shown.
testing::AssertionResult EndedAtRest(OperationsRig& rig, const std::vector<FakeMessageBox>& boxes, bool adapterHeld) {
    if (testing::AssertionResult enabled = OperationControlsEnabled(rig.port, true); !enabled)
        return enabled;
    if (rig.port.Control(IDC_PROGRESS).shown)
        return testing::AssertionFailure() << "the progress bar is shown";
    const std::vector<FakeMessageBox> shown = rig.port.MessageBoxes();
    if (shown != boxes) {
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "boxes shown:";
        for (const FakeMessageBox& box : shown)
            failure << " [" << box.text << " | " << box.caption << (box.owned ? " | owned" : "") << (box.icon == MessageIcon::Error ? " | error" : "") << "]";
        return failure << " (" << boxes.size() << " expected)";
    }
    if (rig.State().adapter.Held() != adapterHeld)
        return testing::AssertionFailure() << "the adapter handle is " << (adapterHeld ? "not held" : "still held");
    // A completionTimer of 0 means no completion is pending.
    if (rig.State().worker.joinable() || rig.State().completionTimer != 0 || rig.State().outputFile)
        return testing::AssertionFailure() << "a Save worker, completion or output file is left";
    for (const std::string& name : rig.FolderEntries())
        if (name.ends_with(".part"))
            return testing::AssertionFailure() << "a temporary file is left: " << name;
    return testing::AssertionSuccess();
}

FakeMessageBox OwnedBox(const std::string& text) {
    return {text, OperationsRig::kApplicationName, MessageIcon::None, true};
}

FakeMessageBox SaveFinishedBox() {
    return {"Finish", "Kestrin for Dulan Fight Stick VMU Tool", MessageIcon::None, false};
}

FakeMessageBox SaveErrorBox(const std::string& text) {
    return {text, "Error", MessageIcon::Error, false};
}

// Truncates any existing file; a failed open or write is not reported, so callers find out by
// reading the file back.
void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty vector, since the failed stream yields no bytes.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}
