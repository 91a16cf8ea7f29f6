// Checks on the engine's lock folder, before the client library is loaded.
#include "db/firebird/LockFolder.h"

#include <pwd.h>
#include <sys/stat.h>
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

void CreateIfMissing(const std::string& folder) {
    const std::string path = platform::FsPath(folder);
    if (mkdir(path.c_str(), 0770) != 0) return;  // there already, or it fails below
    const passwd* firebird = FirebirdUser();
    if (geteuid() == 0 && firebird != nullptr &&
        chown(path.c_str(), firebird->pw_uid, firebird->pw_gid) != 0)
        Refuse(folder, platform::SysErrorMessage(errno));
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
    struct stat st {};
    if (lstat(platform::FsPath(folder).c_str(), &st) != 0)
        Refuse(folder, platform::SysErrorMessage(errno));
    if (!S_ISDIR(st.st_mode)) Refuse(folder, "no es una carpeta.");
    const passwd* firebird = FirebirdUser();
    const bool owner = st.st_uid == 0 || st.st_uid == geteuid() ||
                       (firebird != nullptr && st.st_uid == firebird->pw_uid);
    if (!owner) Refuse(folder, platform::Cp1252("pertenece a otro usuario."));
    if ((st.st_mode & S_IWOTH) != 0)
        Refuse(folder, platform::Cp1252("cualquier usuario puede escribir en ella."));
}

}  // namespace orbisal::db::firebird
