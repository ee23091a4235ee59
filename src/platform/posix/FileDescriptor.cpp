#include "FileDescriptor.h"

#include <unistd.h>

bool FileDescriptor::Close() {
    if (fd_ < 0)
        return true;
    // Not retried on EINTR: on Linux the descriptor is released either way.
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0;
}
