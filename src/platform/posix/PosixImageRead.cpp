// Reading an image file for Load.

#include "platform/posix/FileDescriptor.h"
#include "platform/posix/PosixImageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

ImageRead PosixImageFiles::ReadImage(const std::string& path) {
    // O_NONBLOCK so that opening a FIFO without a writer, or a device that
    // waits for a carrier, returns at once; fstat then refuses anything that
    // is not a regular file before a single byte is read.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.Valid())
        return {ImageReadProblem::NotOpenable, {}};
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {ImageReadProblem::NotOpenable, {}};
    if (info.st_size < static_cast<off_t>(kImageSize))
        return {ImageReadProblem::TooShort, {}};

    // Only the first image's worth is read, however long the file is.
    ImageRead read{ImageReadProblem::None, std::vector<std::uint8_t>(kImageSize)};
    std::size_t done = 0;
    while (done < kImageSize) {
        const ssize_t count = ::read(file.Get(), read.bytes.data() + done, kImageSize - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return {ImageReadProblem::ReadFailed, {}};
        if (count == 0)
            return {ImageReadProblem::TooShort, {}};  // it shrank since fstat
        done += static_cast<std::size_t>(count);
    }
    return read;
}
