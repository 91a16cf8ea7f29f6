// Cross-process file lock on flock(2).
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/Boundaries.h"
#include "platform/Exception.h"

namespace orbisal::platform {

std::string LockFileFor(const std::string& path) {
    std::error_code ec;
    const std::string fsPath = FsPath(path);
    std::filesystem::path full = std::filesystem::absolute(fsPath, ec).lexically_normal();
    const std::string key = ec ? fsPath : full.string();
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a, stable across programs and builds
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/xmlstore-%016llx.lock",
                  static_cast<unsigned long long>(hash));
    return name;
}

MachineLock::MachineLock(const std::string& path) {
    const std::string lockFile = LockFileFor(path);
    fd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        fchmod(fd_, 0666);  // other users' programs share the lock (umask would narrow it)
    } else {
        fd_ = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);  // someone else's, read-only to us
    }
    if (fd_ < 0)
        throw EInOutError("Cannot open the lock file " + lockFile + ": " + SysErrorMessage(errno));
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int err = errno;
            close(fd_);
            throw EInOutError("Cannot lock " + lockFile + ": " + SysErrorMessage(err));
        }
    }
}

MachineLock::~MachineLock() {
    if (fd_ >= 0) close(fd_);  // closing the descriptor releases the lock
}

}  // namespace orbisal::platform
