#pragma once

// The record shared by the operations, the Save worker, the Save completion,
// the device-event handler and the close handling. One transfer runs at a
// time: every operation keeps the controls that start the others locked.
// Fields that the Save worker shares with the window's thread are atomic or
// locked; the others are handed over by starting and joining the worker.

#include "image/VmuImage.h"
#include "link/AdapterSlot.h"
#include "link/HidReport.h"
#include "transfer/TransferStatus.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct TransferState {
    AdapterSlot adapter;

    std::atomic<int> uploadPage{0};  // page written by Load or Initial
    std::atomic<int> savePage{0};    // page read by Save
    std::atomic<int> block{0};       // block in transfer
    std::atomic<std::uint16_t> checksum{0};  // the running block checksum

    // The device-order image Load or Initial is sending; window thread only.
    std::vector<std::uint8_t> uploadImage;

    // The last report read, and the transfer that reads owns it.
    HidReport rxReport;

    std::atomic<int> expectedCode{0x80};  // next download chunk code awaited
    std::atomic<ImageOrder> saveOrder{ImageOrder::Device};
    std::atomic<TransferStatus> status{TransferStatus::None};
};
