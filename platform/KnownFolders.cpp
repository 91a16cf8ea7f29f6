// Known folders after the XDG base-directory convention.
#include "platform/KnownFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Text1252.h"

namespace orbisal::platform {
namespace {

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
    const std::string first = dirs.substr(0, dirs.find(':'));
    return first.empty() ? std::string("/usr/local/share") : first;
}

std::string LocalAppDataFolder() {
    const std::string data = Env("XDG_DATA_HOME");
    if (!data.empty()) return data;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string CurrentUserName() {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return Utf8ToCp1252(pw->pw_name);
    return {};
}

}  // namespace orbisal::platform
