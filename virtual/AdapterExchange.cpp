/*
 * OnReport routes each report from the host by its marker and code: upload chunks feed a
 * per-connection stage machine (Idle, Receiving, Discarding) that gathers one block and its
 * running checksum, and on the last chunk Verdict stores the block in the lent page and answers
 * accepted or rejected. A download request is answered at once with every chunk reply, and a done
 * report clears the download being awaited. Faults are tested at each chunk through Strikes.
 * Nothing is sent or logged from here: replies, log lines, stored blocks, silence and unplug all
 * go back to the caller in the ExchangeOutcome.
 */
#include "virtual/AdapterExchange.h"

#include <algorithm>
#include <span>

namespace {

// Formats a byte as "0x" and two upper-case hex digits, e.g. 0x3C gives "0x3C".
std::string Hex(std::uint8_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0x0F];
}

std::string Hex16(std::uint16_t value) {
    // The low byte's own "0x" is cut off, so 0x1234 gives "0x1234" rather than "0x120x34".
    return Hex(static_cast<std::uint8_t>(value >> 8)) + Hex(static_cast<std::uint8_t>(value & 0xFF)).substr(2);
}

std::string Where(int page, int block) {
    return "page " + std::to_string(page) + " block " + std::to_string(block);
}

std::string Where(int page, int block, int chunk) {
    return Where(page, block) + " chunk " + std::to_string(chunk);
}

// Whether a fault point is reached. Without `chunk` the point's chunk is
// not compared (the upload verdict belongs to the whole block).
bool Strikes(const std::optional<FaultPoint>& point, int page, int block, std::optional<int> chunk) {
    // An absent point never strikes; a negative page in the point matches every page, while block
    // and chunk must match exactly.
    return point && (point->page < 0 || point->page == page) && point->block == block && (!chunk || point->chunk == *chunk);
}

void AddBusy(std::uint8_t code, int count, ExchangeOutcome& outcome) {
    // A count of zero or less adds nothing.
    for (int i = 0; i < count; ++i)
        outcome.replies.push_back(MakeReport(code));
}

// Applies the foreign-marker and foreign-code faults to a report about to
// leave, and logs each one that strikes.
void ApplyForeignFaults(HidReport& report, const VirtualAdapterFaults& faults, int page, int block, std::optional<int> chunk, ExchangeOutcome& outcome) {
    // Both faults may strike the same report; the marker is replaced first, then the code, and
    // each gets its own log line.
    const std::string where = chunk ? Where(page, block, *chunk) : Where(page, block);
    if (Strikes(faults.foreignMarkerAt, page, block, chunk)) {
        report.bytes[kMarkerOffset] = faults.foreignMarker;
        outcome.log.push_back("fault: foreign marker " + Hex(faults.foreignMarker) + " at " + where);
    }
    if (Strikes(faults.foreignCodeAt, page, block, chunk)) {
        report.bytes[kCodeOffset] = faults.foreignCode;
        outcome.log.push_back("fault: foreign code " + Hex(faults.foreignCode) + " at " + where);
    }
}

}  // namespace

ExchangeOutcome AdapterExchange::OnReport(const HidReport& report, std::array<VmuImage, kPageCount>& pages, const VirtualAdapterFaults& faults) {
    ExchangeOutcome outcome;
    // The marker is checked before anything else, so a foreign-marked report never touches the
    // upload or download state and gets no reply.
    if (report.Marker() != kReportMarker) {
        outcome.log.push_back("ignored a report with marker " + Hex(report.Marker()));
        return outcome;
    }
    const std::uint8_t code = report.Code();
    // The range test and the subtraction treat the upload chunk codes as consecutive, so the chunk
    // index is the code's distance from chunk 0's code.
    if (code >= UploadChunkCode(0) && code <= UploadChunkCode(kChunksPerBlock - 1))
        OnUploadChunk(code - UploadChunkCode(0), report, pages, faults, outcome);
    else if (code == CodeByte(ReportCode::DownloadRequest))
        OnDownloadRequest(report, pages, faults, outcome);
    else if (code == CodeByte(ReportCode::DownloadBlockDone))
        OnDownloadDone(report, outcome);
    else
        outcome.log.push_back("ignored a report with code " + Hex(code));
    return outcome;
}

