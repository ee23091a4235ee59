// pavlune-virtual-adapter: serves a virtual adapter on the virtual-adapter
// bus until SIGINT or SIGTERM, printing one line per operation. The first
// line is "listening on <socket path>".
//
// Exit status: 0 after a signal or after the adapter unplugged itself (the
// disconnect fault); 1 when it cannot serve or cannot save the pages; 2 for
// a command line it does not understand.

#include "platform/posix/FileDescriptor.h"
#include "platform/virtualbus/VirtualBusDirectory.h"
#include "virtual/PagesSaver.h"
#include "virtual/VirtualAdapter.h"
#include "virtual/VirtualAdapterOptions.h"
#include "virtual/VirtualAdapterServer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kProgram = "pavlune-virtual-adapter";
// Often enough that little is lost if the program is killed outright;
// seldom enough that a page being loaded is not rewritten for every block.
constexpr std::chrono::milliseconds kSaveInterval{1000};

// The write end of the pipe that wakes the main thread; the signal handler
// can only reach it through a plain variable.
int stopPipeWrite = -1;

void WakeMain(char why) {
    const int savedErrno = errno;
    while (::write(stopPipeWrite, &why, 1) < 0 && errno == EINTR) {
    }
    errno = savedErrno;
}

extern "C" void OnStopSignal(int) {
    WakeMain('s');
}

// Prints whole lines, each flushed, from any thread. Lines that come before
// the socket's path are held back so that the path is always the first.
class LinePrinter {
public:
    void Print(const std::string& line) {
        std::lock_guard lock(mutex_);
        if (open_)
            std::cout << line << std::endl;
        else
            held_.push_back(line);
    }

    void Open(const std::string& firstLine) {
        std::lock_guard lock(mutex_);
        std::cout << firstLine << std::endl;
        for (const std::string& line : held_)
            std::cout << line << std::endl;
        held_.clear();
        open_ = true;
    }

private:
    std::mutex mutex_;
    bool open_ = false;
    std::vector<std::string> held_;
};

int Fail(int status, const std::string& message) {
    std::cerr << kProgram << ": " << message << std::endl;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    VirtualAdapterOptions options;
    std::string error;
    if (!ParseVirtualAdapterOptions(arguments, options, error))
        return Fail(2, error + "\nTry '" + std::string(kProgram) + " --help'.");
    if (options.help) {
        std::cout << VirtualAdapterUsage();
        return 0;
    }

    std::shared_ptr<VirtualAdapter> adapter = VirtualAdapter::Create();
    adapter->SetRecordReceived(false);  // nobody reads them, and they would pile up
    adapter->SetFaults(options.faults);
    if (options.pagesFile) {
        std::error_code ignored;
        const std::filesystem::path parent = options.pagesFile->parent_path();
        if (!parent.empty() && !std::filesystem::is_directory(parent, ignored))
            return Fail(2, "--pages: the directory " + parent.string() + " does not exist");
        if (std::filesystem::exists(*options.pagesFile, ignored) && !adapter->LoadPages(*options.pagesFile))
            return Fail(2,
                        "--pages: " + options.pagesFile->string() + " is not a pages file (it must hold exactly " + std::to_string(kPagesFileSize) + " bytes)");
    }

    int stopPipe[2];
    if (::pipe2(stopPipe, O_CLOEXEC) != 0)
        return Fail(1, "cannot make a pipe");
    const FileDescriptor stopPipeReadEnd(stopPipe[0]);
    const FileDescriptor stopPipeWriteEnd(stopPipe[1]);
    stopPipeWrite = stopPipe[1];
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGINT, &stop, nullptr);
    ::sigaction(SIGTERM, &stop, nullptr);
    // A client or a reader of our output that goes away must not kill us.
    ::signal(SIGPIPE, SIG_IGN);

    LinePrinter printer;
    auto print = [&printer](const std::string& line) { printer.Print(line); };
    adapter->SetOperationLog(print);
    std::unique_ptr<PagesSaver> saver;
    if (options.pagesFile) {
        saver = std::make_unique<PagesSaver>(adapter, *options.pagesFile, kSaveInterval, print);
        adapter->SetStoreObserver([&saver](int, int) { saver->Changed(); });
    }

    VirtualAdapterServerHooks hooks;
    hooks.log = print;
    hooks.unpluggedItself = [] { WakeMain('u'); };
    const std::filesystem::path directory = options.directory.value_or(DefaultVirtualBusDirectory());
    std::unique_ptr<VirtualAdapterServer> server =
        VirtualAdapterServer::Start(adapter, directory, options.vendorId, options.productId, options.label, hooks, &error);
    if (!server) {
        adapter->SetStoreObserver({});
        if (saver)
            saver->Stop();
        return Fail(1, "cannot serve: " + error);
    }
    printer.Open("listening on " + server->SocketPath().string());

    char why = 0;
    while (::read(stopPipeReadEnd.Get(), &why, 1) < 0 && errno == EINTR) {
    }
    // Unplugging waits for every client's threads, so nothing stores a
    // block after it.
    server->Unplug();
    printer.Print(why == 'u' ? "stopping: the adapter unplugged itself" : "stopping");
    adapter->SetStoreObserver({});
    if (saver && !saver->Stop())
        return Fail(1, "cannot save the pages to " + options.pagesFile->string());
    return 0;
}
