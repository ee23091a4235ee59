#include "platform/posix/PosixOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace {

// Names already taken (by a crashed earlier run, or by chance) are skipped;
// this many tries in a row failing means the folder is the problem.
constexpr int kNameTries = 16;

std::string TemporaryName(const SaveTarget& target) {
    thread_local std::mt19937 random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    // Hidden, and named after the target so that a leftover explains itself.
    return target.folder + "/." + target.name + "." + suffix + ".part";
}

// Syncs the folder so that the rename itself survives a power cut. Best
// effort: some file systems cannot sync a folder, and the data is safe
// either way.
void SyncFolder(const std::string& folder) {
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Valid())
        (void)::fsync(directory.Get());
}

}  // namespace

std::unique_ptr<PosixOutputFile> PosixOutputFile::Create(const SaveTarget& target) {
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string temporaryPath = TemporaryName(target);
        // O_EXCL: never open a file (or follow a link) that is already
        // there. 0666 lets the umask decide, as for any new file.
        FileDescriptor file(::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.Valid()) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        if (target.mode) {
            // Replacing a file: it keeps its owner (where we may set it) and
            // its permission bits. The owner first, since changing the
            // owner may clear set-ID bits.
            (void)::fchown(file.Get(), target.owner, target.group);
            if (::fchmod(file.Get(), *target.mode) != 0) {
                ::unlink(temporaryPath.c_str());
                return nullptr;
            }
        }
        return std::unique_ptr<PosixOutputFile>(new PosixOutputFile(target, std::move(file), std::move(temporaryPath)));
    }
    return nullptr;
}

PosixOutputFile::PosixOutputFile(SaveTarget target, FileDescriptor file, std::string temporaryPath)
    : target_(std::move(target)), file_(std::move(file)), temporaryPath_(std::move(temporaryPath)) {
}

PosixOutputFile::~PosixOutputFile() {
    Discard();
}

bool PosixOutputFile::Write(std::span<const std::uint8_t> bytes) {
    if (!file_.Valid())
        return false;
    while (!bytes.empty()) {
        const ssize_t count = ::write(file_.Get(), bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;  // ENOSPC, EIO, EFBIG, ...
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return true;
}

bool PosixOutputFile::Commit() {
    if (!file_.Valid() || temporaryPath_.empty())
        return false;
    // The data must be on the disk before the name points at it, or a
    // crash could leave an empty file where the old one was.
    const bool flushed = ::fsync(file_.Get()) == 0;
    const bool closed = file_.Close();
    if (!flushed || !closed || ::rename(temporaryPath_.c_str(), target_.path.c_str()) != 0) {
        Discard();
        return false;
    }
    temporaryPath_.clear();
    SyncFolder(target_.folder);
    return true;
}

void PosixOutputFile::Discard() {
    file_.Close();
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}
