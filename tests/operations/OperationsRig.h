#pragma once

// The main window's logic as the program runs it, on recording fakes of the
// window port and the HID bus, with the virtual adapter behind the bus and
// real files in a fresh temporary folder. Pauses are recorded through the
// timing seam instead of slept, so a page takes milliseconds, not seconds.

#include "TestDoubles.h"
#include "fakes/FakeHidBus.h"
#include "fakes/FakeWindowPort.h"
#include "platform/posix/PosixImageFiles.h"
#include "support/TemporaryDirectory.h"
#include "ui/PavluneDlg.h"
#include "virtual/VirtualAdapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Bounds far above anything a healthy exchange needs, even on a loaded
// machine under a sanitizer.
WaitBounds RelaxedBounds();
// Short bounds for the tests of a silent or failing adapter.
WaitBounds QuickBounds();

class OperationsRig {
public:
    static constexpr const char* kAdapterPath = "virtual-adapter";
    // The caption of the window's own boxes: FakeWindowPort's executable.
    static constexpr const char* kApplicationName = "pavlune";

    explicit OperationsRig(WaitBounds bounds = RelaxedBounds());
    ~OperationsRig();
    OperationsRig(const OperationsRig&) = delete;
    OperationsRig& operator=(const OperationsRig&) = delete;

    // Each command as the user gives it: page chosen, then the button. The
    // file dialog answers `path` (nullopt: cancelled). Load and Initial
    // return with their command. Save returns once its completion has shown
    // a box, or after `limit`; false then.
    void Load(std::optional<std::string> path, int page);
    void Initial();
    bool Save(std::optional<std::string> path, int page, std::chrono::milliseconds limit = std::chrono::seconds(30));

    // What reached the adapter, in order.
    std::vector<HidReport> Received() const;
    std::vector<std::chrono::milliseconds> Pauses() const;
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    std::set<std::string> FolderEntries() const;
    TransferState& State() { return dialog->State(); }

    // Puts `wrap` around every device the bus opens from now on.
    void WrapDevices(std::function<HidDeviceHandle(HidDeviceHandle)> wrap);

    std::shared_ptr<VirtualAdapter> adapter = VirtualAdapter::Create();
    FakeHidBus bus;
    FakeWindowPort port;
    PosixImageFiles diskFiles;
    FaultyImageFiles files{diskFiles};
    TemporaryDirectory temporaryFolder{"pavlune-ops"};
    const std::filesystem::path folder = temporaryFolder.Path();
    std::unique_ptr<CPavluneDlg> dialog;

private:
    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> pauses_;
    std::function<HidDeviceHandle(HidDeviceHandle)> wrap_;
};

// The window at rest after an operation's end, as its state table says: the
// four controls enabled, the progress bar hidden, exactly `boxes` shown,
// the adapter handle held or not, no Save worker or completion left, and no
// temporary file left in the rig's folder.
testing::AssertionResult EndedAtRest(OperationsRig& rig, const std::vector<FakeMessageBox>& boxes, bool adapterHeld);

// The boxes, as the window shows them.
FakeMessageBox OwnedBox(const std::string& text);      // captioned with the application's name, no icon
FakeMessageBox SaveFinishedBox();                      // unowned, the window title, no icon
FakeMessageBox SaveErrorBox(const std::string& text);  // unowned, "Error", error icon

// Writes `bytes` to `path`.
void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
