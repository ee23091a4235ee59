// pavlune-virtual-adapter as a user runs it: it serves, keeps the pages
// across runs, stops cleanly on a signal and refuses a bad command line.

#include "ChildProcess.h"
#include "SocketClient.h"
#include "VirtualAdapterTestSupport.h"
#include "virtual/VirtualAdapter.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The program's path comes from a build-time macro.
const std::string kProgram = PAVLUNE_VIRTUAL_ADAPTER_PROGRAM;
// The program's first stdout line is this prefix followed by the socket path.
constexpr std::string_view kListening = "listening on ";

// Starts the program and returns the socket path from its first line.
std::filesystem::path StartServing(ChildProcess& program) {
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot return from a function with a
    // value. On failure the helper records the error and returns an empty path, so the caller's
    // next check fails.
    EXPECT_TRUE(program.Started());
    const std::optional<std::string> first = program.ReadLine();
    if (!first || !first->starts_with(kListening)) {
        ADD_FAILURE() << "first line: " << first.value_or("(none)") << "\nerrors: " << program.Errors();
        return {};
    }
    return first->substr(kListening.size());
}

// Both runs share one pages file. The SIGTERM run uploads page 3 block 9, and the SIGINT run
// downloads the block back, so the data must have survived the first run's shutdown.
TEST(VirtualAdapterProgram, KeepsThePagesAcrossRunsAndStopsOnSignals) {
    TemporaryDirectory directory;
    const auto adapters = directory.Path() / "adapters";
    const auto pages = directory.Path() / "pages.bin";
    const Block data = PatternBlock(13, 7);

    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "run stopped by SIGTERM" : "run stopped by SIGINT");
        ChildProcess program({kProgram, "--directory", adapters.string(), "--pages", pages.string(), "--label", "test"});
        const std::filesystem::path socket = StartServing(program);
        // The socket name joins the vendor and product IDs in lowercase hex with the label:
        // "1209-7a56-test.sock".
        ASSERT_EQ(socket, adapters / "1209-7a56-test.sock");
        FileDescriptor client = ConnectToAdapter(socket);
        ASSERT_TRUE(client.Valid());
        HidReport reply;

        if (signal == SIGTERM) {
            // First run: store a block.
            for (const HidReport& chunk : UploadChunks(3, 9, data))
                ASSERT_TRUE(SendReport(client, chunk));
            // One UploadAccepted verdict comes only after all of the block's chunks.
            ASSERT_EQ(ReceiveReport(client, reply), ClientRead::Report);
            EXPECT_EQ(reply.Code(), CodeByte(ReportCode::UploadAccepted));
            // After the listening line, the program reports each event on its own stdout line, in
            // order.
            EXPECT_EQ(program.ReadLine(), "client connected");
            EXPECT_EQ(program.ReadLine(), "upload page 3 block 9 accepted");
        } else {
            // Second run: the block is still there.
            ASSERT_TRUE(SendReport(client, MakeDownloadRequest(3, 9)));
            // A download answers with kChunksPerBlock separate reports.
            std::vector<HidReport> chunks(kChunksPerBlock);
            for (HidReport& chunk : chunks)
                ASSERT_EQ(ReceiveReport(client, chunk), ClientRead::Report);
            ExpectChunksOfBlock(chunks, 3, 9, data);
        }

        // The signal arrives while a client is connected, so stopping must also end that
        // connection.
        program.Signal(signal);

        // A clean stop means status 0, the socket file removed, the client's read ending,
        // "stopping" in the output and a full-size pages file.
        EXPECT_EQ(program.Wait(), 0) << program.Errors();
        EXPECT_FALSE(std::filesystem::exists(socket));
        EXPECT_EQ(ReceiveReport(client, reply), ClientRead::Ended);
        EXPECT_NE(program.Output().find("stopping"), std::string::npos);
        ASSERT_EQ(std::filesystem::file_size(pages), kPagesFileSize);
        // A fresh adapter loads the saved file. Block 9 holds the upload, and its neighbour block
        // 8 still has the blank 0xFF fill.
        auto saved = VirtualAdapter::Create();
        ASSERT_TRUE(saved->LoadPages(pages));
        EXPECT_EQ(BlockOf(saved->Page(3), 9), data);
        EXPECT_EQ(BlockOf(saved->Page(3), 8), FilledBlock(0xFF));
    }
}

// "*:5:0" matches any page, block 5, chunk 0, so the download of page 1 block 5 ends the
// connection before any chunk. The program then exits 0 without a signal and logs why.
TEST(VirtualAdapterProgram, EndsByItselfWhenTheDisconnectFaultStrikes) {
    TemporaryDirectory directory;
    ChildProcess program({kProgram, "--directory", directory.Path().string(), "--disconnect-at", "*:5:0"});
    const std::filesystem::path socket = StartServing(program);
    FileDescriptor client = ConnectToAdapter(socket);
    ASSERT_TRUE(client.Valid());

    ASSERT_TRUE(SendReport(client, MakeDownloadRequest(1, 5)));

    HidReport reply;
    EXPECT_EQ(ReceiveReport(client, reply), ClientRead::Ended);
    EXPECT_EQ(program.Wait(), 0) << program.Errors();
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_NE(program.Output().find("fault: unplugged at page 1 block 5 chunk 0"), std::string::npos) << program.Output();
    EXPECT_NE(program.Output().find("stopping: the adapter unplugged itself"), std::string::npos) << program.Output();
}

// A bad option or an unusable pages file ends the program with status 2, a message on stderr and
// nothing on stdout.
TEST(VirtualAdapterProgram, RefusesABadCommandLineWithStatusTwo) {
    TemporaryDirectory directory;
    const auto shortPages = directory.Path() / "short.bin";
    // A 13-byte file, far too short for a pages file.
    std::ofstream(shortPages) << "not ten pages";
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--vendor-id", "xyz"}, "--vendor-id takes"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--pages", (directory.Path() / "missing" / "pages.bin").string()}, "does not exist"},
        {{"--pages", shortPages.string()}, "is not a pages file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Every case gets a usable --directory, so only the extra arguments can cause the refusal.
        std::vector<std::string> arguments{kProgram, "--directory", (directory.Path() / "adapters").string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess program(arguments);

        EXPECT_EQ(program.Wait(), 2);
        EXPECT_NE(program.Errors().find(c.message), std::string::npos) << program.Errors();
        // An empty stdout means the program never printed its listening line.
        EXPECT_TRUE(program.Output().empty()) << program.Output();
    }
    // A refused pages file is not rewritten, so it keeps its 13 bytes.
    EXPECT_EQ(std::filesystem::file_size(shortPages), 13u) << "a file that is not a pages file is left alone";
}

}  // namespace
