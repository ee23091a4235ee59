// The virtual-adapter bus: listing, opening, and report traffic over the
// adapters' sockets, against sockets this test publishes itself.

#include "BusTestSupport.h"
#include "link/FindAdapter.h"
#include "platform/virtualbus/UnixSocket.h"
#include "platform/virtualbus/VirtualAdapterName.h"
#include "platform/virtualbus/VirtualSocketBus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <fstream>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A report with every data byte distinct, so a shifted or cut copy shows.
HidReport NumberedReport(std::uint8_t first) {
    // Byte 0 keeps its default. Bytes 1 onward get first + i, wrapping modulo 256 through the
    // cast; for example, first 0x80 gives 0x81, 0x82 and so on.
    HidReport report;
    for (std::size_t i = 1; i < kReportSize; ++i)
        report.bytes[i] = static_cast<std::uint8_t>(first + i);
    return report;
}

// Drops byte 0, the report ID, leaving the bytes compared against single socket messages.
std::vector<std::uint8_t> DataBytes(const HidReport& report) {
    return {report.bytes.begin() + 1, report.bytes.end()};
}

class VirtualSocketBusTest : public testing::Test {
protected:
    TempFolder temp;
    std::filesystem::path folder = temp.Path() / "adapters";
    VirtualSocketBus bus{folder};

    // Opens `adapter` through the bus and accepts the connection on the
    // server side.
    std::pair<HidDeviceHandle, FileDescriptor> Connect(const TestAdapterSocket& adapter) {
        // Zero IDs are passed on purpose; this works because Open goes by the path, which the
        // connection tests depend on.
        HidDeviceHandle device = bus.Open({0, 0, adapter.Path().native()});
        EXPECT_NE(device, nullptr);
        // The connection waits on the listening socket until it is accepted here; the tests need
        // this server end to exchange messages. EXPECT is used because ASSERT cannot return a
        // value, so callers assert on the returned pair instead.
        FileDescriptor server = adapter.Accept();
        EXPECT_TRUE(server.Valid());
        return {std::move(device), std::move(server)};
    }
};

// The sockets are created in the order second, first, third, so the listing has to sort by name
// rather than by creation.
TEST_F(VirtualSocketBusTest, ListsWellNamedSocketsSortedByName) {
    TestAdapterSocket second(folder, "1209-7a56-b.sock");
    TestAdapterSocket first(folder, "0001-0002-zzz.sock");
    TestAdapterSocket third(folder, "1209-7a56-c.sock");
    // None of these is an adapter.
    TestAdapterSocket hidden(folder, ".1209-7a56-a.sock");
    // This name lacks the third dash-separated field. The file and the directory below have
    // well-formed names but are not sockets.
    TestAdapterSocket badName(folder, "1209-7a56.sock");
    std::ofstream(folder / "1209-7a56-file.sock") << "not a socket";
    std::filesystem::create_directory(folder / "1209-7a56-dir.sock");

    const std::vector<HidInterfaceInfo> listed = bus.Enumerate();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].path, first.Path().native());
    // Vendor and product IDs are read from the first two hex fields of the name:
    // "0001-0002-zzz.sock" gives 0x0001 and 0x0002.
    EXPECT_EQ(listed[0].vendorId, 0x0001);
    EXPECT_EQ(listed[0].productId, 0x0002);
    EXPECT_EQ(listed[1].path, second.Path().native());
    EXPECT_EQ(listed[1].vendorId, 0x1209);
    EXPECT_EQ(listed[1].productId, 0x7a56);
    EXPECT_EQ(listed[2].path, third.Path().native());
}

TEST_F(VirtualSocketBusTest, ReportsTravelAsTheirSixtyFourDataBytes) {
    TestAdapterSocket adapter(folder, "1209-7a56-pad.sock");
    auto [device, server] = Connect(adapter);
    ASSERT_TRUE(device && server);

    HidReport outgoing = NumberedReport(0x10);
    outgoing.bytes[0] = 0;
    ASSERT_TRUE(device->Write(outgoing));
    // Byte 0 is not sent; the server receives exactly the data bytes as one message.
    EXPECT_EQ(ReceiveMessage(server.Get()), DataBytes(outgoing));

    const HidReport reply = NumberedReport(0x80);
    ASSERT_TRUE(SendMessage(server.Get(), DataBytes(reply)));
    HidReport incoming;
    // The buffer is filled with a marker so that any byte Read leaves untouched fails the
    // comparison.
    incoming.bytes.fill(0xEE);
    ASSERT_EQ(device->Read(incoming, 5s), ReadStatus::Received);
    EXPECT_EQ(incoming, reply);  // byte 0, the report ID, is 0
}

