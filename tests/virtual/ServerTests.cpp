// The socket server: the socket's name and life, clients side by side, and
// unplugging. Every test uses its own temporary adapter directory.

#include "SocketClient.h"
#include "VirtualAdapterTestSupport.h"
#include "platform/virtualbus/UnixSocket.h"
#include "virtual/VirtualAdapterServer.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <set>

namespace {

using namespace std::chrono_literals;

// These give the socket name its "1209-7a56" prefix. The tests pass them to Start directly.
constexpr std::uint16_t kVendor = 0x1209;
constexpr std::uint16_t kProduct = 0x7A56;

// A sorted set of file names, so a test can compare a directory's exact contents.
std::set<std::string> Listing(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// Reads the nine chunks of one block from a client, checking codes and
// which block chunk 0 names.
void ExpectBlock(const FileDescriptor& client, int page, int block, const Block& data) {
    // Only chunk 0 names the page and block in its arguments. Every chunk's payload must equal the
    // block's bytes from ChunkOffsetInBlock(chunk) for ChunkDataSize(chunk) bytes.
    for (int chunk = 0; chunk < kChunksPerBlock; ++chunk) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        HidReport report;
        ssize_t length = 0;
        ASSERT_EQ(ReceiveReport(client, report, 10s, &length), ClientRead::Report);
        // Each socket message carries the 64 data bytes of a report. ReceiveReport copies them in
        // after the report-ID byte.
        EXPECT_EQ(length, 64) << "one message is the 64 data bytes of one report";
        EXPECT_EQ(report.Marker(), kReportMarker);
        EXPECT_EQ(report.Code(), DownloadChunkCode(chunk));
        if (chunk == 0) {
            EXPECT_EQ(report.ArgumentA(), page);
            EXPECT_EQ(report.ArgumentB(), block);
        }
        EXPECT_TRUE(std::equal(data.begin() + static_cast<std::ptrdiff_t>(ChunkOffsetInBlock(chunk)),
                               data.begin() + static_cast<std::ptrdiff_t>(ChunkOffsetInBlock(chunk) + ChunkDataSize(chunk)), report.Payload().begin()));
    }
}

// Each test gets its own temporary directory and a fresh adapter, with page 0 holding
// PatternImage(2) and a LogRecorder on the adapter's log.
class VirtualAdapterServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(directory_.Path().empty());
        adapter_->SetPage(0, image_);
    }

    // Sockets go under the temporary directory's "adapters" with the label "bench". On failure the
    // server's error is reported, and the null result lets callers stop with ASSERT_TRUE.
    std::unique_ptr<VirtualAdapterServer> Start(VirtualAdapterServerHooks hooks = {}) {
        std::string error;
        auto server = VirtualAdapterServer::Start(adapter_, directory_.Path() / "adapters", kVendor, kProduct, "bench", std::move(hooks), &error);
        EXPECT_TRUE(server) << error;
        return server;
    }

    // Member order matters: adapter_ must be built before log_ binds to it, and log_ is destroyed
    // first.
    TemporaryDirectory directory_;
    std::shared_ptr<VirtualAdapter> adapter_ = VirtualAdapter::Create();
    LogRecorder log_{*adapter_};
    const VmuImage image_ = PatternImage(2);
};

