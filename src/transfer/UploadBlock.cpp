#include "transfer/UploadBlock.h"

#include "link/HidReport.h"
#include "link/ReportChannel.h"
#include "transfer/TransferState.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::chrono::milliseconds kPauseAfterChunk{2};  // after chunks 0 to 7, none after chunk 8

void SendChunks(TransferState& state, ReportChannel& channel, int page, int block, std::span<const std::uint8_t, kBlockSize> data,
                const TransferTiming& timing) {
    for (int chunk = 0; chunk < kChunksPerBlock; ++chunk) {
        std::span<const std::uint8_t> chunkData = data.subspan(ChunkOffsetInBlock(chunk), ChunkDataSize(chunk));
        // The payload is added first, chunk 0's too; chunks 1 to 8 then
        // carry the sum including themselves.
        state.checksum = BlockChecksum(state.checksum, chunkData);
        channel.WriteReport(MakeUploadChunk(chunk, page, block, state.checksum, chunkData));  // result not examined
        if (chunk < kChunksPerBlock - 1)
            timing.pause(kPauseAfterChunk);
    }
}

enum class Verdict { Accepted, Rejected, Pending };

Verdict Judge(const HidReport& reply) {
    if (reply.Marker() != kReportMarker)
        return Verdict::Rejected;  // the marker test comes first, whatever the code
    if (reply.Code() == CodeByte(ReportCode::UploadAccepted))
        return Verdict::Accepted;
    if (reply.Code() == CodeByte(ReportCode::UploadBusy))
        return Verdict::Pending;
    return Verdict::Rejected;
}

bool AwaitVerdict(TransferState& state, ReportChannel& channel, const TransferTiming& timing) {
    using std::chrono::milliseconds;
    const WaitBounds& bounds = timing.bounds;
    const TransferTiming::Clock::time_point waitStart = timing.now();
    TransferTiming::Clock::time_point lastReport = waitStart;
    int failedInARow = 0;
    for (;;) {
        const TransferTiming::Clock::time_point now = timing.now();
        const auto silenceLeft = bounds.silence - (now - lastReport);
        const auto verdictLeft = bounds.verdict - (now - waitStart);
        if (silenceLeft <= silenceLeft.zero() || verdictLeft <= verdictLeft.zero())
            return false;
        // Rounded up so that a remainder under a millisecond still waits
        // instead of polling.
        const milliseconds timeout = std::chrono::ceil<milliseconds>(std::min(silenceLeft, verdictLeft));

        switch (channel.ReadReport(state.rxReport, timeout)) {
            case ReadStatus::Received:
                failedInARow = 0;
                lastReport = timing.now();
                switch (Judge(state.rxReport)) {
                    case Verdict::Accepted:
                        return true;
                    case Verdict::Rejected:
                        return false;
                    case Verdict::Pending:
                        break;
                }
                break;
            case ReadStatus::TimedOut:
                failedInARow = 0;
                break;
            case ReadStatus::Failed:
                // Retried at once; a device stuck in an error ends the block.
                if (++failedInARow >= bounds.failedReadsInARow)
                    return false;
                break;
            case ReadStatus::Closed:
                return false;
        }
    }
}

}  // namespace

bool UploadBlock(TransferState& state, HidDevice* adapter, int page, int block, std::span<const std::uint8_t, kBlockSize> data, const TransferTiming& timing) {
    if (adapter == nullptr)
        return false;
    ReportChannel channel(*adapter);
    SendChunks(state, channel, page, block, data, timing);
    return AwaitVerdict(state, channel, timing);
}
