// The walk of a database path and the decision on the engine's user.
#include "platform/EngineIdentity.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/Boundaries.h"
#include "platform/Descriptor.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"
#include "platform/TrustedFolder.h"

namespace orbisal::platform {
namespace {

// The kernel's layout of an access ACL: a version, then entries of tag, permissions and id.
constexpr std::uint16_t kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08, kAclMask = 0x10;
constexpr std::uint16_t kAclWrite = 0x02;
struct AclEntry {
    std::uint16_t tag, perm;
    std::uint32_t id;
};

// The file's access ACL entries (none when it has no ACL). False when it has one that cannot be
// read: what it lets others do is then unknown.
bool AccessAcl(int fd, std::vector<AclEntry>& entries) {
    // getxattr on an O_PATH descriptor needs its /proc name; the name is not a path of the user's.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const char* const name = "system.posix_acl_access";
    std::vector<char> buffer;
    ssize_t n = -1;
    do {  // an ACL of any length; one that grows while it is read is read again
        const ssize_t size = getxattr(self.c_str(), name, nullptr, 0);
        if (size < 0) return errno == ENODATA || errno == ENOTSUP;
        buffer.resize(static_cast<std::size_t>(size));
        n = getxattr(self.c_str(), name, buffer.data(), buffer.size());
    } while (n < 0 && errno == ERANGE);
    if (n < 0) return false;
    for (ssize_t at = 4; at + 8 <= n; at += 8) {
        AclEntry e{};
        std::memcpy(&e.tag, buffer.data() + at, 2);
        std::memcpy(&e.perm, buffer.data() + at + 2, 2);
        std::memcpy(&e.id, buffer.data() + at + 4, 4);
        entries.push_back(e);
    }
    return true;
}

[[noreturn]] void Refuse(const std::string& database, const std::string& why) {
    throw Exception(Cp1252("No es posible abrir la base de datos ") + database + ": " +
                    Cp1252(why));
}

[[noreturn]] void Unknown(const std::string& database, int error) {
    if (error == ELOOP)
        Refuse(database, "su ruta tiene más de 40 enlaces; no se puede saber de quién es.");
    throw Exception(Cp1252("No es posible abrir la base de datos ") + database + ": " +
                    SysErrorMessage(error) + Cp1252("; no se puede saber de quién es."));
}

void Split(const std::string& path, std::deque<std::string>& parts) {
    std::deque<std::string> found;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) found.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    parts.insert(parts.begin(), found.begin(), found.end());
}

// What the walk has seen so far.
struct Way {
    explicit Way(const std::string& named) : database(named) {}

    std::string database;  // as the caller named it, for the messages
    Fd folder{-1};         // the folder reached
    bool rootOnly = true;  // every folder passed is root's and no one else may change it
    bool closed = true;    // no one else may even add a name to the folder reached
    std::vector<uid_t> linkOwners;

    bool OnlyRootsLinks() const {
        for (uid_t owner : linkOwners)
            if (owner != 0) return false;
        return true;
    }

    void Enter(int at, const char* name) {
        Fd next(openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (next.fd < 0 || fstat(next.fd, &st) != 0) Unknown(database, errno);
        // In a sticky folder of root's (/tmp) no one may rename or remove root's names.
        const bool others = OthersMayWrite(next.fd, st);
        closed = !others;
        rootOnly = rootOnly && st.st_uid == 0 && (!others || (st.st_mode & S_ISVTX) != 0);
        if (folder.fd >= 0) close(folder.fd);
        folder.fd = next.release();
    }
};

// The group the engine acts in for a user's file: the file's group when the user belongs to it,
// the user's own otherwise. A file given to a user but left in root's group (a chown that named
// no group) must not hand that user's engine root's group, nor any group that is not theirs.
gid_t GroupFor(const std::string& database, const struct stat& st) {
    const passwd* pw = getpwuid(st.st_uid);
    if (pw == nullptr) {
        if (st.st_gid != 0) return st.st_gid;
        Refuse(database,
               "es de un usuario que el sistema no conoce y del grupo root; el motor no puede "
               "actuar como ese usuario sin el grupo de root. Cambie el grupo del archivo.");
    }
    if (st.st_gid == pw->pw_gid) return st.st_gid;
    std::vector<gid_t> groups(64);
    int n = static_cast<int>(groups.size());
    if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0) {
        groups.resize(static_cast<std::size_t>(n));
        if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0) n = 0;
    }
    groups.resize(static_cast<std::size_t>(n));
    const bool member = std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
    return member ? st.st_gid : pw->pw_gid;
}