void AdapterExchange::OnUploadChunk(int chunk, const HidReport& report, std::array<VmuImage, kPageCount>& pages, const VirtualAdapterFaults& faults,
                                    ExchangeOutcome& outcome) {
    constexpr int kLastChunk = kChunksPerBlock - 1;
    // Chunk 0 always starts a new upload, from any stage; an upload in progress is dropped with
    // only a log line, no rejection, and a Discarding stage ends here too.
    if (chunk == 0) {
        if (uploadStage_ == UploadStage::Receiving)
            outcome.log.push_back("upload " + Where(upload_.page, upload_.block) + " dropped after chunk " + std::to_string(nextChunk_ - 1) + ": chunk 0 of " +
                                  Where(report.ArgumentA(), report.ArgumentB()) + " arrived");
        uploadStage_ = UploadStage::Receiving;
        upload_ = BlockAddress{report.ArgumentA(), report.ArgumentB()};
        nextChunk_ = 0;
        uploadSum_ = 0;
    } else if (uploadStage_ == UploadStage::Discarding) {
        if (chunk == kLastChunk)
            uploadStage_ = UploadStage::Idle;
        return;
    } else if (uploadStage_ == UploadStage::Idle) {
        Reject("upload rejected: chunk " + std::to_string(chunk) + " arrived without chunk 0", outcome);
        // A stray last chunk leaves nothing of its block to discard, so the stage goes straight
        // back to Idle.
        uploadStage_ = chunk == kLastChunk ? UploadStage::Idle : UploadStage::Discarding;
        return;
    } else if (chunk != nextChunk_) {
        Reject("upload " + Where(upload_.page, upload_.block) + " rejected: chunk " + std::to_string(chunk) + " arrived where chunk " +
                   std::to_string(nextChunk_) + " was due",
               outcome);
        uploadStage_ = chunk == kLastChunk ? UploadStage::Idle : UploadStage::Discarding;
        return;
    }

    // The adapter vanishes on taking this chunk: nothing of it counts.
    if (Strikes(faults.disconnectAt, upload_.page, upload_.block, chunk)) {
        outcome.log.push_back("fault: unplugged at " + Where(upload_.page, upload_.block, chunk));
        outcome.unplug = true;
        uploadStage_ = UploadStage::Idle;
        return;
    }

    const std::span<const std::uint8_t> data = report.Payload().first(ChunkDataSize(chunk));
    std::copy(data.begin(), data.end(), uploadData_.begin() + static_cast<std::ptrdiff_t>(ChunkOffsetInBlock(chunk)));
    // The running sum over every chunk so far; Verdict compares it with the checksum the last
    // chunk carries.
    uploadSum_ = BlockChecksum(uploadSum_, data);
    nextChunk_ = chunk + 1;

    // A silent adapter goes on taking the block; only its verdict is lost.
    const std::size_t repliesBeforeSilence = outcome.replies.size();
    const bool silenced = Strikes(faults.silenceFrom, upload_.page, upload_.block, chunk);
    if (silenced)
        outcome.log.push_back("fault: silent from " + Where(upload_.page, upload_.block, chunk));

    if (chunk == kLastChunk)
        Verdict(pages, faults, report.CarriedChecksum(), outcome);

    if (silenced) {
        // Under silence the block is still stored when its checksum matches; only the busy reports
        // and the verdict are dropped.
        outcome.replies.resize(repliesBeforeSilence);
        outcome.silence = true;
    }
}

void AdapterExchange::Verdict(std::array<VmuImage, kPageCount>& pages, const VirtualAdapterFaults& faults, std::uint16_t carried, ExchangeOutcome& outcome) {
    // The stage returns to Idle first, so the next chunk 0 starts cleanly whatever the verdict.
    // Busy reports always precede the verdict.
    uploadStage_ = UploadStage::Idle;
    AddBusy(CodeByte(ReportCode::UploadBusy), faults.busyBeforeVerdict, outcome);

    const std::string where = Where(upload_.page, upload_.block);
    // The verdict starts as a rejection and is replaced only when the block is stored.
    HidReport verdict = MakeReport(kVirtualUploadRejected);
    if (upload_.page >= kPageCount) {
        outcome.log.push_back("upload " + where + " rejected: no such page");
    } else if (uploadSum_ != carried) {
        // Both sums are logged in hex so a mismatch can be read off directly.
        outcome.log.push_back("upload " + where + " rejected: checksum " + Hex16(uploadSum_) + " computed, " + Hex16(carried) + " carried");
    } else {
        VmuImage& page = pages[static_cast<std::size_t>(upload_.page)];
        std::copy(uploadData_.begin(), uploadData_.end(), page.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(upload_.block) * kBlockSize));
        verdict = MakeReport(CodeByte(ReportCode::UploadAccepted));
        outcome.stored.push_back({upload_.page, upload_.block});
        outcome.log.push_back("upload " + where + " accepted");
    }
    // With no chunk given, the foreign faults match the verdict by page and block alone.
    ApplyForeignFaults(verdict, faults, upload_.page, upload_.block, std::nullopt, outcome);
    outcome.replies.push_back(verdict);
}

