/*
 * Reset closes any held descriptor before adopting the new one.
 */
#include "platform/virtualbus/OwnedFd.h"

#include <unistd.h>

void OwnedFd::Reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}
