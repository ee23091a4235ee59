// Connections: separate exchange state, unplugging, closing, the record of
// received reports and the pages file.

#include "VirtualAdapterTestSupport.h"
#include "virtual/PagesSaver.h"
#include "virtual/VirtualAdapter.h"
#include "virtual/VirtualHidDevice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Far longer than any test waits, so a read that returns early was woken.
constexpr auto kLongRead = std::chrono::milliseconds(30'000);
// Wide: the wake-up takes microseconds, a loaded machine a little more.
constexpr auto kPromptly = std::chrono::milliseconds(5'000);

// Two connections to one adapter each keep their own half-finished upload and pending download, so
// traffic on one never advances or completes the other's exchange, while both still write into the
// same page 4.
TEST(VirtualAdapterConnections, KeepTheirOwnExchangeStateSideBySide) {
    auto adapter = VirtualAdapter::Create();
    LogRecorder log(*adapter);
    const VmuImage image = PatternImage(1);
    adapter->SetPage(4, image);
    auto first = adapter->Connect();
    auto second = adapter->Connect();
    // This upload is split after its fourth chunk, so the second connection's whole download and
    // upload fall between the two halves.
    const std::vector<HidReport> firstUpload = UploadChunks(4, 1, FilledBlock(0xA1));

    // The first connection stops halfway through a block while the second
    // downloads one and uploads another.
    SendAll(*first, std::vector<HidReport>(firstUpload.begin(), firstUpload.begin() + 4));
    // After this request the second connection has a download pending until its done arrives
    // below.
    ASSERT_TRUE(second->FromHost(MakeDownloadRequest(4, 2)));
    SendAll(*second, UploadChunks(4, 3, FilledBlock(0xB2)));
    SendAll(*first, std::vector<HidReport>(firstUpload.begin() + 4, firstUpload.end()));

    // The first connection receives only the single reply that ends its upload, and none of the
    // second connection's traffic.
    EXPECT_EQ(MarkersAndCodes(DrainReplies(*first)), (std::vector<std::array<std::uint8_t, 2>>{{kReportMarker, 0x0A}}));
    const std::vector<HidReport> secondReplies = DrainReplies(*second);
    // Ten replies: the nine chunks of block 2, then the one reply ending the block 3 upload, which
    // has the same code as the first connection's.
    ASSERT_EQ(secondReplies.size(), 10u);
    EXPECT_EQ(secondReplies[0].ArgumentB(), 2) << "chunk 0 names block 2";
    EXPECT_EQ(secondReplies[9].Code(), 0x0A);
    // Both uploads landed in the shared page, each in its own block.
    EXPECT_EQ(BlockOf(adapter->Page(4), 1), FilledBlock(0xA1));
    EXPECT_EQ(BlockOf(adapter->Page(4), 3), FilledBlock(0xB2));

    // The download awaits its done on the second connection only.
    ASSERT_TRUE(first->FromHost(MakeDownloadBlockDone(4, 2)));
    ASSERT_TRUE(second->FromHost(MakeDownloadBlockDone(4, 2)));
    EXPECT_TRUE(log.Contains("download done for page 4 block 2 ignored: no download was running"));
    EXPECT_TRUE(log.Contains("download page 4 block 2 done"));
}

// Unplugging fails everything at once: a read already waiting, replies already queued, writes
// through a connection or the device, a connection made afterwards, and any further recording of
// received reports.
TEST(VirtualAdapterConnections, UnplugFailsEveryReadAndWriteFromThenOn) {
    auto adapter = VirtualAdapter::Create();
    LogRecorder log(*adapter);
    auto waiting = adapter->Connect();
    auto withReplies = adapter->Connect();
    HidDeviceHandle device = adapter->OpenDevice();
    // This request queues nine replies before the unplug, so the Failed read below shows that
    // queued replies are dropped and not handed out.
    ASSERT_TRUE(withReplies->FromHost(MakeDownloadRequest(0, 0)));

    // The read may wait up to 30 s, so its return within kPromptly can only come from the unplug
    // waking it.
    auto read = std::async(std::launch::async, [&] {
        HidReport report;
        const auto start = std::chrono::steady_clock::now();
        const ReadStatus status = waiting->ToHost(report, kLongRead);
        return std::make_pair(status, std::chrono::steady_clock::now() - start);
    });
    // If the unplug happens to land before the read starts waiting, the read still has to fail, so
    // the sleep affects only which path is tested, not the result.
    std::this_thread::sleep_for(50ms);  // most likely waiting by now; either way the read must fail
    adapter->Unplug();
    const auto [status, waited] = read.get();

    EXPECT_EQ(status, ReadStatus::Failed);
    EXPECT_LT(waited, kPromptly);
    EXPECT_FALSE(adapter->Plugged());
    HidReport report;
    EXPECT_EQ(withReplies->ToHost(report, 0ms), ReadStatus::Failed) << "unread replies are lost";
    EXPECT_FALSE(withReplies->FromHost(MakeDownloadRequest(0, 1)));
    EXPECT_FALSE(device->Write(MakeDownloadRequest(0, 1)));
    EXPECT_EQ(device->Read(report, 0ms), ReadStatus::Failed);
    auto late = adapter->Connect();
    // A connection made after the unplug fails both ways and is never served.
    EXPECT_FALSE(late->FromHost(MakeDownloadRequest(0, 1)));
    EXPECT_EQ(late->ToHost(report, 0ms), ReadStatus::Failed);
    // Only the single request sent before the unplug is in the record; the writes after it were
    // refused and not recorded.
    EXPECT_TRUE(adapter->Received().size() == 1) << "nothing is received once unplugged";
    EXPECT_TRUE(log.Contains("unplugged"));
}

// The HidDevice contract: Close() from another thread wakes a waiting Read,
// and after it reads say Closed and writes fail. The bare connection keeps
// the same promise.
TEST(VirtualAdapterConnections, CloseFromAnotherThreadWakesAWaitingReadPromptly) {
    auto adapter = VirtualAdapter::Create();
    // Wrapping write, read and close in lambdas lets one loop body check both the in-process
    // device and a bare connection.
    struct Endpoint {
        const char* name;
        std::function<bool(const HidReport&)> write;
        std::function<ReadStatus(HidReport&, std::chrono::milliseconds)> read;
        std::function<void()> close;
    };
    HidDeviceHandle device = adapter->OpenDevice();
    std::shared_ptr<VirtualConnection> connection = adapter->Connect();
    const Endpoint endpoints[] = {
        {"in-process device", [&](const HidReport& r) { return device->Write(r); },
         [&](HidReport& r, std::chrono::milliseconds t) { return device->Read(r, t); }, [&] { device->Close(); }},
        {"connection", [&](const HidReport& r) { return connection->FromHost(r); },
         [&](HidReport& r, std::chrono::milliseconds t) { return connection->ToHost(r, t); }, [&] { connection->Close(); }},
    };
    for (const Endpoint& endpoint : endpoints) {
        SCOPED_TRACE(endpoint.name);
        // The lambda holds a reference to the loop's endpoint; read.get() returns before the
        // iteration ends, so that reference stays valid.
        auto read = std::async(std::launch::async, [&] {
            HidReport report;
            const auto start = std::chrono::steady_clock::now();
            const ReadStatus status = endpoint.read(report, kLongRead);
            return std::make_pair(status, std::chrono::steady_clock::now() - start);
        });
        std::this_thread::sleep_for(50ms);
        endpoint.close();
        const auto [status, waited] = read.get();

        // A close yields Closed, whereas an unplug yields Failed, so callers can tell the two
        // apart.
        EXPECT_EQ(status, ReadStatus::Closed);
        EXPECT_LT(waited, kPromptly);
        HidReport report;
        EXPECT_EQ(endpoint.read(report, 0ms), ReadStatus::Closed);
        EXPECT_FALSE(endpoint.write(MakeDownloadRequest(0, 0)));
        // A second close must neither crash nor change the Closed state.
        endpoint.close();  // a second close is harmless
    }
    // Closing both endpoints leaves the adapter plugged.
    EXPECT_TRUE(adapter->Plugged()) << "closing a connection is not unplugging";
}

// The record keeps the reports of all connections in the order they arrived, each with a time that
// is never earlier than the one before it.
TEST(VirtualAdapterConnections, RecordsEveryReceivedReportWithItsTime) {
    auto adapter = VirtualAdapter::Create();
    auto first = adapter->Connect();
    auto second = adapter->Connect();
    HidReport odd;
    // A report filled with one repeated byte still goes into the record unchanged, since recording
    // does not depend on parsing.
    odd.bytes.fill(0x77);  // not even a report of the protocol; recorded as it came
    const std::vector<HidReport> sent = {MakeDownloadRequest(1, 2), odd, MakeDownloadBlockDone(1, 2)};

    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(first->FromHost(sent[0]));
    ASSERT_TRUE(second->FromHost(sent[1]));
    ASSERT_TRUE(first->FromHost(sent[2]));
    const auto after = std::chrono::steady_clock::now();

    const std::vector<ReceivedReport> received = adapter->Received();
    ASSERT_EQ(received.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(received[i].report, sent[i]) << "report " << i;
        // The first time is compared with the moment before sending, and each later one with its
        // predecessor, so the times must not decrease.
        EXPECT_GE(received[i].at, i == 0 ? before : received[i - 1].at);
        EXPECT_LE(received[i].at, after);
    }
    adapter->ClearReceived();
    EXPECT_TRUE(adapter->Received().empty());
    // With recording off, FromHost still succeeds but adds nothing to the record.
    adapter->SetRecordReceived(false);
    ASSERT_TRUE(first->FromHost(sent[0]));
    EXPECT_TRUE(adapter->Received().empty());
}

// Saving all ten distinct pages and loading them into a new adapter gives them back page by page,
// in a file of exactly kPagesFileSize bytes.
TEST(VirtualAdapterPages, SaveAndLoadKeepAllTenPages) {
    TemporaryDirectory directory;
    const auto file = directory.Path() / "pages.bin";
    auto saved = VirtualAdapter::Create();
    for (int page = 0; page < kPageCount; ++page)
        saved->SetPage(page, PatternImage(page));

    ASSERT_TRUE(saved->SavePages(file));
    auto loaded = VirtualAdapter::Create();
    ASSERT_TRUE(loaded->LoadPages(file));

    EXPECT_EQ(std::filesystem::file_size(file), kPagesFileSize);
    // No file named pages.bin.tmp may be left beside the saved file.
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "pages.bin.tmp"));
    for (int page = 0; page < kPageCount; ++page)
        EXPECT_EQ(loaded->Page(page), PatternImage(page)) << "page " << page;
}

