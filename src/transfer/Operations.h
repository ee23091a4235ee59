#pragma once

// The three operations of the main window and the close handling's part in
// them. Each command handler runs on the window's thread.

#include "link/HidBus.h"
#include "transfer/ImageFiles.h"
#include "transfer/TransferState.h"
#include "transfer/TransferTiming.h"
#include "transfer/TransferWindow.h"

// What an operation works with. The window keeps one context for its whole
// life: a Save worker and its completion use it after the command handler
// has returned.
struct TransferContext {
    TransferState& state;
    TransferWindow& window;
    HidBus& bus;
    TransferTiming timing;
    ImageFiles& files;
};

// "Load from PC" (command IDC_LOAD): a file into the selected page.
void LoadFromPc(TransferContext& context);
// "Save to PC" (command IDOK): the selected page into a file, on a worker.
void SaveToPc(TransferContext& context);
// "Initial" (command IDC_INITIAL): formats all ten pages.
void InitialFormat(TransferContext& context);
// The close handling's part: stops a running Save worker promptly and
// cancels its pending completion; nothing is shown and no control changes.
void StopSave(TransferContext& context);
