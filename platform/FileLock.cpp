// Cross-process lock on flock(2) over a lock file of the settings file's owner.
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/Boundaries.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"

namespace orbisal::platform {
namespace {

// The lock file must be one no one but the settings file's owner (and root) can open: anyone
// who could open it could hold the lock.
bool Acceptable(int fd, const std::string& settings) {
    struct stat lock {
    }, file{};
    if (fstat(fd, &lock) != 0) return false;
    const uid_t owner = lstat(FsPath(settings).c_str(), &file) == 0 ? file.st_uid : geteuid();
    if (geteuid() == 0 && lock.st_uid == 0 && owner != 0 &&
        fchown(fd, file.st_uid, file.st_gid) == 0)  // ours just now: the owner's programs too
        lock.st_uid = owner;
    return S_ISREG(lock.st_mode) && lock.st_nlink == 1 && (lock.st_mode & 077) == 0 &&
           (lock.st_uid == owner || lock.st_uid == geteuid());
}

}  // namespace

MachineLock::MachineLock(const std::string& path, std::chrono::milliseconds timeout) {
    const std::string name = LockName(path);
    fd_ = open(FsPath(name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd_ < 0) throw EInOutError("Cannot open the lock " + name + ": " + SysErrorMessage(errno));
    if (!Acceptable(fd_, path)) {
        close(fd_);
        throw EInOutError(Cp1252("No es posible usar el bloqueo ") + name +
                          Cp1252(": otro usuario puede abrirlo."));
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polled rather than waited for: a blocking flock cannot be given a time limit.
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            close(fd_);
            if (err != EWOULDBLOCK)
                throw EInOutError("Cannot lock " + name + ": " + SysErrorMessage(err));
            throw EInOutError("El bloqueo " + name +
                              Cp1252(" está tomado por otro proceso desde hace más de ") +
                              std::to_string(timeout.count() / 1000) + " segundos.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

MachineLock::~MachineLock() {
    if (fd_ >= 0) close(fd_);  // closing the descriptor releases the lock
}

}  // namespace orbisal::platform
