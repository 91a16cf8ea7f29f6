// The lock around each rewrite of a shared settings file: an exclusive flock on a lock file
// beside it ("<file>.lock") that only the settings file's owner (or root) can open, so that no
// other user can hold it and stop a run. Reads take no lock: every rewrite is a rename of a
// complete new file, so a reader sees the old file or the new one, never half of either.
#pragma once

#include <chrono>
#include <string>

namespace orbisal::platform {

class MachineLock {
public:
    // How long a lock held by another process is waited for, unless the caller says otherwise.
    static constexpr std::chrono::milliseconds kTimeout = std::chrono::seconds(60);

    // Locks the lock file of the file `path` (cp1252), creating it 0600 (given to the settings
    // file's owner when we are root); raises EInOutError naming it when it cannot be opened,
    // when it is not a regular file of that owner closed to everyone else, or when another
    // process holds the lock for longer than `timeout`.
    explicit MachineLock(const std::string& path, std::chrono::milliseconds timeout = kTimeout);
    ~MachineLock();  // releases it on every path
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    static std::string LockName(const std::string& path) { return path + ".lock"; }

private:
    int fd_ = -1;
};

}  // namespace orbisal::platform