TEST_F(VirtualSocketBusTest, TwoConnectionsToOneAdapterKeepTheirTrafficApart) {
    TestAdapterSocket adapter(folder, "1209-7a56-pad.sock");
    auto [deviceA, serverA] = Connect(adapter);
    auto [deviceB, serverB] = Connect(adapter);
    ASSERT_TRUE(deviceA && deviceB && serverA && serverB);

    ASSERT_TRUE(deviceA->Write(NumberedReport(1)));
    ASSERT_TRUE(deviceB->Write(NumberedReport(2)));
    EXPECT_EQ(ReceiveMessage(serverA.Get()), DataBytes(NumberedReport(1)));
    EXPECT_EQ(ReceiveMessage(serverB.Get()), DataBytes(NumberedReport(2)));

    // B is answered before A, so each read must take its own connection's message and not
    // whichever arrived first.
    ASSERT_TRUE(SendMessage(serverB.Get(), DataBytes(NumberedReport(20))));
    ASSERT_TRUE(SendMessage(serverA.Get(), DataBytes(NumberedReport(10))));
    HidReport incoming;
    ASSERT_EQ(deviceA->Read(incoming, 5s), ReadStatus::Received);
    EXPECT_EQ(incoming, NumberedReport(10));
    ASSERT_EQ(deviceB->Read(incoming, 5s), ReadStatus::Received);
    EXPECT_EQ(incoming, NumberedReport(20));
}

TEST_F(VirtualSocketBusTest, ReadTimesOutWhenNothingArrives) {
    TestAdapterSocket adapter(folder, "1209-7a56-pad.sock");
    auto [device, server] = Connect(adapter);
    ASSERT_TRUE(device);
    HidReport incoming;
    EXPECT_EQ(device->Read(incoming, 30ms), ReadStatus::TimedOut);
    // A zero time-out still reports TimedOut, not Failed, when nothing is waiting.
    EXPECT_EQ(device->Read(incoming, 0ms), ReadStatus::TimedOut);
}

TEST_F(VirtualSocketBusTest, CloseFromAnotherThreadEndsAWaitingRead) {
    TestAdapterSocket adapter(folder, "1209-7a56-pad.sock");
    auto [device, server] = Connect(adapter);
    ASSERT_TRUE(device);

    std::promise<void> waiting;
    // The device is captured by copy so the reader thread holds its own handle. The promise only
    // shows the thread has started, not that it is already inside Read.
    auto reader = std::async(std::launch::async, [&, device = device] {
        HidReport incoming;
        waiting.set_value();
        const auto start = std::chrono::steady_clock::now();
        const ReadStatus status = device->Read(incoming, 60s);
        return std::make_pair(status, std::chrono::steady_clock::now() - start);
    });
    waiting.get_future().wait();
    std::this_thread::sleep_for(50ms);  // most likely inside poll() by now
    device->Close();
    const auto [status, waited] = reader.get();
    EXPECT_EQ(status, ReadStatus::Closed);
    // Well under the read's own time-out; the margin is for a loaded machine.
    EXPECT_LT(waited, 2s);

    // Closed for good, and saying so at once.
    device->Close();
    HidReport incoming;
    EXPECT_EQ(device->Read(incoming, 60s), ReadStatus::Closed);
    EXPECT_FALSE(device->Write(NumberedReport(0)));
}

TEST_F(VirtualSocketBusTest, UnpluggedPeerFailsTheReadAfterWhatItSent) {
    TestAdapterSocket adapter(folder, "1209-7a56-pad.sock");
    auto [device, server] = Connect(adapter);
    ASSERT_TRUE(device);
    // The message is queued before the server end closes and the socket is removed. It must still
    // be delivered, and only the read after it fails.
    ASSERT_TRUE(SendMessage(server.Get(), DataBytes(NumberedReport(7))));
    server.Reset();
    adapter.Unplug();

    HidReport incoming;
    ASSERT_EQ(device->Read(incoming, 5s), ReadStatus::Received);
    EXPECT_EQ(incoming, NumberedReport(7));
    EXPECT_EQ(device->Read(incoming, 5s), ReadStatus::Failed);
}

