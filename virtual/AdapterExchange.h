#pragma once

// The adapter's side of the protocol for one host connection: what the
// adapter answers to each report the host sends, given its pages and its
// faults. It holds only the connection's exchange state (the upload in
// progress, the download awaiting its done); the pages and the faults are
// the adapter's and are lent to each call, under the adapter's lock.
// VirtualAdapter.h describes the behaviour.

#include "image/VmuImage.h"
#include "link/HidReport.h"
#include "virtual/VirtualAdapter.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// What the adapter does in answer to one report from the host.
struct ExchangeOutcome {
    // The reports sent back, in order.
    std::vector<HidReport> replies;
    // One line per operation finished or fault applied.
    std::vector<std::string> log;
    // The blocks stored, as {page, block}.
    std::vector<std::array<int, 2>> stored;
    // A silence point was reached: `replies` are the last reports the
    // adapter sends until its faults are set again.
    bool silence = false;
    // A disconnect point was reached: the adapter unplugs once `replies`
    // are sent.
    bool unplug = false;
};

class AdapterExchange {
public:
    ExchangeOutcome OnReport(const HidReport& report, std::array<VmuImage, kPageCount>& pages, const VirtualAdapterFaults& faults);

private:
    struct BlockAddress {
        int page = 0;
        int block = 0;
    };

    enum class UploadStage {
        Idle,        // waiting for chunk 0
        Receiving,   // chunk `nextChunk` of `upload` is due
        Discarding,  // a block was rejected; its chunks are ignored up to chunk 8
    };

    void OnUploadChunk(int chunk, const HidReport& report, std::array<VmuImage, kPageCount>& pages, const VirtualAdapterFaults& faults,
                       ExchangeOutcome& outcome);
    void Verdict(std::array<VmuImage, kPageCount>& pages, const VirtualAdapterFaults& faults, std::uint16_t carried, ExchangeOutcome& outcome);
    void Reject(const std::string& why, ExchangeOutcome& outcome);
    void OnDownloadRequest(const HidReport& report, const std::array<VmuImage, kPageCount>& pages, const VirtualAdapterFaults& faults,
                           ExchangeOutcome& outcome);
    void OnDownloadDone(const HidReport& report, ExchangeOutcome& outcome);

    UploadStage uploadStage_ = UploadStage::Idle;
    BlockAddress upload_;
    int nextChunk_ = 0;
    std::uint16_t uploadSum_ = 0;
    std::array<std::uint8_t, kBlockSize> uploadData_{};

    std::optional<BlockAddress> downloading_;
};
