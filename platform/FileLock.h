// The machine-wide lock around each load and write of a shared settings file: an exclusive
// flock on the settings file's own folder, so that every process of the machine that opens a
// file of that folder meets the same lock, and no lock file of ours exists anywhere by name.
#pragma once

#include <chrono>
#include <string>

namespace orbisal::platform {

class MachineLock {
public:
    // How long a lock held by another process is waited for, unless the caller says otherwise.
    static constexpr std::chrono::milliseconds kTimeout = std::chrono::seconds(60);

    // Locks the folder of the file `path` (cp1252); raises EInOutError naming the folder when
    // it cannot be opened, or when another process holds the lock for longer than `timeout`.
    explicit MachineLock(const std::string& path, std::chrono::milliseconds timeout = kTimeout);
    ~MachineLock();  // releases it on every path
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace orbisal::platform