Identity Decide(Way& way, const char* name) {
    Fd file(openat(way.folder.fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0) Unknown(way.database, errno);
    for (uid_t owner : way.linkOwners)
        if (owner != 0 && owner != st.st_uid)
            Refuse(way.database,
                   "un enlace de su ruta es de otro usuario, que pudo haberlo dirigido a una "
                   "base de datos ajena.");
    if (st.st_uid == 0 && (!way.rootOnly || OthersMayWrite(file.fd, st)))
        Refuse(way.database,
               "es de root y otros usuarios pueden escribir en ella o en una carpeta de su ruta; "
               "el motor ejecutaría como root el código que ellos pongan en la base de datos. "
               "Haga dueño del archivo al usuario que la usa, o quite a los demás el permiso de "
               "escribir.");
    return Identity{st.st_uid, st.st_uid == 0 ? st.st_gid : GroupFor(way.database, st)};
}

}  // namespace

bool OthersMayWrite(int fd, const struct stat& st) {
    if ((st.st_mode & S_IWOTH) != 0) return true;
    std::vector<AclEntry> acl;
    if (!AccessAcl(fd, acl)) return true;
    if (acl.empty()) return (st.st_mode & S_IWGRP) != 0 && st.st_gid != 0;
    std::uint16_t mask = 0xFFFF;
    for (const auto& e : acl)
        if (e.tag == kAclMask) mask = e.perm;
    for (const auto& e : acl) {
        if ((e.perm & mask & kAclWrite) == 0) continue;
        if ((e.tag == kAclGroupObj && st.st_gid != 0) || (e.tag == kAclGroup && e.id != 0) ||
            (e.tag == kAclUser && e.id != 0 && e.id != st.st_uid))
            return true;
    }
    return false;
}

Identity EngineIdentity(const std::string& database) {
    std::string path = FsPath(database);
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) Unknown(database, errno);
        path = std::string(cwd) + "/" + path;
    }
    Way way(database);
    std::deque<std::string> parts;
    Split(path, parts);
    way.Enter(AT_FDCWD, "/");
    for (int links = 0; !parts.empty();) {
        const std::string name = std::move(parts.front());
        parts.pop_front();
        if (name == ".") continue;
        struct stat st {};
        if (fstatat(way.folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Where only root may add names, a missing one stays missing for the engine too,
            // unless a link of another user's led there: its owner may aim it elsewhere once
            // the run has decided to stay root.
            if (errno == ENOENT && way.rootOnly && way.closed && way.OnlyRootsLinks())
                return Identity{0, 0};
            Unknown(database, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) Unknown(database, ELOOP);
            way.linkOwners.push_back(st.st_uid);
            char target[PATH_MAX];
            const ssize_t n = readlinkat(way.folder.fd, name.c_str(), target, sizeof target - 1);
            if (n < 0) Unknown(database, errno);
            const std::string to(target, static_cast<std::size_t>(n));
            Split(to, parts);
            if (!to.empty() && to[0] == '/') way.Enter(AT_FDCWD, "/");
            continue;
        }
        if (parts.empty()) return Decide(way, name.c_str());
        way.Enter(way.folder.fd, name.c_str());
    }
    Refuse(database, "no es un archivo.");
}

}  // namespace orbisal::platform
