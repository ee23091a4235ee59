#pragma once

// The end of a Save: a one-shot completion, 50 ms after the worker is done,
// that restores the window and shows the outcome.

#include "transfer/Operations.h"

#include <chrono>
#include <memory>

constexpr std::chrono::milliseconds kSaveCompletionDelay{50};

// From the worker's thread: hands to the window's thread the start of the
// one-shot completion timer (unless one is pending already, or the run has
// ended meanwhile). Returns at once; never waits for the window.
void StartSaveCompletion(TransferContext& context, const std::shared_ptr<SaveRun>& run);

// The completion, on the window's thread: hides the progress bar at 0,
// closes and clears the adapter handle, joins and releases the worker,
// clears the completion timer, unlocks the controls and shows the outcome
// in state.status in a box without an owner.
void OnSaveComplete(TransferContext& context, const std::shared_ptr<SaveRun>& run);
