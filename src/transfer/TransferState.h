#pragma once

// The record shared by the operations, the Save worker, the Save completion,
// the device-event handler and the close handling. One transfer runs at a
// time: every operation keeps the controls that start the others locked.
// Fields that the Save worker shares with the window's thread are atomic or
// locked; the others are handed over by starting and joining the worker.

#include "image/VmuImage.h"
#include "link/AdapterSlot.h"
#include "link/HidReport.h"
#include "transfer/ImageFiles.h"
#include "transfer/TransferStatus.h"
#include "transfer/TransferWindow.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// What one Save shares with the calls its worker hands to the window's
// thread (progress, the start of the completion) and with its completion
// timer. Those calls may still be queued when the window closes; the close
// handling and the completion mark the run ended, and a call that finds it
// ended touches neither the window nor the state.
struct SaveRun {
    // Set once `worker` holds the thread; the worker waits for it before
    // its first check.
    std::atomic<bool> published{false};
    std::atomic<bool> ended{false};
};

struct TransferState {
    AdapterSlot adapter;

    std::atomic<int> uploadPage{0};          // page written by Load or Initial
    std::atomic<int> savePage{0};            // page read by Save
    std::atomic<int> block{0};               // block in transfer
    std::atomic<std::uint16_t> checksum{0};  // the running block checksum

    // The device-order image Load or Initial is sending; window thread only.
    std::vector<std::uint8_t> uploadImage;

    // The last report read, and the transfer that reads owns it.
    HidReport rxReport;

    std::atomic<int> expectedCode{0x80};  // next download chunk code awaited
    std::atomic<ImageOrder> saveOrder{ImageOrder::Device};
    std::atomic<TransferStatus> status{TransferStatus::None};

    // Save only. The handler creates the output file; the worker writes it
    // and commits or discards it; the window's thread looks at it again
    // only after joining the worker.
    std::unique_ptr<OutputFile> outputFile;
    // The pending Save completion, 0 = none. Window's thread.
    std::atomic<TransferWindow::TimerId> completionTimer{0};
    // The running Save, shared with its posted calls. Window's thread.
    std::shared_ptr<SaveRun> saveRun;
    // The running Save worker. Window's thread. Declared last so that it is
    // stopped and joined before any field it uses goes away.
    std::jthread worker;
};
