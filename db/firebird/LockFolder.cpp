// Checks on the engine's lock folder, before the client library is loaded.
#include "db/firebird/LockFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "db/DAErrors.h"
#include "platform/Boundaries.h"
#include "platform/Text1252.h"

namespace orbisal::db::firebird {
namespace {

// The Firebird system user, when the machine has one.
const passwd* FirebirdUser() {
    return getpwnam("firebird");
}

[[noreturn]] void Refuse(const std::string& folder, const std::string& why) {
    throw EDatabaseError(
        platform::Cp1252("No es posible usar la carpeta de bloqueos del motor de base de datos ") +
        folder + ": " + why);
}

// Made by us with its mode set, not left to the umask: a folder of 0750 would lock out the
// engine of every other user that shares it. A folder already there is never adopted.
void CreateIfMissing(const std::string& folder) {
    const std::string path = platform::FsPath(folder);
    if (mkdir(path.c_str(), 0700) != 0) return;  // there already, or it fails below
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const bool ours = fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid();
    const bool set = ours && fchmod(fd, 0770) == 0;
    const int error = errno;
    if (fd >= 0) close(fd);
    if (!set) Refuse(folder, platform::SysErrorMessage(error));
}

// An access ACL beyond the mode bits: a named user or group may be given write access.
bool HasAcl(const std::string& path) {
    return getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
}

// True when an entry of the folder is a link: the engine would follow it. Its own files are
// regular files; a link there is someone's attempt to point one of their names elsewhere.
bool HoldsALink(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return false;
    bool link = false;
    while (const dirent* e = readdir(dir)) {
        struct stat st {};
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            link = true;
    }
    closedir(dir);
    return link;
}

// A folder that someone else made is never taken over here: its maker may have left files of
// theirs in it, and a run cannot tell whether another engine is using them. The administrator
// removes it (the package's installation does) and the machine makes it again.
std::string UserName(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw ? platform::SystemText(pw->pw_name) : std::to_string(uid);
}

std::string ForeignOwner(uid_t uid) {
    return platform::Cp1252("pertenece al usuario ") + UserName(uid) +
           platform::Cp1252(
               ", no a root ni a firebird; no se usa ni se corrige aquí. Bórrela para que el "
               "sistema la vuelva a crear (systemd-tmpfiles --create, o al reiniciar).");
}

// As root, the engine changes the owner and mode of whatever its files' names lead to; only a
// folder no one but root can write in is safe for it.
void CheckForRoot(const std::string& folder, const std::string& path, const struct stat& st) {
    if (st.st_uid != 0)
        Refuse(folder, platform::Cp1252("pertenece al usuario ") + UserName(st.st_uid) +
                           platform::Cp1252("; un proceso de root solo usa una carpeta de root en "
                                            "la que nadie más escribe."));
    const bool groupWrites = (st.st_mode & S_IWGRP) != 0 && (st.st_gid != 0 || HasAcl(path));
    if ((st.st_mode & S_IWOTH) != 0 || groupWrites)
        Refuse(folder, platform::Cp1252(
                           "otros usuarios pueden escribir en ella; un proceso de root solo usa "
                           "una carpeta en la que nadie más escribe."));
}

void CheckForUser(const std::string& folder, const struct stat& st) {
    const passwd* firebird = FirebirdUser();
    const bool owner = st.st_uid == 0 || st.st_uid == geteuid() ||
                       (firebird != nullptr && st.st_uid == firebird->pw_uid);
    if (!owner) Refuse(folder, ForeignOwner(st.st_uid));
    if ((st.st_mode & S_IWOTH) != 0)
        Refuse(folder, platform::Cp1252("cualquier usuario puede escribir en ella."));
}

}  // namespace

std::string EngineLockFolder() {
    const char* lock = std::getenv("FIREBIRD_LOCK");
    if (lock == nullptr || *lock == '\0') return "/tmp/firebird";
    return platform::PathFromSystem(lock, "La carpeta de FIREBIRD_LOCK");
}

void CheckEngineLockFolder() {
    const std::string folder = EngineLockFolder();
    CreateIfMissing(folder);
    const std::string path = platform::FsPath(folder);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) Refuse(folder, platform::SysErrorMessage(errno));
    if (!S_ISDIR(st.st_mode)) Refuse(folder, "no es una carpeta.");
    if (geteuid() == 0)
        CheckForRoot(folder, path, st);
    else
        CheckForUser(folder, st);
    if (HoldsALink(path)) Refuse(folder, platform::Cp1252("contiene enlaces."));
}

void CreateSharedLockFolder() {
    if (geteuid() != 0) return;
    const std::string path = platform::FsPath(EngineLockFolder());
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) return;
    for (const char* tmpfiles : {"/usr/bin/systemd-tmpfiles", "/bin/systemd-tmpfiles"}) {
        if (access(tmpfiles, X_OK) != 0) continue;
        const std::string prefix = "--prefix=" + path;
        char* const argv[] = {const_cast<char*>(tmpfiles), const_cast<char*>("--create"),
                              const_cast<char*>(prefix.c_str()), nullptr};
        char* const envp[] = {nullptr};
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        // Its outcome is not ours to judge: the folder's checks that follow decide.
        if (posix_spawn(&pid, tmpfiles, &io, nullptr, argv, envp) == 0)
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        posix_spawn_file_actions_destroy(&io);
        return;
    }
}

}  // namespace orbisal::db::firebird
