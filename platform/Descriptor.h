// A file descriptor closed on every way out, errno kept: the one holder the file code shares.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orbisal::platform {

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd < 0) return;
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() { return std::exchange(fd, -1); }
};

}  // namespace orbisal::platform
