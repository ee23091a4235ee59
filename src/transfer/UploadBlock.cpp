#include "transfer/UploadBlock.h"

#include "link/HidReport.h"
#include "link/ReportChannel.h"
#include "transfer/ReplyWait.h"
#include "transfer/TransferState.h"

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kPauseAfterChunk{2};  // after chunks 0 to 7, none after chunk 8

void SendChunks(TransferState& state, ReportChannel& channel, int page, int block, std::span<const std::uint8_t, kBlockSize> data,
                const TransferTiming& timing) {
    for (int chunk = 0; chunk < kChunksPerBlock; ++chunk) {
        const std::span<const std::uint8_t> chunkData = ChunkData(data, chunk);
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

bool AwaitVerdict(TransferState& state, HidDevice& adapter, const TransferTiming& timing) {
    // The verdict bound counts from the start of the wait: busy replies are
    // not progress.
    ReplyWait wait(timing);
    for (;;) {
        switch (wait.Next(adapter, state.rxReport)) {
            case ReplyWait::Outcome::Report:
                break;
            case ReplyWait::Outcome::KeepWaiting:
                continue;
            case ReplyWait::Outcome::GiveUp:
                return false;
        }
        switch (Judge(state.rxReport)) {
            case Verdict::Accepted:
                return true;
            case Verdict::Rejected:
                return false;
            case Verdict::Pending:
                break;
        }
    }
}

}  // namespace

bool UploadBlock(TransferState& state, HidDevice* adapter, int page, int block, std::span<const std::uint8_t, kBlockSize> data, const TransferTiming& timing) {
    if (adapter == nullptr)
        return false;
    ReportChannel channel(*adapter);
    SendChunks(state, channel, page, block, data, timing);
    return AwaitVerdict(state, *adapter, timing);
}
