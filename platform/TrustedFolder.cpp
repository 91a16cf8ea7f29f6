// The component-by-component walk of a folder path, and files created inside the result.
#include "platform/TrustedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <utility>

#include "platform/Boundaries.h"

namespace orbisal::platform {
namespace {

bool OwnedByUs(const struct stat& st) {
    // Root or the effective user; any other owner could change the entry.
    return st.st_uid == 0 || st.st_uid == geteuid();
}

bool Trusted(const struct stat& st) {
    const bool closed = (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    // A directory passes when group and others cannot write it, or when they can but the sticky
    // bit keeps them from renaming or removing our entries.
    return S_ISDIR(st.st_mode) && OwnedByUs(st) && (closed || (st.st_mode & S_ISVTX) != 0);
}

// Empty components are dropped, so "//a/" yields only "a". "." and ".." are kept; the walk skips
// "." and opens ".." like any name, which checks the parent's trust. With front set, a link's
// target is walked before the rest of the path.
void Split(const std::string& path, std::deque<std::string>& parts, bool front) {
    std::deque<std::string> found;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) found.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (front)
        parts.insert(parts.begin(), found.begin(), found.end());
    else
        parts.insert(parts.end(), found.begin(), found.end());
}

// Holds the descriptor of the folder reached so far.
class Walk {
public:
    ~Walk() {
        if (fd_ >= 0) close(fd_);
    }
    bool Enter(int dirFd, const char* name) {
        // On any failure the walk keeps the folder it already holds. The new descriptor replaces
        // it only after Trusted passes.
        const int next = openat(dirFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return false;
        struct stat st {};
        // The error is saved before close, which may change errno.
        const int error = fstat(next, &st) != 0 ? errno : Trusted(st) ? 0 : EPERM;
        if (error != 0) {
            close(next);
            errno = error;
            return false;
        }
        if (fd_ >= 0) close(fd_);
        fd_ = next, mode_ = st.st_mode;
        return true;
    }
    int fd() const { return fd_; }
    bool Shared() const { return (mode_ & S_IWOTH) != 0; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
    mode_t mode_ = 0;
};

}  // namespace

TrustedFolder OpenTrustedFolder(const std::string& folder) {
    TrustedFolder r;
    // A relative path is prefixed with the working directory, so every walk starts at "/".
    std::string path = FsPath(folder);
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return r.Error = errno, r;
        path = std::string(cwd) + "/" + path;
    }
    std::deque<std::string> parts;
    Split(path, parts, false);
    Walk walk;
    // The root itself must pass Trusted, like every folder below it.
    if (!walk.Enter(AT_FDCWD, "/")) return r.Error = errno, r;
    // links counts across the whole walk, so a cycle of links stops with ELOOP after kMaxLinks.
    for (int links = 0; !parts.empty();) {
        const std::string name = std::move(parts.front());
        parts.pop_front();
        if (name == ".") continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW inspects a link itself rather than what it points to.
        if (fstatat(walk.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return r.Error = errno, r;
        if (S_ISLNK(st.st_mode)) {
            // A link is followed only when whoever made it could have made the folder itself.
            if (!OwnedByUs(st)) return r.Error = EPERM, r;
            if (++links > kMaxLinks) return r.Error = ELOOP, r;
            char target[PATH_MAX];
            // readlinkat adds no terminator, so only n bytes are used.
            const ssize_t n = readlinkat(walk.fd(), name.c_str(), target, sizeof target - 1);
            if (n < 0) return r.Error = errno, r;
            const std::string to(target, static_cast<std::size_t>(n));
            Split(to, parts, true);
            // An absolute target restarts from "/". A relative one resolves from the folder
            // holding the link, which the walk still holds.
            if (!to.empty() && to[0] == '/' && !walk.Enter(AT_FDCWD, "/"))
                return r.Error = errno, r;
            continue;
        }
        if (!walk.Enter(walk.fd(), name.c_str())) return r.Error = errno, r;
    }
    // Only the final folder's permission bits decide Shared; the folders above it were already
    // required to pass Trusted.
    r.Shared = walk.Shared();
    r.Fd = walk.Release();
    return r;
}

int CreateOwnFileAt(int folderFd, const std::string& name, bool exclusive) {
    const int flags =
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (exclusive ? O_EXCL : 0);
    // Without O_EXCL an existing file is opened as it is. O_TRUNC is left out so that a file
    // failing the checks below is never emptied.
    const int fd = openat(folderFd, FsPath(name).c_str(), flags, 0640);
    if (fd < 0) return -1;
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
        error = EPERM;
    } else if (ftruncate(fd, 0) != 0) {
        error = errno;
    } else {
        const int fl = fcntl(fd, F_GETFL);
        // Clears O_NONBLOCK so later writes block normally.
        if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error == 0) return fd;
    close(fd);
    errno = error;
    return -1;
}

}  // namespace orbisal::platform
