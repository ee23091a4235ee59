// The fault knobs: each one changes exactly the reports it names.

#include "VirtualAdapterTestSupport.h"
#include "virtual/VirtualAdapter.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Pairs = std::vector<std::array<std::uint8_t, 2>>;

// The expected code bytes, taken from ReportCode so the cases below compare raw pairs.
constexpr std::uint8_t kUploadBusy = CodeByte(ReportCode::UploadBusy);
constexpr std::uint8_t kAccepted = CodeByte(ReportCode::UploadAccepted);
constexpr std::uint8_t kDownloadBusy = CodeByte(ReportCode::DownloadBusy);

// The (marker, code) pairs of a healthy download, chunks `first` to `last`,
// each after `busy` busy reports.
Pairs Chunks(int first = 0, int last = kChunksPerBlock - 1, int busy = 0) {
    Pairs pairs;
    for (int chunk = first; chunk <= last; ++chunk) {
        for (int i = 0; i < busy; ++i)
            pairs.push_back({kReportMarker, kDownloadBusy});
        pairs.push_back({kReportMarker, DownloadChunkCode(chunk)});
    }
    return pairs;
}

// at() throws on an index past the end instead of writing outside the vector.
Pairs Replace(Pairs pairs, std::size_t index, std::array<std::uint8_t, 2> with) {
    pairs.at(index) = with;
    return pairs;
}

enum class Operation { Upload, Download };

// One fault setting, the operation it is applied to, and what must follow from it.
struct FaultCase {
    const char* name;
    VirtualAdapterFaults faults;
    Operation operation;
    int page;
    int block;
    Pairs replies;
    // The status of the read after the last expected reply: TimedOut while the adapter stays
    // plugged, Failed after a disconnect.
    ReadStatus afterReplies;
    const char* logged;  // empty: no fault line
    bool blockStored;    // uploads only
};

// Starts from default faults and applies the lambda, so each case sets only the knobs it tests.
VirtualAdapterFaults Faults(std::function<void(VirtualAdapterFaults&)> set) {
    VirtualAdapterFaults faults;
    set(faults);
    return faults;
}

