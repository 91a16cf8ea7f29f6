// Files created, read and replaced without following links.
#include "platform/SafeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "platform/Boundaries.h"
#include "platform/Descriptor.h"

namespace orbisal::platform {
namespace {

// A name no one can guess before we create it.
std::string TemporaryName(const std::string& path) {
    static std::random_device device;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix = ".tmp";
    for (int i = 0; i < 12; ++i) suffix += digits[device() % 36];
    return path + suffix;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

ReadResult ReadRegularFile(const std::string& path, std::size_t maxBytes, bool followLinks) {
    ReadResult r;
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    Fd fd(open(FsPath(path).c_str(), flags));
    if (fd.fd < 0) {
        r.Error = errno;
        r.Failure = errno == ENOENT  ? ReadFailure::Missing
                    : errno == ELOOP ? ReadFailure::NotRegular
                                     : ReadFailure::Unreadable;
        return r;
    }
    struct stat st {};
    if (fstat(fd.fd, &st) != 0) {
        r.Error = errno;
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.Failure = ReadFailure::NotRegular;
        return r;
    }
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        r.Failure = ReadFailure::TooLarge;
        return r;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    // A file that grows while it is read is cut at the size it had; one that shrinks ends early.
    while (done < bytes.size()) {
        const ssize_t n = read(fd.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.Error = errno;
            return r;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    r.Bytes = std::move(bytes);
    return r;
}

FileReplacement::FileReplacement(const std::string& path, unsigned defaultMode, KeepFrom keep)
    : folder_(AT_FDCWD), target_(FsPath(path)), temporary_(FsPath(TemporaryName(path))) {
    Create(defaultMode, keep);
}

FileReplacement::FileReplacement(int folderFd, const std::string& name, unsigned defaultMode,
                                 KeepFrom keep)
    : folder_(folderFd), target_(FsPath(name)), temporary_(FsPath(TemporaryName(name))) {
    Create(defaultMode, keep);
}

void FileReplacement::Create(unsigned defaultMode, KeepFrom keepFrom) {
    struct stat old {};
    bool keep =
        fstatat(folder_, target_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    if (keepFrom == KeepFrom::OwnSingleLinkFile)
        keep = keep && old.st_uid == geteuid() && old.st_nlink == 1;
    Fd fd(openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 keep ? (old.st_mode & 07777) : defaultMode));
    if (fd.fd < 0) {
        error_ = errno;
        temporary_.clear();  // nothing of ours to remove
        return;
    }
    // The mode given to open is narrowed by the umask; the old file's is set as it was. Its
    // owner is kept when we may (root); otherwise the file becomes ours, as any rewrite would.
    bool ok = !keep || fchmod(fd.fd, old.st_mode & 07777) == 0;
    if (ok && keep && (old.st_uid != geteuid() || old.st_gid != getegid()) && geteuid() == 0)
        ok = fchown(fd.fd, old.st_uid, old.st_gid) == 0;
    if (!ok) {
        error_ = errno;
        return;
    }
    fd_ = fd.release();
}

FileReplacement::~FileReplacement() {
    const int saved = errno;
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) unlinkat(folder_, temporary_.c_str(), 0);
    errno = saved;
}

bool FileReplacement::Write(std::string_view bytes) {
    if (fd_ < 0) return Failed();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            close(std::exchange(fd_, -1));
            return Failed();
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool FileReplacement::Seal() {
    if (fd_ < 0) return Failed();
    const bool synced = fsync(fd_) == 0;
    if (!synced) error_ = errno;
    const int closed = close(std::exchange(fd_, -1));
    if (synced && closed != 0) error_ = errno;
    if (!synced || closed != 0) return Failed();
    return true;
}

bool FileReplacement::Publish() {
    if (error_ != 0 || temporary_.empty()) return Failed();
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (renameat(folder_, temporary_.c_str(), folder_, target_.c_str()) != 0) {
        error_ = errno;
        return Failed();
    }
    temporary_.clear();  // it is the file now
    return true;
}

bool FileReplacement::Failed() const noexcept {
    errno = error_ != 0 ? error_ : EBADF;
    return false;
}

bool ReplaceFile(const std::string& path, const std::string& bytes, unsigned defaultMode,
                 KeepFrom keep) {
    FileReplacement file(path, defaultMode, keep);
    return file.Write(bytes) && file.Commit();
}

}  // namespace orbisal::platform
