// PosixImageFiles on real files in a fresh temporary folder. Fixture
// origins: the image sizes are the image format's (131072 bytes); the file
// contents are counting patterns made here so that any shift or cut shows;
// the edge cases (FIFO, folder, link, read-only file, failed write, failed
// rename) are the failures the file port promises to survive.

#include "platform/posix/PosixImageFiles.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Mixes each index with its upper bits and the seed, so a shift by 256 bytes no longer matches,
// and seeds below 256 differ at every byte; e.g. i = 300, seed 3: (2100 + 3) ^ 1 = 2102, stored as
// 54.
Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) ^ (i >> 8));
    return bytes;
}

// Truncates; failures go unchecked here and show up when the file is read back.
void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as empty.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Keeps the permission, set-id and sticky bits and drops the file type; a failed stat fails the
// test and yields 0 from the zeroed struct.
mode_t Permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// Runs `check` in a child process without root's privileges (nobody), so
// that permission bits mean what they say even when the tests run as root.
// Returns the child's exit code: `check`'s result, or 99 when privileges
// could not be dropped.
int RunUnprivileged(const std::function<int()>& check) {
    // The privilege drop happens in a child process, because leaving root cannot be undone and the
    // parent must keep its ids to clean up.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, since setgid is refused once the user id is no longer root; a
        // process not running as root keeps its ids.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 98 marks a child that did not exit normally, for example one killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

class PosixImageFilesTest : public ::testing::Test {
protected:
    // With an empty folder, At would resolve names against the current directory.
    void SetUp() override { ASSERT_FALSE(folder_.empty()); }
    fs::path At(const std::string& name) const { return folder_ / name; }

    // Writes `bytes` through a new output for `path` and commits it.
    bool Save(const fs::path& path, const Bytes& bytes) {
        std::unique_ptr<OutputFile> output = files_.CreateOutput(path.string());
        // Short-circuits: a null output, failed Write or failed Commit each give false, and a
        // failed Write skips Commit.
        return output && output->Write(bytes) && output->Commit();
    }

    PosixImageFiles files_;
    TemporaryDirectory temporaryFolder_{"pavlune-files"};
    const fs::path folder_ = temporaryFolder_.Path();
};

// --- Reading -------------------------------------------------------------

TEST_F(PosixImageFilesTest, ReadsTheFirstImageOfAFileOfAtLeastOneImage) {
    struct Case {
        std::size_t size;
        const char* why;
    };
    // Only the first kImageSize bytes are read, so each case compares with that prefix; the same
    // name is rewritten each round.
    for (const Case& c : {Case{kImageSize, "exactly one image"}, Case{kImageSize + 1, "one byte more"}, Case{4 * kImageSize + 3, "several images and a bit"}}) {
        const Bytes content = Pattern(c.size, 3);
        WriteFile(At("image.vmu"), content);
        const ImageRead read = files_.ReadImage(At("image.vmu").string());
        EXPECT_EQ(read.problem, ImageReadProblem::None) << c.why;
        EXPECT_EQ(read.bytes, Bytes(content.begin(), content.begin() + kImageSize)) << c.why;
    }
}

TEST_F(PosixImageFilesTest, RefusesWhatIsShortOrNotARegularFile) {
    // Zero and kImageSize - 1 bytes are too short, while a missing path, a folder, a FIFO and a
    // link to nothing cannot be opened.
    WriteFile(At("empty.dcm"), {});
    WriteFile(At("short.dcm"), Pattern(kImageSize - 1, 0));
    fs::create_directory(At("folder.vmu"));
    ASSERT_EQ(::mkfifo(At("pipe.vmu").c_str(), 0600), 0);
    fs::create_symlink(At("missing.vmu"), At("dangling.vmu"));

    struct Case {
        const char* name;
        ImageReadProblem problem;
    };
    for (const Case& c : {Case{"empty.dcm", ImageReadProblem::TooShort}, Case{"short.dcm", ImageReadProblem::TooShort},
                          Case{"missing.vmu", ImageReadProblem::NotOpenable}, Case{"folder.vmu", ImageReadProblem::NotOpenable},
                          Case{"pipe.vmu", ImageReadProblem::NotOpenable}, Case{"dangling.vmu", ImageReadProblem::NotOpenable}}) {
        // A FIFO without a writer would block a plain open for ever; the
        // test's own time-out catches a hang.
        const ImageRead read = files_.ReadImage(At(c.name).string());
        EXPECT_EQ(read.problem, c.problem) << c.name;
        // A refused read carries no partial bytes, not even the short file's.
        EXPECT_TRUE(read.bytes.empty()) << c.name;
    }
}

TEST_F(PosixImageFilesTest, FollowsALinkToAnImage) {
    const Bytes content = Pattern(kImageSize, 9);
    WriteFile(At("real.bin"), content);
    // The relative target resolves against the link's folder, not the working directory.
    fs::create_symlink("real.bin", At("link.bin"));
    EXPECT_EQ(files_.ReadImage(At("link.bin").string()).bytes, content);
}

TEST_F(PosixImageFilesTest, AFileThatMayNotBeReadIsNotOpenable) {
    WriteFile(At("secret.vmu"), Pattern(kImageSize, 1));
    // Replaces the mode with owner write only, and opens the folder to everyone so the child can
    // reach the file; the problem crosses back as its integer value in the exit code.
    fs::permissions(At("secret.vmu"), fs::perms::owner_write);
    fs::permissions(folder_, fs::perms::all);
    const std::string path = At("secret.vmu").string();
    EXPECT_EQ(RunUnprivileged([&] { return static_cast<int>(files_.ReadImage(path).problem); }), static_cast<int>(ImageReadProblem::NotOpenable));
}

// --- Writing -------------------------------------------------------------

TEST_F(PosixImageFilesTest, ANewFileAppearsOnlyOnCommitWithTheUsualPermissions) {
    const Bytes content = Pattern(kImageSize, 5);
    std::unique_ptr<OutputFile> output = files_.CreateOutput(At("new.vmu").string());
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(output->Write(content));
    // The target name is still absent after a full Write; the bytes live elsewhere until Commit.
    EXPECT_FALSE(fs::exists(At("new.vmu")));
    ASSERT_TRUE(output->Commit());

    EXPECT_EQ(ReadFile(At("new.vmu")), content);
    // umask can only be read by setting it, so it is set to 0 and restored at once; a mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(Permissions(At("new.vmu")), 0666 & ~mask);
    EXPECT_EQ(Entries(folder_), std::set<std::string>{"new.vmu"});  // no temporary file left
}

TEST_F(PosixImageFilesTest, AnExistingFileKeepsItsBytesUntilCommitThenItsPermissions) {
    const Bytes before = Pattern(1000, 1);
    WriteFile(At("old.dcm"), before);
    // 0640 is not what a new file would get under a 022 mask, so a match shows the old mode was
    // carried over.
    fs::permissions(At("old.dcm"), static_cast<fs::perms>(0640));

    std::unique_ptr<OutputFile> output = files_.CreateOutput(At("old.dcm").string());
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(output->Write(Pattern(kImageSize, 2)));
    // The old bytes stay readable after the whole new image has been written, until Commit.
    EXPECT_EQ(ReadFile(At("old.dcm")), before);
    ASSERT_TRUE(output->Commit());

    EXPECT_EQ(ReadFile(At("old.dcm")), Pattern(kImageSize, 2));
    EXPECT_EQ(Permissions(At("old.dcm")), 0640u);
    EXPECT_EQ(Entries(folder_), std::set<std::string>{"old.dcm"});
}

TEST_F(PosixImageFilesTest, DiscardingOrDroppingLeavesTheFolderAsItWas) {
    const Bytes before = Pattern(777, 4);
    WriteFile(At("old.bin"), before);
    // Four rounds, an existing and a new name, each discarded or just destroyed; each round must
    // leave only old.bin with its old bytes.
    for (const char* name : {"old.bin", "new.bin"}) {
        for (bool explicitDiscard : {true, false}) {
            std::unique_ptr<OutputFile> output = files_.CreateOutput(At(name).string());
            ASSERT_NE(output, nullptr);
            ASSERT_TRUE(output->Write(Pattern(kImageSize / 2, 6)));
            if (explicitDiscard) {
                output->Discard();
                output->Discard();  // twice is harmless
            }
            // Destroying an uncommitted output must throw the written bytes away, as Discard does.
            output.reset();
            EXPECT_EQ(Entries(folder_), std::set<std::string>{"old.bin"}) << name << (explicitDiscard ? " discarded" : " dropped");
            EXPECT_EQ(ReadFile(At("old.bin")), before);
        }
    }
}

TEST_F(PosixImageFilesTest, WritesThroughASymbolicLink) {
    fs::create_directory(At("real"));
    WriteFile(At("real/target.vmu"), Pattern(10, 0));
    fs::create_symlink("real/target.vmu", At("relative.vmu"));
    // The dangling link's target is absolute and does not exist yet, so the write must create it.
    fs::create_symlink(At("real/fresh.vmu"), At("dangling.vmu"));

    ASSERT_TRUE(Save(At("relative.vmu"), Pattern(kImageSize, 7)));
    ASSERT_TRUE(Save(At("dangling.vmu"), Pattern(kImageSize, 8)));

    // Writing replaces what the link points at, not the link: both names stay links, and the
    // dangling one gains its target.
    EXPECT_TRUE(fs::is_symlink(At("relative.vmu")));
    EXPECT_TRUE(fs::is_symlink(At("dangling.vmu")));
    EXPECT_EQ(ReadFile(At("real/target.vmu")), Pattern(kImageSize, 7));
    EXPECT_EQ(ReadFile(At("real/fresh.vmu")), Pattern(kImageSize, 8));
    // No temporary file is left beside the targets in real/.
    EXPECT_EQ(Entries(At("real")), (std::set<std::string>{"fresh.vmu", "target.vmu"}));
}

TEST_F(PosixImageFilesTest, CannotCreateWhereTheTargetOrItsFolderForbidsIt) {
    fs::create_directory(At("folder.vmu"));
    ASSERT_EQ(::mkfifo(At("pipe.vmu").c_str(), 0600), 0);
    // Two links pointing at each other never resolve.
    fs::create_symlink("loop-b.vmu", At("loop-a.vmu"));
    fs::create_symlink("loop-a.vmu", At("loop-b.vmu"));
    // Each is refused by CreateOutput itself, before any byte is written.
    for (const char* name : {"folder.vmu", "pipe.vmu", "loop-a.vmu", "no-such-folder/x.vmu"})
        EXPECT_EQ(files_.CreateOutput(At(name).string()), nullptr) << name;

    // Permission bits bind only a process without root's privileges.
    WriteFile(At("read-only.vmu"), Pattern(100, 1));
    // A read-only file, and a folder no one may write into.
    fs::permissions(At("read-only.vmu"), static_cast<fs::perms>(0444));
    fs::create_directory(At("locked"));
    fs::permissions(At("locked"), static_cast<fs::perms>(0555));
    fs::permissions(folder_, fs::perms::all);
    const std::string readOnly = At("read-only.vmu").string();
    const std::string inLocked = At("locked/new.vmu").string();
    // Refusal maps to 0 and success to 1, so 99 (privileges kept) or 98 (abnormal end) also fail
    // the check.
    EXPECT_EQ(RunUnprivileged([&] { return files_.CreateOutput(readOnly) == nullptr ? 0 : 1; }), 0);
    EXPECT_EQ(RunUnprivileged([&] { return files_.CreateOutput(inLocked) == nullptr ? 0 : 1; }), 0);
    // The refused create left the read-only file's bytes as they were.
    EXPECT_EQ(ReadFile(At("read-only.vmu")), Pattern(100, 1));
}

TEST_F(PosixImageFilesTest, AFailedWriteReportsItAndDiscardingRestoresTheFolder) {
    // A file-size limit makes write() fail (EFBIG) as a full disk would,
    // without a device. The signal it raises is ignored meanwhile.
    const Bytes before = Pattern(300, 2);
    WriteFile(At("old.vmu"), before);
    // The output is created before the limit is lowered, so only the write meets it.
    std::unique_ptr<OutputFile> output = files_.CreateOutput(At("old.vmu").string());
    ASSERT_NE(output, nullptr);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Without this, SIGXFSZ would kill the process; ignored, it lets write return an error
    // instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // 4096 bytes is far below one image, so the write crosses the limit partway.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = output->Write(Pattern(kImageSize, 3));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    output->Discard();
    EXPECT_EQ(Entries(folder_), std::set<std::string>{"old.vmu"});
    EXPECT_EQ(ReadFile(At("old.vmu")), before);
}

TEST_F(PosixImageFilesTest, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
    std::unique_ptr<OutputFile> output = files_.CreateOutput(At("late.vmu").string());
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(output->Write(Pattern(kImageSize, 1)));
    // Something else takes the name meanwhile, in a form a file cannot replace.
    fs::create_directory(At("late.vmu"));
    fs::create_directory(At("late.vmu/inside"));

    // Commit reports the failure, and the folder survives intact; the temporary file is gone too,
    // leaving late.vmu as the only entry.
    EXPECT_FALSE(output->Commit());
    EXPECT_TRUE(fs::is_directory(At("late.vmu/inside")));
    EXPECT_EQ(Entries(folder_), std::set<std::string>{"late.vmu"});
}

}  // namespace
