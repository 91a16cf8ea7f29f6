// Cross-process folder lock on flock(2).
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/Boundaries.h"
#include "platform/Exception.h"
#include "platform/SafeFiles.h"
#include "platform/Text1252.h"

namespace orbisal::platform {
MachineLock::MachineLock(const std::string& path, std::chrono::milliseconds timeout) {
    const std::string folder = FolderOf(path);
    fd_ = open(FsPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        throw EInOutError("Cannot open the folder " + folder + ": " + SysErrorMessage(errno));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polled rather than waited for: a blocking flock cannot be given a time limit.
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            close(fd_);
            if (err != EWOULDBLOCK)
                throw EInOutError("Cannot lock " + folder + ": " + SysErrorMessage(err));
            throw EInOutError("La carpeta " + folder +
                              Cp1252(" está bloqueada por otro proceso desde hace más de ") +
                              std::to_string(timeout.count() / 1000) + " segundos.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

MachineLock::~MachineLock() {
    if (fd_ >= 0) close(fd_);  // closing the descriptor releases the lock
}

}  // namespace orbisal::platform
