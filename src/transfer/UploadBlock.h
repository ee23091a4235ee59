#pragma once

// Writing one 512-byte block into one page of the adapter.

#include "image/VmuImage.h"
#include "link/HidDevice.h"
#include "transfer/TransferTiming.h"

#include <cstdint>
#include <span>

struct TransferState;

// Sends the block as the nine upload chunks, codes 0x00 to 0x08, with the
// running checksum in `state.checksum` (zero on entry; the sum of all 512
// bytes on return) and a 2 ms pause after each of chunks 0 to 7, then reads
// replies into `state.rxReport` until the adapter decides.
//
// Returns true when the adapter accepted the block (UploadAccepted), false
// when it rejected it: a reply without the marker or with any code but
// UploadAccepted and UploadBusy; a null or closed device; no report for
// timing.bounds.silence; timing.bounds.failedReadsInARow failed reads in a
// row; or no verdict within timing.bounds.verdict. Shows nothing and closes
// nothing.
bool UploadBlock(TransferState& state, HidDevice* adapter, int page, int block, std::span<const std::uint8_t, kBlockSize> data, const TransferTiming& timing);
