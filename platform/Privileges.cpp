// Switching the process's user and groups with the set*id calls (glibc applies them to every
// thread).
#include "platform/Privileges.h"

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/Boundaries.h"
#include "platform/Exception.h"

namespace orbisal::platform {
namespace {

[[noreturn]] void Refused(const char* what) {
    const int error = errno;
    throw Exception(std::string("No fue posible cambiar de usuario (") + what +
                    "): " + SysErrorMessage(error));
}

void SetGroupsOf(const Identity& who) {
    std::vector<gid_t> groups{who.Gid};
    if (const passwd* pw = getpwuid(who.Uid)) {
        int n = 64;
        groups.resize(static_cast<std::size_t>(n));
        if (getgrouplist(pw->pw_name, who.Gid, groups.data(), &n) < 0) {
            groups.resize(static_cast<std::size_t>(n));
            getgrouplist(pw->pw_name, who.Gid, groups.data(), &n);
        }
        groups.resize(static_cast<std::size_t>(n));
    }
    if (setgroups(groups.size(), groups.data()) != 0) Refused("setgroups");
}

}  // namespace

void ActAs(const Identity& who) {
    if (geteuid() != 0 || who.Uid == 0) return;
    SetGroupsOf(who);
    if (setresgid(who.Gid, who.Gid, who.Gid) != 0) Refused("setresgid");
    if (setresuid(who.Uid, who.Uid, who.Uid) != 0) Refused("setresuid");
    // A change of user makes the process dumpable again by the new user; it holds a password.
    prctl(PR_SET_DUMPABLE, 0);
}

}  // namespace orbisal::platform