// A rejection outside a verdict sends exactly one rejected report, with no busy reports before it.
void AdapterExchange::Reject(const std::string& why, ExchangeOutcome& outcome) {
    outcome.log.push_back(why);
    outcome.replies.push_back(MakeReport(kVirtualUploadRejected));
}

void AdapterExchange::OnDownloadRequest(const HidReport& report, const std::array<VmuImage, kPageCount>& pages, const VirtualAdapterFaults& faults,
                                        ExchangeOutcome& outcome) {
    const int page = report.ArgumentA();
    const int block = report.ArgumentB();
    // A refused request leaves any awaited download untouched.
    if (page >= kPageCount) {
        outcome.log.push_back("download " + Where(page, block) + " refused: no such page");
        outcome.replies.push_back(MakeReport(kVirtualDownloadRefused));
        return;
    }
    // A second request before its done replaces the awaited block; it is logged, not refused.
    if (downloading_)
        outcome.log.push_back("download " + Where(page, block) + " requested before " + Where(downloading_->page, downloading_->block) +
                              " was done; served anyway");
    // Set before the fault checks, so a download cut short by silence or unplug still awaits its
    // done.
    downloading_ = BlockAddress{page, block};

    const std::span<const std::uint8_t, kBlockSize> data = ImageBlock(pages[static_cast<std::size_t>(page)], block);
    // Chunk k's sum covers chunks 0 to k, which the test helper recomputes byte by byte.
    std::uint16_t sum = 0;
    for (int chunk = 0; chunk < kChunksPerBlock; ++chunk) {
        // Tested before each chunk's reply: with silenceFrom at chunk 3, chunks 0 to 2 and their
        // busy reports are sent, and chunk 3 and later are not.
        if (Strikes(faults.disconnectAt, page, block, chunk)) {
            outcome.log.push_back("fault: unplugged at " + Where(page, block, chunk));
            outcome.unplug = true;
            return;
        }
        if (Strikes(faults.silenceFrom, page, block, chunk)) {
            outcome.log.push_back("fault: silent from " + Where(page, block, chunk));
            outcome.silence = true;
            return;
        }
        // The busy reports come before every chunk, chunk 0 included.
        AddBusy(CodeByte(ReportCode::DownloadBusy), faults.busyBetweenChunks, outcome);

        HidReport reply = MakeReport(DownloadChunkCode(chunk));
        const std::span<const std::uint8_t> slice = ChunkData(data, chunk);
        std::copy(slice.begin(), slice.end(), reply.Payload().begin());
        sum = BlockChecksum(sum, slice);
        // Chunk 0 carries no checksum; its bytes 3-4 are free, and naming the
        // block there makes a captured exchange easier to read.
        reply.bytes[kArgumentAOffset] = static_cast<std::uint8_t>(chunk == 0 ? page : sum & 0xFF);
        reply.bytes[kArgumentBOffset] = static_cast<std::uint8_t>(chunk == 0 ? block : sum >> 8);

        // Damage is applied after the sum was taken, so the carried checksum stays that of the
        // undamaged block; an out-of-range damagedByte leaves the reply untouched.
        if (Strikes(faults.damageAt, page, block, chunk) && faults.damagedByte >= 0 && faults.damagedByte < static_cast<int>(kPayloadSize)) {
            // Inverting a byte always changes it, so the checksum always
            // catches it.
            reply.Payload()[static_cast<std::size_t>(faults.damagedByte)] ^= 0xFF;
            outcome.log.push_back("fault: damaged byte " + std::to_string(faults.damagedByte) + " at " + Where(page, block, chunk));
        }
        // Applied last, so a foreign marker or code overrides the chunk code set above.
        ApplyForeignFaults(reply, faults, page, block, chunk, outcome);
        outcome.replies.push_back(reply);
    }
}

// Only a done naming the awaited block clears it; any other done is logged and ignored, and no
// case sends a reply.
void AdapterExchange::OnDownloadDone(const HidReport& report, ExchangeOutcome& outcome) {
    const int page = report.ArgumentA();
    const int block = report.ArgumentB();
    if (!downloading_) {
        outcome.log.push_back("download done for " + Where(page, block) + " ignored: no download was running");
    } else if (downloading_->page != page || downloading_->block != block) {
        outcome.log.push_back("download done for " + Where(page, block) + " ignored: " + Where(downloading_->page, downloading_->block) +
                              " was being downloaded");
    } else {
        outcome.log.push_back("download " + Where(page, block) + " done");
        downloading_.reset();
    }
}
