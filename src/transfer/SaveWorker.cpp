#include "transfer/SaveWorker.h"

#include "link/ReportChannel.h"
#include "transfer/ReplyWait.h"
#include "transfer/SaveCompletion.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

bool WritePayload(OutputFile& file, std::span<const std::uint8_t> payload, ImageOrder order) {
    if (order == ImageOrder::Device)
        return file.Write(payload);
    // Chunks start at multiples of 4 within the block and carry multiples of
    // 4 bytes, so swapping chunk by chunk swaps the whole image.
    std::array<std::uint8_t, kChunkDataSize> scratch{};
    const std::span<std::uint8_t> swapped(scratch.data(), payload.size());
    std::copy(payload.begin(), payload.end(), swapped.begin());
    WordSwapInPlace(swapped);
    return file.Write(swapped);
}

// Sends to the adapter if it is still held; the result is not examined.
void SendIfHeld(TransferState& state, const HidReport& report) {
    if (const HidDeviceHandle adapter = state.adapter.Get())
        ReportChannel(*adapter).WriteReport(report);
}

}  // namespace

std::optional<TransferStatus> ReceivePage(TransferState& state, const TransferTiming& timing, std::stop_token stop,
                                          const std::function<void(int position)>& progress) {
    // The stall bound counts from the last awaited chunk: busy replies and
    // reports without the marker are not progress.
    ReplyWait wait(timing);

    while (!stop.stop_requested()) {
        const HidDeviceHandle adapter = state.adapter.Get();
        if (!adapter)
            return TransferStatus::ReadError;  // unplugged: no chunk can come

        switch (wait.Next(*adapter, state.rxReport, kSaveReadSlice)) {
            case ReplyWait::Outcome::Report:
                break;
            case ReplyWait::Outcome::KeepWaiting:
                continue;
            case ReplyWait::Outcome::GiveUp:
                return TransferStatus::ReadError;
        }

        const HidReport& rx = state.rxReport;
        if (rx.Marker() != kReportMarker)
            continue;  // not ours: skipped
        const int expected = state.expectedCode;
        if (rx.Code() != expected) {
            if (rx.Code() == CodeByte(ReportCode::DownloadBusy))
                continue;
            return TransferStatus::ReadError;
        }

        const int chunk = expected - CodeByte(ReportCode::DownloadChunk);
        const std::span<const std::uint8_t> payload = rx.Payload().first(ChunkDataSize(chunk));
        state.checksum = BlockChecksum(state.checksum, payload);
        // Chunk 0 carries no checksum; damage to it shows at chunk 1.
        if (chunk != 0 && rx.CarriedChecksum() != state.checksum)
            return TransferStatus::ChecksumError;
        if (!WritePayload(*state.outputFile, payload, state.saveOrder))
            return TransferStatus::FileWriteError;
        wait.MarkProgress();

        if (chunk < kChunksPerBlock - 1) {
            state.expectedCode = expected + 1;
            continue;
        }
        const int page = state.savePage;
        const int block = state.block;
        SendIfHeld(state, MakeDownloadBlockDone(page, block));
        if (block >= kBlockCount - 1)
            return TransferStatus::Finished;
        state.expectedCode = CodeByte(ReportCode::DownloadChunk);
        state.block = block + 1;
        state.checksum = 0;
        if (const HidDeviceHandle held = state.adapter.Get()) {
            ReportChannel(*held).WriteReport(MakeDownloadRequest(page, block + 1));
            progress((block + 1) * 100 / kBlockCount);
        }
    }
    return std::nullopt;
}

void SaveWorker(TransferContext& context, const std::shared_ptr<SaveRun>& run, std::stop_token stop) {
    TransferState& state = context.state;
    // The handler stores the thread in `worker` before it lets the worker
    // look at anything.
    run->published.wait(false);

    auto progress = [&context, run](int position) {
        // Posted, never waited for: the window's thread may be busy closing
        // and waiting for this very worker.
        context.window.PostToWindowThread([&context, run, position] {
            if (!run->ended)
                context.window.SetProgress(position);
        });
    };
    std::optional<TransferStatus> outcome = ReceivePage(state, context.timing, stop, progress);

    // A page that is not complete never replaces the target.
    if (outcome == TransferStatus::Finished && !stop.stop_requested()) {
        if (!state.outputFile->Commit())
            outcome = TransferStatus::FileWriteError;
    } else {
        state.outputFile->Discard();
    }
    state.outputFile.reset();

    if (!outcome || stop.stop_requested())
        return;               // the close handling stopped us: no outcome, no window
    state.status = *outcome;  // before the completion is started
    StartSaveCompletion(context, run);
}
