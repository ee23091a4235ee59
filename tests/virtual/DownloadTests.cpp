// The adapter's side of a block download: nine chunks in device order with
// the running checksum, then the wait for the host's done.

#include "VirtualAdapterTestSupport.h"
#include "link/ReportChannel.h"
#include "virtual/VirtualAdapter.h"

#include <gtest/gtest.h>

namespace {

// A request for page 2 block 200 brings the nine chunks of that block, then silence and no log
// line until the host's done arrives; the done itself gets no reply and logs exactly one line.
TEST(VirtualAdapterDownload, SendsTheNineChunksOfTheBlockAndWaitsForDone) {
    auto adapter = VirtualAdapter::Create();
    LogRecorder log(*adapter);
    const VmuImage image = PatternImage(5);
    adapter->SetPage(2, image);
    auto connection = adapter->Connect();

    ASSERT_TRUE(connection->FromHost(MakeDownloadRequest(2, 200)));

    ReadStatus last{};
    ExpectChunksOfBlock(DrainReplies(*connection, &last), 2, 200, BlockOf(image, 200));
    // The queue ends in TimedOut, not Failed or Closed: the connection stays open while the
    // adapter waits for the done.
    EXPECT_EQ(last, ReadStatus::TimedOut);
    EXPECT_FALSE(log.Contains("done"));

    ASSERT_TRUE(connection->FromHost(MakeDownloadBlockDone(2, 200)));
    EXPECT_TRUE(DrainReplies(*connection).empty());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"download page 2 block 200 done"});
}

// The same bytes come back as went in, through the in-process device and
// the channel the program itself uses.
TEST(VirtualAdapterDownload, ReturnsWhatAnUploadStored) {
    // The block goes in and comes back out through ReportChannel over the in-process device, the
    // same path the program uses.
    auto adapter = VirtualAdapter::Create();
    HidDeviceHandle device = adapter->OpenDevice();
    ReportChannel channel(*device);
    const Block data = PatternBlock(11, 5);
    for (const HidReport& chunk : UploadChunks(6, 99, data))
        channel.WriteReport(chunk);
    HidReport verdict;
    // The verdict is read first, so it is not mistaken for the first chunk of the download that
    // follows.
    ASSERT_EQ(channel.ReadReport(verdict, std::chrono::seconds(5)), ReadStatus::Received);
    ASSERT_EQ(verdict.Code(), CodeByte(ReportCode::UploadAccepted));

    channel.WriteReport(MakeDownloadRequest(6, 99));
    // Exactly kChunksPerBlock reads, each allowed 5 s.
    std::vector<HidReport> chunks(kChunksPerBlock);
    for (HidReport& chunk : chunks)
        ASSERT_EQ(channel.ReadReport(chunk, std::chrono::seconds(5)), ReadStatus::Received);

    ExpectChunksOfBlock(chunks, 6, 99, data);
}

// A new request that arrives before the previous block's done is still served and only noted in
// the log; from then on only the newer block's done counts.
TEST(VirtualAdapterDownload, ServesARequestThatComesBeforeTheDoneAndNotesIt) {
    auto adapter = VirtualAdapter::Create();
    LogRecorder log(*adapter);
    const VmuImage image = PatternImage(9);
    adapter->SetPage(0, image);
    auto connection = adapter->Connect();

    ASSERT_TRUE(connection->FromHost(MakeDownloadRequest(0, 1)));
    ExpectChunksOfBlock(DrainReplies(*connection), 0, 1, BlockOf(image, 1));
    ASSERT_TRUE(connection->FromHost(MakeDownloadRequest(0, 2)));
    ExpectChunksOfBlock(DrainReplies(*connection), 0, 2, BlockOf(image, 2));

    EXPECT_TRUE(log.Contains("download page 0 block 2 requested before page 0 block 1 was done; served anyway"));
    // The done that counts now is block 2's.
    ASSERT_TRUE(connection->FromHost(MakeDownloadBlockDone(0, 1)));
    ASSERT_TRUE(connection->FromHost(MakeDownloadBlockDone(0, 2)));
    EXPECT_TRUE(log.Contains("download done for page 0 block 1 ignored: page 0 block 2 was being downloaded"));
    EXPECT_TRUE(log.Contains("download page 0 block 2 done"));
}

// One odd report, the (marker, code) pairs expected back, and the single log line it must produce.
struct OddReportCase {
    const char* name;
    HidReport report;
    std::vector<std::array<std::uint8_t, 2>> replies;
    const char* logged;
};

// Overwrites only the marker byte of an otherwise valid report.
HidReport WithMarker(HidReport report, std::uint8_t marker) {
    report.bytes[kMarkerOffset] = marker;
    return report;
}

// Overwrites only the code byte of an otherwise valid report.
HidReport WithCode(HidReport report, std::uint8_t code) {
    report.bytes[kCodeOffset] = code;
    return report;
}

// Only the request for page 10, one past the last of the ten pages, draws a reply, and that reply
// is a refusal; the other cases draw none. Each case uses a fresh adapter, so its log holds
// exactly the one expected line.
TEST(VirtualAdapterDownload, AnswersOddReportsWithoutTakingThemForARequest) {
    const OddReportCase cases[] = {
        {"request for page 10", MakeDownloadRequest(10, 0), {{kReportMarker, kVirtualDownloadRefused}}, "download page 10 block 0 refused: no such page"},
        {"done with no download running", MakeDownloadBlockDone(0, 3), {}, "download done for page 0 block 3 ignored: no download was running"},
        {"request without the marker", WithMarker(MakeDownloadRequest(0, 0), 0x00), {}, "ignored a report with marker 0x00"},
        {"unknown code", WithCode(MakeDownloadRequest(0, 0), 0x42), {}, "ignored a report with code 0x42"},
        {"busy code from the host", WithCode(MakeDownloadRequest(0, 0), 0x8F), {}, "ignored a report with code 0x8F"},
    };
    for (const OddReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto adapter = VirtualAdapter::Create();
        LogRecorder log(*adapter);
        auto connection = adapter->Connect();

        ASSERT_TRUE(connection->FromHost(c.report));

        EXPECT_EQ(MarkersAndCodes(DrainReplies(*connection)), c.replies);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.logged});
    }
}

}  // namespace