// Watching the directory shows every name the socket file ever had: the
// final name must only arrive by a rename, after the socket listened.
TEST_F(VirtualAdapterServerTest, SocketAppearsOnlyUnderItsFinalNameOnceListening) {
    const auto adapters = directory_.Path() / "adapters";
    // The directory is made in advance so the watch exists before Start. Otherwise the server
    // would create it.
    ASSERT_EQ(::mkdir(adapters.c_str(), 0700), 0);
    FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch.Valid());
    // The test watches only creations and renames into the directory.
    ASSERT_GE(::inotify_add_watch(watch.Get(), adapters.c_str(), IN_CREATE | IN_MOVED_TO), 0);

    auto server = Start();
    ASSERT_TRUE(server);

    const std::string finalName = "1209-7a56-bench.sock";
    EXPECT_EQ(server->SocketPath(), adapters / finalName);
    // One nonblocking read after Start returns takes every event queued while the server set up
    // its socket.
    alignas(inotify_event) char buffer[4096];
    const ssize_t length = ::read(watch.Get(), buffer, sizeof buffer);
    ASSERT_GT(length, 0);
    bool movedIntoPlace = false;
    // Each event is a header followed by len bytes of name, so the offset advances by both.
    for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        const std::string name = event->len > 0 ? event->name : "";
        if (name == finalName) {
            // The final name may appear only by a rename into place. Any other name seen, such as
            // a socket still being set up, must be hidden behind a leading dot.
            EXPECT_FALSE(event->mask & IN_CREATE) << "the socket was created under its final name";
            movedIntoPlace = movedIntoPlace || (event->mask & IN_MOVED_TO) != 0;
        } else {
            EXPECT_EQ(name.front(), '.') << "unfinished sockets have hidden names: " << name;
        }
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    EXPECT_TRUE(movedIntoPlace);
    // Afterwards only the final name remains, so no hidden socket is left over.
    EXPECT_EQ(Listing(adapters), std::set<std::string>{finalName});
    struct stat status {};
    ASSERT_EQ(::stat(server->SocketPath().c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_TRUE(ConnectToAdapter(server->SocketPath()).Valid());
}

// The adapters directory does not exist before Start, so the server must create it.
TEST_F(VirtualAdapterServerTest, CreatesMissingDirectoriesPrivate) {
    auto server = Start();
    ASSERT_TRUE(server);

    struct stat status {};
    ASSERT_EQ(::stat((directory_.Path() / "adapters").c_str(), &status), 0);
    // Masking drops the file-type bits, leaving owner-only permissions to compare.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(VirtualAdapterServerTest, ClientDownloadsBlockZero) {
    auto server = Start();
    ASSERT_TRUE(server);
    FileDescriptor client = ConnectToAdapter(server->SocketPath());
    ASSERT_TRUE(client.Valid());

    ASSERT_TRUE(SendReport(client, MakeDownloadRequest(0, 0)));
    ExpectBlock(client, 0, 0, BlockOf(image_, 0));
    ASSERT_TRUE(SendReport(client, MakeDownloadBlockDone(0, 0)));

    // The test waits for the log line rather than reading it at once.
    EXPECT_TRUE(log_.WaitFor("download page 0 block 0 done"));
    const std::vector<ReceivedReport> received = adapter_->Received();
    // Two reports arrive, the request and the done. The stored request equals the full report
    // because the server restores the report-ID byte that socket messages omit.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].report, MakeDownloadRequest(0, 0)) << "the server puts back the report-ID byte";
}

// Both requests go out before any reply is read, and the second client is read first, so one
// connection's replies never wait on the other's reads.
TEST_F(VirtualAdapterServerTest, TwoClientsSideBySideGetTheirOwnBlocks) {
    auto server = Start();
    ASSERT_TRUE(server);
    FileDescriptor first = ConnectToAdapter(server->SocketPath());
    FileDescriptor second = ConnectToAdapter(server->SocketPath());
    ASSERT_TRUE(first.Valid() && second.Valid());

    ASSERT_TRUE(SendReport(first, MakeDownloadRequest(0, 1)));
    ASSERT_TRUE(SendReport(second, MakeDownloadRequest(0, 2)));
    ExpectBlock(second, 0, 2, BlockOf(image_, 2));
    ExpectBlock(first, 0, 1, BlockOf(image_, 1));
    ASSERT_TRUE(SendReport(first, MakeDownloadBlockDone(0, 1)));
    ASSERT_TRUE(SendReport(second, MakeDownloadBlockDone(0, 2)));

    EXPECT_TRUE(log_.WaitFor("download page 0 block 1 done"));
    EXPECT_TRUE(log_.WaitFor("download page 0 block 2 done"));
    EXPECT_FALSE(log_.Contains("before")) << "no request came before its own connection's done";
}

TEST_F(VirtualAdapterServerTest, IgnoresAMessageOfTheWrongSize) {
    LogRecorder serverLog;
    VirtualAdapterServerHooks hooks;
    hooks.log = [&](const std::string& line) { serverLog.Add(line); };
    auto server = Start(hooks);
    ASSERT_TRUE(server);
    FileDescriptor client = ConnectToAdapter(server->SocketPath());
    ASSERT_TRUE(client.Valid());

    const HidReport request = MakeDownloadRequest(0, 3);
    // The first message is 10 data bytes. The next is 65 bytes, the data plus one zero byte. The
    // server logs both wrong sizes and drops them, so only the third, proper message reaches the
    // adapter.
    ASSERT_EQ(::send(client.Get(), request.bytes.data() + 1, 10, MSG_NOSIGNAL), 10);
    std::uint8_t tooLong[65] = {};
    std::copy(request.bytes.begin() + 1, request.bytes.end(), tooLong);
    ASSERT_EQ(::send(client.Get(), tooLong, sizeof tooLong, MSG_NOSIGNAL), 65);
    ASSERT_TRUE(SendReport(client, request));

    ExpectBlock(client, 0, 3, BlockOf(image_, 3));
    EXPECT_TRUE(serverLog.WaitFor("ignored a message of 10 bytes"));
    EXPECT_TRUE(serverLog.WaitFor("ignored a message of 65 bytes"));
    EXPECT_EQ(adapter_->Received().size(), 1u);
}

// Unplugging removes the socket file, ends open connections and refuses new ones, yet the engine
// stays plugged. A second Unplug changes nothing.
TEST_F(VirtualAdapterServerTest, UnplugRemovesTheSocketAndEndsEveryClient) {
    auto server = Start();
    ASSERT_TRUE(server);
    const auto path = server->SocketPath();
    FileDescriptor client = ConnectToAdapter(path);
    ASSERT_TRUE(client.Valid());
    ASSERT_TRUE(SendReport(client, MakeDownloadRequest(0, 0)));
    ExpectBlock(client, 0, 0, BlockOf(image_, 0));

    server->Unplug();

    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(server->Unplugged());
    HidReport report;
    EXPECT_EQ(ReceiveReport(client, report), ClientRead::Ended);
    EXPECT_FALSE(ConnectToAdapter(path).Valid());
    EXPECT_TRUE(adapter_->Plugged()) << "the server's unplug leaves the engine alone";
    server->Unplug();  // again: harmless
}

// With a disconnect at page 0 block 0 chunk 2, the client gets chunks 0 and 1 before its
// connection ends, and the server calls its unpluggedItself hook.
TEST_F(VirtualAdapterServerTest, UnplugsItselfWhenTheAdapterDisconnects) {
    VirtualAdapterFaults faults;
    faults.disconnectAt = FaultPoint{0, 0, 2};
    adapter_->SetFaults(faults);
    std::mutex mutex;
    std::condition_variable changed;
    bool unplugged = false;
    VirtualAdapterServerHooks hooks;
    // The hook sets the flag under the mutex and notifies. The predicate passed to wait_for also
    // covers a hook that fired before the wait began.
    hooks.unpluggedItself = [&] {
        std::lock_guard lock(mutex);
        unplugged = true;
        changed.notify_all();
    };
    auto server = Start(hooks);
    ASSERT_TRUE(server);
    FileDescriptor client = ConnectToAdapter(server->SocketPath());
    ASSERT_TRUE(client.Valid());

    ASSERT_TRUE(SendReport(client, MakeDownloadRequest(0, 0)));

    HidReport report;
    for (int chunk = 0; chunk < 2; ++chunk) {
        ASSERT_EQ(ReceiveReport(client, report), ClientRead::Report);
        EXPECT_EQ(report.Code(), DownloadChunkCode(chunk));
    }
    EXPECT_EQ(ReceiveReport(client, report), ClientRead::Ended);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return unplugged; }));
    EXPECT_TRUE(server->Unplugged());
    EXPECT_FALSE(std::filesystem::exists(server->SocketPath()));
}