// Each case uses a fresh adapter, so one case's faults or log lines cannot leak into the next.
TEST(VirtualAdapterFaults, EachKnobChangesTheReportsAtItsPoint) {
    const FaultCase cases[] = {
        {"busy before the verdict",
         Faults([](auto& f) { f.busyBeforeVerdict = 3; }),
         Operation::Upload,
         1,
         5,
         {{kReportMarker, kUploadBusy}, {kReportMarker, kUploadBusy}, {kReportMarker, kUploadBusy}, {kReportMarker, kAccepted}},
         ReadStatus::TimedOut,
         "",
         true},
        {"busy between chunks", Faults([](auto& f) { f.busyBetweenChunks = 2; }), Operation::Download, 1, 5, Chunks(0, 8, 2), ReadStatus::TimedOut, "", false},
        {"foreign marker on the verdict, whatever the chunk",
         Faults([](auto& f) {
             // The point names chunk 7, yet the upload's single verdict is struck and the log line
             // names no chunk; when no marker is set, the foreign marker is 0x00.
             f.foreignMarkerAt = FaultPoint{1, 5, 7};
         }),
         Operation::Upload,
         1,
         5,
         {{0x00, kAccepted}},
         ReadStatus::TimedOut,
         "fault: foreign marker 0x00 at page 1 block 5",
         true},
        {"foreign code on the verdict",
         Faults([](auto& f) {
             // The verdict comes with the given code instead of the accepted one, and the block is
             // still stored.
             f.foreignCodeAt = FaultPoint{1, 5, 0};
             f.foreignCode = 0x8F;
         }),
         Operation::Upload,
         1,
         5,
         {{kReportMarker, 0x8F}},
         ReadStatus::TimedOut,
         "fault: foreign code 0x8F at page 1 block 5",
         true},
        {"foreign code on chunk 3 of any page", Faults([](auto& f) {
             // Page -1 matches any page, so this point strikes page 4; only chunk 3's code changes
             // and the other eight chunks stay intact.
             f.foreignCodeAt = FaultPoint{-1, 5, 3};
         }),
         Operation::Download, 4, 5, Replace(Chunks(), 3, {kReportMarker, 0x0B}), ReadStatus::TimedOut, "fault: foreign code 0x0B at page 4 block 5 chunk 3",
         false},
        {"foreign marker on chunk 8", Faults([](auto& f) {
             // Only the marker of chunk 8 changes; its code byte is left as it was.
             f.foreignMarkerAt = FaultPoint{0, 5, 8};
             f.foreignMarker = 0xF1;
         }),
         Operation::Download, 0, 5, Replace(Chunks(), 8, {0xF1, 0x88}), ReadStatus::TimedOut, "fault: foreign marker 0xF1 at page 0 block 5 chunk 8", false},
        {"a point at another page does not strike", Faults([](auto& f) {
             // Both points name page 2 while page 1 is used, so neither applies and no fault line
             // is logged.
             f.foreignCodeAt = FaultPoint{2, 5, 3};
             f.foreignMarkerAt = FaultPoint{2, 5, 0};
         }),
         Operation::Download, 1, 5, Chunks(), ReadStatus::TimedOut, "", false},
        {"a point at another block does not strike",
         Faults([](auto& f) {
             // Block 6 is named while block 5 is uploaded, so the verdict comes unchanged.
             f.foreignCodeAt = FaultPoint{-1, 6, 0};
         }),
         Operation::Upload,
         1,
         5,
         {{kReportMarker, kAccepted}},
         ReadStatus::TimedOut,
         "",
         true},
        {"silence from download chunk 4", Faults([](auto& f) {
             // Chunks 0 to 3 arrive, each after one busy report, and nothing comes after them, not
             // even a busy report.
             f.silenceFrom = FaultPoint{0, 5, 4};
             f.busyBetweenChunks = 1;
         }),
         Operation::Download, 0, 5, Chunks(0, 3, 1), ReadStatus::TimedOut, "fault: silent from page 0 block 5 chunk 4", false},
        {"silence at upload chunk 8 loses the verdict, not the block",
         Faults([](auto& f) {
             // Silence from chunk 8 loses the verdict, but the block is still stored.
             f.silenceFrom = FaultPoint{-1, 5, 8};
         }),
         Operation::Upload,
         1,
         5,
         {},
         ReadStatus::TimedOut,
         "fault: silent from page 1 block 5 chunk 8",
         true},
        {"disconnect before download chunk 2", Faults([](auto& f) {
             // Chunks 0 and 1 arrive, then the adapter unplugs, so the next read fails and
             // Plugged() turns false.
             f.disconnectAt = FaultPoint{0, 5, 2};
         }),
         Operation::Download, 0, 5, Chunks(0, 1), ReadStatus::Failed, "fault: unplugged at page 0 block 5 chunk 2", false},
        {"disconnect on upload chunk 5",
         Faults([](auto& f) {
             // The adapter unplugs on chunk 5, before the block is complete, so no verdict is sent
             // and the block is not stored.
             f.disconnectAt = FaultPoint{1, 5, 5};
         }),
         Operation::Upload,
         1,
         5,
         {},
         ReadStatus::Failed,
         "fault: unplugged at page 1 block 5 chunk 5",
         false},
    };
    // All upload cases send this same block, so blockStored compares against known data.
    const Block data = PatternBlock(5, 2);
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto adapter = VirtualAdapter::Create();
        LogRecorder log(*adapter);
        adapter->SetFaults(c.faults);
        auto connection = adapter->Connect();

        if (c.operation == Operation::Upload) {
            // After an unplug the rest of the chunks cannot be written.
            for (const HidReport& chunk : UploadChunks(c.page, c.block, data))
                (void)connection->FromHost(chunk);
        } else {
            ASSERT_TRUE(connection->FromHost(MakeDownloadRequest(c.page, c.block)));
        }

        ReadStatus last{};
        EXPECT_EQ(MarkersAndCodes(DrainReplies(*connection, &last)), c.replies);
        EXPECT_EQ(last, c.afterReplies);
        // An empty logged string means no line starting with "fault:" may appear at all.
        if (c.logged[0] != '\0') {
            EXPECT_TRUE(log.Contains(c.logged));
        } else {
            EXPECT_FALSE(log.Contains("fault:"));
        }
        if (c.operation == Operation::Upload) {
            EXPECT_EQ(BlockOf(adapter->Page(c.page), c.block) == data, c.blockStored);
        }
        // The adapter stays plugged exactly in the cases whose reads end in TimedOut.
        EXPECT_EQ(adapter->Plugged(), c.afterReplies != ReadStatus::Failed);
    }
}

