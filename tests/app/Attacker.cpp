// The attacker's account, its steps and its locks.
#include "app/Attacker.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace orbisal::test {
namespace {

const char* const kAttacker = "orbisal-atacante";
const char* const kEngineGroup = "orbisal-grupo-motor";
const char* const kService = "orbisal-servicio";

void Run(const std::string& command) {
    // Output is discarded and the exit status ignored; the lookups that follow decide success.
    std::system((command + " >/dev/null 2>&1").c_str());
}

struct Account {
    bool exists = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Created once; copied out of the static buffer getpwnam returns.
const Account& TheAccount() {
    // A static local runs this once. The group and account are created if missing, and membership
    // is added. uid and gid are copied out before later lookups reuse getpwnam's buffer.
    static const Account account = [] {
        if (getgrnam(kEngineGroup) == nullptr)
            Run(std::string("groupadd --system ") + kEngineGroup);
        if (getpwnam(kAttacker) == nullptr)
            Run(std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                kAttacker);
        Run(std::string("usermod -a -G ") + kEngineGroup + " " + kAttacker);
        const passwd* p = getpwnam(kAttacker);
        // Any failed lookup yields exists false, which AttackerExists reports so that tests can
        // skip.
        return p == nullptr || getgrnam(kEngineGroup) == nullptr
                   ? Account{}
                   : Account{true, p->pw_uid, p->pw_gid};
    }();
    return account;
}

// The service user: an account of its own, in no group of the attacker's.
const Account& TheService() {
    // Same as TheAccount, but the account is added to no group.
    static const Account account = [] {
        if (getpwnam(kService) == nullptr)
            Run(std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                kService);
        const passwd* p = getpwnam(kService);
        return p == nullptr ? Account{} : Account{true, p->pw_uid, p->pw_gid};
    }();
    return account;
}

// In a child process: the attacker's groups, then the attacker's user.
void BecomeAttacker() {
    const Account& a = TheAccount();
    // Groups and gid change while the process still has privilege; after setuid it could not. Any
    // failure ends the child with code 2.
    if (initgroups(kAttacker, a.gid) != 0 || setgid(a.gid) != 0 || setuid(a.uid) != 0) _exit(2);
}

}  // namespace

bool AttackerExists() {
    // True only when both accounts exist.
    return TheAccount().exists && TheService().exists;
}
uid_t ServiceUid() {
    return TheService().uid;
}
gid_t ServiceGid() {
    return TheService().gid;
}
uid_t AttackerUid() {
    return TheAccount().uid;
}
gid_t AttackerGid() {
    return TheAccount().gid;
}
gid_t EngineGroupGid() {
    return getgrnam(kEngineGroup)->gr_gid;
}

// Runs the action in a forked child under the test account's identity. A thrown exception gives
// exit code 1, and the parent requires 0.
void AsAttacker(const std::function<void()>& action) {
    const pid_t pid = fork();
    if (pid == 0) {
        BecomeAttacker();
        try {
            action();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the attacker's step failed";
}

// The child takes an exclusive flock on each path and reports 'y' only when it holds them all. It
// then pauses forever, keeping the locks until the destructor kills it.
AttackerLocks::AttackerLocks(const std::vector<std::string>& paths) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        BecomeAttacker();
        int held = 0;
        for (const auto& path : paths) {
            const int fd = open(path.c_str(), O_RDONLY);
            // Read access is enough for flock. The lock belongs to the child's open file and ends
            // when the child dies.
            if (fd >= 0 && flock(fd, LOCK_EX) == 0) ++held;
        }
        const char c = held == static_cast<int>(paths.size()) ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        for (;;) pause();
    }
    char c = 'n';
    (void)!read(ready[0], &c, 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(c, 'y') << "the attacker could not take every lock";
}

AttackerLocks::~AttackerLocks() {
    if (pid_ <= 0) return;
    // SIGKILL ends the pause loop, which releases the locks. waitpid reaps the child.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

void Link(const std::string& target, const std::string& name) {
    std::error_code ec;
    // Removing first lets create_symlink replace an existing name. That error is ignored, while
    // create_symlink throws on failure.
    std::filesystem::remove(name, ec);
    std::filesystem::create_symlink(target, name);
}

FileState StateOf(const std::string& path) {
    struct stat st {};
    // lstat reports a link as "<not a file>" rather than its target. The mode keeps the
    // permission, setuid, setgid and sticky bits.
    if (lstat(path.c_str(), &st) != 0) return {"<missing>", 0, 0};
    const std::string content = S_ISREG(st.st_mode) ? ReadFile(path) : "<not a file>";
    return {content, static_cast<unsigned>(st.st_mode & 07777), st.st_uid};
}

}  // namespace orbisal::test