TEST(VirtualAdapterPages, LoadRefusesAFileOfAnyOtherSizeAndChangesNothing) {
    TemporaryDirectory directory;
    // The sizes tried are empty, one byte short, one byte over, and the size of a single image;
    // each must be refused.
    for (std::uintmax_t size : {std::uintmax_t{0}, kPagesFileSize - 1, kPagesFileSize + 1, std::uintmax_t{kImageSize}}) {
        SCOPED_TRACE(size);
        const auto file = directory.Path() / "pages.bin";
        {
            // The inner scope closes the stream, so the bytes are on disk before LoadPages reads
            // the file.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            const std::vector<char> bytes(size, 0x12);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        auto adapter = VirtualAdapter::Create();
        adapter->SetPage(0, PatternImage(4));

        EXPECT_FALSE(adapter->LoadPages(file));
        // Page 0 keeps its pattern and page 9 stays blank, so a refused load changes no page at
        // all.
        EXPECT_EQ(adapter->Page(0), PatternImage(4));
        EXPECT_EQ(adapter->Page(9), BlankImage());
    }
    auto adapter = VirtualAdapter::Create();
    EXPECT_FALSE(adapter->LoadPages(directory.Path() / "missing.bin"));
}

// The saver writes soon after a change, not only when it stops, so a
// server killed outright loses little.
TEST(VirtualAdapterPages, SaverWritesSoonAfterAChangeAndOnceMoreWhenStopped) {
    TemporaryDirectory directory;
    const auto file = directory.Path() / "pages.bin";
    auto adapter = VirtualAdapter::Create();
    // The interval is one hour, so the first change being written within seconds shows that a save
    // does not wait for the interval to pass.
    PagesSaver saver(adapter, file, std::chrono::hours(1), {});
    adapter->SetPage(1, PatternImage(1));

    saver.Changed();

    // Waiting in steps for the saver's thread; the bound only ends a
    // broken saver's test.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    auto reloaded = VirtualAdapter::Create();
    // The loop polls every 10 ms until the file loads with page 1 in it; the 20 s bound only stops
    // a saver that never writes.
    while (!(reloaded->LoadPages(file) && reloaded->Page(1) == PatternImage(1)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(reloaded->Page(1), PatternImage(1));

    // A change within the interval is left to the save that Stop() makes.
    adapter->SetPage(2, PatternImage(2));
    // This change comes inside the hour after the first save, so only Stop() can write it; the
    // reload after Stop() proves it did.
    saver.Changed();
    EXPECT_TRUE(saver.Stop());
    ASSERT_TRUE(reloaded->LoadPages(file));
    EXPECT_EQ(reloaded->Page(2), PatternImage(2));
    EXPECT_TRUE(saver.Stop()) << "stopping twice is harmless";
}

}  // namespace