TEST(VirtualAdapterFaults, DamagedByteKeepsTheChecksumOfTheUndamagedChunk) {
    auto adapter = VirtualAdapter::Create();
    LogRecorder log(*adapter);
    const VmuImage image = PatternImage(3);
    adapter->SetPage(7, image);
    VirtualAdapterFaults faults;
    faults.damageAt = FaultPoint{7, 30, 2};
    faults.damagedByte = 59;
    adapter->SetFaults(faults);
    auto connection = adapter->Connect();

    ASSERT_TRUE(connection->FromHost(MakeDownloadRequest(7, 30)));
    const std::vector<HidReport> chunks = DrainReplies(*connection);

    // The last argument is the offset of the damaged byte within the block, byte 59 of chunk 2;
    // the checksum must still be the one for the undamaged chunk.
    ExpectChunksOfBlock(chunks, 7, 30, BlockOf(image, 30), ChunkOffsetInBlock(2) + 59);
    EXPECT_TRUE(log.Contains("fault: damaged byte 59 at page 7 block 30 chunk 2"));
}

// One silence point at page 0 block 0 chunk 0 silences both connections, other pages and blocks,
// and uploads too, until SetFaults is called again.
TEST(VirtualAdapterFaults, SilenceHoldsForEveryConnectionUntilTheFaultsAreSetAgain) {
    auto adapter = VirtualAdapter::Create();
    VirtualAdapterFaults faults;
    faults.silenceFrom = FaultPoint{0, 0, 0};
    adapter->SetFaults(faults);
    auto first = adapter->Connect();
    auto second = adapter->Connect();

    ASSERT_TRUE(first->FromHost(MakeDownloadRequest(0, 0)));
    ASSERT_TRUE(first->FromHost(MakeDownloadRequest(0, 1)));
    ASSERT_TRUE(second->FromHost(MakeDownloadRequest(3, 9)));
    SendAll(*second, UploadChunks(3, 9, FilledBlock(0x5A)));
    EXPECT_TRUE(DrainReplies(*first).empty());
    EXPECT_TRUE(DrainReplies(*second).empty());
    // Silence only withholds replies: the upload still lands in the page.
    EXPECT_EQ(BlockOf(adapter->Page(3), 9), FilledBlock(0x5A)) << "a silent adapter still stores";

    // Setting default faults ends the silence, and the next request gets all nine chunks.
    adapter->SetFaults({});
    ASSERT_TRUE(second->FromHost(MakeDownloadRequest(0, 1)));
    EXPECT_EQ(DrainReplies(*second).size(), 9u);
}

// Lower bounds only: a loaded machine can only make the reports later.
TEST(VirtualAdapterFaults, LatencyDelaysEachReportAfterTheOneBefore) {
    // With 40 ms of latency, each delay counts from the report before, so chunk i arrives no
    // sooner than (i + 1) × 40 ms after the request; chunk 2, for example, comes at 120 ms or
    // later.
    constexpr auto kLatency = std::chrono::milliseconds(40);
    auto adapter = VirtualAdapter::Create();
    VirtualAdapterFaults faults;
    faults.latency = kLatency;
    adapter->SetFaults(faults);
    auto connection = adapter->Connect();

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(connection->FromHost(MakeDownloadRequest(0, 0)));
    std::vector<std::chrono::steady_clock::duration> arrivals;
    for (int chunk = 0; chunk < 3; ++chunk) {
        HidReport report;
        ASSERT_EQ(connection->ToHost(report, std::chrono::seconds(10)), ReadStatus::Received);
        EXPECT_EQ(report.Code(), DownloadChunkCode(chunk));
        arrivals.push_back(std::chrono::steady_clock::now() - sent);
    }

    for (std::size_t i = 0; i < arrivals.size(); ++i)
        EXPECT_GE(arrivals[i], kLatency * static_cast<int>(i + 1)) << "report " << i;
}

}  // namespace