// The first server already serves "bench" in the adapters directory. Each case must fail for one
// reason, and the error must contain that reason's word.
TEST_F(VirtualAdapterServerTest, RefusesToStartWhereItCannotServe) {
    const auto adapters = directory_.Path() / "adapters";
    auto first = Start();
    ASSERT_TRUE(first);
    std::filesystem::path notADirectory = directory_.Path() / "file";
    std::ofstream(notADirectory) << "x";
    std::filesystem::path openToOthers = directory_.Path() / "open";
    ASSERT_EQ(::mkdir(openToOthers.c_str(), 0700), 0);
    // chmod runs after mkdir because mkdir's mode is cut by the umask. 0755 opens the directory to
    // other users on purpose.
    ASSERT_EQ(::chmod(openToOthers.c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::filesystem::path directory;
        const char* label;
        const char* reason;
    };
    const Case cases[] = {
        {"label with a slash", adapters, "a/b", "label"},
        {"hidden label", adapters, ".bench", "label"},
        {"empty label", adapters, "", "label"},
        {"name already served", adapters, "bench", "already serves"},
        {"directory is a file", notADirectory, "bench", "not a directory"},
        {"directory open to other users", openToOthers, "bench", "open to other users"},
        {"path too long for a socket", adapters / std::string(120, 'd'), "bench", "too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(VirtualAdapterServer::Start(adapter_, c.directory, kVendor, kProduct, c.label, {}, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Failed starts, even one for the same name, leave the first server's socket in place.
    EXPECT_TRUE(std::filesystem::exists(first->SocketPath())) << "a refused server leaves the live one alone";
}

// A server that died leaves its socket file behind; the next one takes the
// name over.
TEST_F(VirtualAdapterServerTest, ReplacesASocketLeftByADeadServer) {
    const auto adapters = directory_.Path() / "adapters";
    ASSERT_EQ(::mkdir(adapters.c_str(), 0700), 0);
    const auto stale = adapters / "1209-7a56-bench.sock";
    {
        // Binding a socket at the final name and closing it leaves a socket file with nothing
        // listening behind it.
        FileDescriptor dead(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
        const auto address = UnixSocketAddress(stale);
        ASSERT_TRUE(address);
        ASSERT_EQ(::bind(dead.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    }

    // Unlike the live "already serves" case, Start takes over the dead socket's name, and the new
    // socket serves downloads.
    auto server = Start();
    ASSERT_TRUE(server);

    FileDescriptor client = ConnectToAdapter(server->SocketPath());
    ASSERT_TRUE(client.Valid());
    ASSERT_TRUE(SendReport(client, MakeDownloadRequest(0, 4)));
    ExpectBlock(client, 0, 4, BlockOf(image_, 4));
}

}  // namespace