TEST_F(VirtualSocketBusTest, AMessageOfTheWrongSizeFailsTheRead) {
    TestAdapterSocket adapter(folder, "1209-7a56-pad.sock");
    // One size is short and the other is one byte over the data size. Each pass opens a fresh
    // connection to the same listening adapter.
    for (const std::size_t size : {std::size_t{10}, std::size_t{65}}) {
        SCOPED_TRACE(size);
        auto [device, server] = Connect(adapter);
        ASSERT_TRUE(device);
        ASSERT_TRUE(SendMessage(server.Get(), std::vector<std::uint8_t>(size, 0xF0)));
        HidReport incoming;
        EXPECT_EQ(device->Read(incoming, 5s), ReadStatus::Failed);
    }
}

TEST_F(VirtualSocketBusTest, OpenFailsWithoutAListeningAdapterOfThisFolder) {
    // A socket file whose server died without removing it.
    { TestAdapterSocket dead(folder, "1209-7a56-stale.sock"); }
    EXPECT_EQ(bus.Open({0x1209, 0x7a56, (folder / "1209-7a56-stale.sock").native()}), nullptr);

    // A live adapter, but outside the bus folder or under a name that is not
    // an adapter's.
    TestAdapterSocket elsewhere(temp.Path(), "1209-7a56-pad.sock");
    // A listening socket is not enough: Open refuses a path outside the bus folder, and a dot name
    // inside it.
    EXPECT_EQ(bus.Open({0x1209, 0x7a56, elsewhere.Path().native()}), nullptr);
    TestAdapterSocket hidden(folder, ".1209-7a56-pad.sock");
    EXPECT_EQ(bus.Open({0x1209, 0x7a56, hidden.Path().native()}), nullptr);
}

TEST_F(VirtualSocketBusTest, FindAdapterOpensTheAdapterListedLast) {
    // The names differ only in the last field, so sorting lists "a" before "b" and FindAdapter
    // keeps the handle for "b".
    TestAdapterSocket earlier(folder, VirtualAdapterFileName(kAdapterVendorId, kAdapterProductId, "a"));
    TestAdapterSocket later(folder, VirtualAdapterFileName(kAdapterVendorId, kAdapterProductId, "b"));
    TestAdapterSocket foreign(folder, VirtualAdapterFileName(kAdapterVendorId, static_cast<std::uint16_t>(kAdapterProductId + 1), "c"));

    HidDeviceHandle found = FindAdapter(bus);
    ASSERT_NE(found, nullptr);
    FileDescriptor fromEarlier = earlier.Accept();
    FileDescriptor fromLater = later.Accept();
    // A zero wait only checks for a connection that is already pending.
    EXPECT_FALSE(foreign.Accept(0ms).Valid());  // another product: never opened
    ASSERT_TRUE(fromEarlier && fromLater);

    ASSERT_TRUE(found->Write(NumberedReport(3)));
    EXPECT_EQ(ReceiveMessage(fromLater.Get()), DataBytes(NumberedReport(3)));
    // The earlier match's handle was let go, which hangs up its connection.
    EXPECT_TRUE(HungUp(fromEarlier.Get()));
}

// sun_path must hold the path and its terminating zero; one byte more and
// every caller has to refuse the path rather than cut it short.
TEST(UnixSocketAddress, TakesPathsUpToTheLastByteOfSunPath) {
    const std::size_t room = sizeof(sockaddr_un{}.sun_path);
    // If sun_path holds N bytes, fits has N - 1 characters and the terminating zero fills byte N;
    // adding one more character leaves no room for the zero.
    const std::string fits = "/" + std::string(room - 2, 'a');
    const auto address = UnixSocketAddress(fits);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->sun_family, AF_UNIX);
    EXPECT_EQ(std::string(address->sun_path), fits);
    EXPECT_FALSE(UnixSocketAddress(fits + "a"));

    TempFolder temp;
    std::string error;
    // A name of N characters makes the full path longer still. Publishing must fail with a "too
    // long" message and leave nothing behind in the folder.
    EXPECT_FALSE(PublishSeqPacketSocket(temp.Path(), std::string(room, 'b'), 1, 0, &error));
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
}

}  // namespace
