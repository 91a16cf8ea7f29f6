// The machine-wide lock around each load and write of a shared settings file: an exclusive
// flock on a lock file in /tmp named after the settings file's full path, so that every
// process of the machine that opens the same file meets the same lock.
#pragma once

#include <string>

namespace orbisal::platform {

// The lock file for a file: /tmp/xmlstore-<FNV-1a 64 of the absolute path, in hex>.lock.
std::string LockFileFor(const std::string& path);

class MachineLock {
public:
    // Waits, without a time limit, until the lock is held.
    explicit MachineLock(const std::string& path);
    ~MachineLock();  // releases it on every path
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace orbisal::platform
