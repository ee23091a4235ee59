// The bus against the real virtual-adapter server: what the program sees
// when a virtual adapter is plugged in with pavlune-virtual-adapter.

#include "BusTestSupport.h"
#include "link/FindAdapter.h"
#include "platform/virtualbus/VirtualSocketBus.h"
#include "virtual/VirtualAdapter.h"
#include "virtual/VirtualAdapterServer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(VirtualAdapterServerBus, AServedAdapterIsFoundTalkedToAndUnplugged) {
    TempFolder temp;
    const std::filesystem::path folder = temp.Path() / "adapters";
    VirtualSocketBus bus(folder);
    PostQueue window;
    std::vector<std::uint32_t> events;
    auto registration = bus.RegisterForEvents(window.Poster(), [&](std::uint32_t event) { events.push_back(event); });
    ASSERT_NE(registration, nullptr);

    // Page 4 of the adapter holds a counting pattern, so the first chunk of
    // its block 2 is known.
    auto adapter = VirtualAdapter::Create();
    VmuImage page{};
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<std::uint8_t>(i * 7);
    adapter->SetPage(4, page);
    std::string error;
    auto server = VirtualAdapterServer::Start(adapter, folder, kAdapterVendorId, kAdapterProductId, "test", {}, &error);
    ASSERT_NE(server, nullptr) << error;
    ASSERT_TRUE(window.RunUntil([&] { return events.size() >= 1; }));
    EXPECT_EQ(events, std::vector<std::uint32_t>{kDeviceArrival});

    HidDeviceHandle device = FindAdapter(bus);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->Write(MakeDownloadRequest(4, 2)));
    HidReport chunk;
    do {
        ASSERT_EQ(device->Read(chunk, 5s), ReadStatus::Received);
    } while (chunk.Code() == CodeByte(ReportCode::DownloadBusy));
    EXPECT_EQ(chunk.bytes[kReportIdOffset], 0);
    EXPECT_EQ(chunk.Marker(), kReportMarker);
    EXPECT_EQ(chunk.Code(), DownloadChunkCode(0));
    const auto block = ImageBlock(page, 2);
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + kChunkDataSize, chunk.Payload().begin()));

    // Chunks the adapter had sent before the unplug are still delivered;
    // after them the read fails.
    server->Unplug();
    ReadStatus status = ReadStatus::Received;
    for (int reads = 0; reads < 20 && status == ReadStatus::Received; ++reads)
        status = device->Read(chunk, 5s);
    EXPECT_EQ(status, ReadStatus::Failed);
    EXPECT_EQ(FindAdapter(bus), nullptr);
    ASSERT_TRUE(window.RunUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<std::uint32_t>{kDeviceArrival, kDeviceRemoveComplete}));
}

}  // namespace
