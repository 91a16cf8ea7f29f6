// A local attacker for the root-safety tests: an unprivileged system user, member of a group
// that stands for the `firebird` group (a group whose members may write in the engine's lock
// folder), who prepares files, links and locks before a run started as root. Beside the
// attacker, a service user whose company the attacker aims at.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace orbisal::test {

// The attacker's account and group, created once; nullptr-safe checks are the caller's.
uid_t AttackerUid();
gid_t AttackerGid();
gid_t EngineGroupGid();  // the stand-in for the firebird group; the attacker is a member
bool AttackerExists();   // and the service user's
// A service user that owns a company's database, as the package's `orbisal` does; not the
// attacker, and in none of the attacker's groups.
uid_t ServiceUid();
gid_t ServiceGid();

// Runs `action` in a child process as the attacker (with the attacker's groups only); fails
// the test when the action throws or the child cannot become the attacker.
void AsAttacker(const std::function<void()>& action);

// A process of the attacker's that holds an exclusive flock on each path until destroyed.
class AttackerLocks {
public:
    explicit AttackerLocks(const std::vector<std::string>& paths);
    ~AttackerLocks();
    AttackerLocks(const AttackerLocks&) = delete;
    AttackerLocks& operator=(const AttackerLocks&) = delete;

private:
    pid_t pid_ = -1;
};

// Replaces whatever is at `name` by a symbolic link to `target`.
void Link(const std::string& target, const std::string& name);

struct FileState {
    std::string content;
    unsigned mode = 0;
    uid_t owner = 0;
    bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::string& path);  // of the name itself, never through a link

}  // namespace orbisal::test
