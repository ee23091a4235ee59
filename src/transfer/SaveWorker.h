#pragma once

// The Save worker: everything of a Save between the first request, which
// the command handler sends, and the start of the completion.

#include "transfer/Operations.h"

#include <memory>
#include <optional>
#include <stop_token>

// How long one read of the worker waits at most before it looks at the stop
// request and its bounds again. Closing the window waits for the worker, so
// this bounds the time closing takes.
constexpr std::chrono::milliseconds kSaveReadSlice{100};

// The worker thread's body. Waits until run->published, then receives the
// page (ReceivePage), commits the output file when all of it arrived and
// discards it on every other end, writes state.status, and hands the start
// of the completion to the window's thread. When `stop` is requested it
// discards the file and returns without touching status or the window.
void SaveWorker(TransferContext& context, const std::shared_ptr<SaveRun>& run, std::stop_token stop);

// Receives blocks state.block to 255 of page state.savePage, chunk by
// chunk, checking each chunk and appending its payload to state.outputFile
// in state.saveOrder; acknowledges each block and requests the next, and
// hands each new progress position to `progress`. Returns the outcome:
// Finished, ReadError (an unexpected code; the adapter cleared or closed;
// no report for timing.bounds.silence; no awaited chunk for
// timing.bounds.verdict; timing.bounds.failedReadsInARow failed reads in a
// row), ChecksumError, or FileWriteError. Returns nothing when `stop` was
// requested. Never waits longer than kSaveReadSlice without looking at `stop`.
std::optional<TransferStatus> ReceivePage(TransferState& state, const TransferTiming& timing, std::stop_token stop,
                                          const std::function<void(int position)>& progress);
