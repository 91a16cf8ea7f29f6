// Known folders after the XDG base-directory convention.
#include "platform/KnownFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Boundaries.h"
#include "platform/Text1252.h"

namespace orbisal::platform {
namespace {

// Finds the machine's shared data folder and the user's own data folder by the XDG convention, and
// the user's login name, passing each system string through PathFromSystem. Env reads a variable
// and gives empty text when it is unset; HomeFolder prefers HOME and falls back to the user
// database entry.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

}  // namespace

std::string CommonAppDataFolder() {
    const std::string dirs = Env("XDG_DATA_DIRS");
    // Only the first colon-separated entry counts: "/a:/b" gives "/a". An unset variable, or one
    // that starts with ':', falls back to /usr/local/share.
    const std::string first = dirs.substr(0, dirs.find(':'));
    if (first.empty()) return "/usr/local/share";
    return PathFromSystem(first, "La carpeta de XDG_DATA_DIRS");
}

std::string LocalAppDataFolder() {
    const std::string data = Env("XDG_DATA_HOME");
    if (!data.empty()) return PathFromSystem(data, "La carpeta de XDG_DATA_HOME");
    const std::string home = HomeFolder();
    // The suffix is appended after conversion, so only the home folder's text goes through
    // PathFromSystem; with no home the result is empty.
    return home.empty() ? std::string()
                        : PathFromSystem(home, "La carpeta personal") + "/.local/share";
}

std::string CurrentUserName() {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        return PathFromSystem(pw->pw_name, "El nombre del usuario");
    return {};
}

}  // namespace orbisal::platform
