// Settings folders for tests.
#include "db/SettingsFiles.h"

#include <cstdlib>
#include <filesystem>

namespace orbisal::test {
namespace {
// An unset variable gives "", the same as one set to empty.
std::string Get(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
// An empty saved value unsets the variable, so one that was set to empty before the test ends up
// unset.
void Restore(const char* name, const std::string& value) {
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
}
}  // namespace

// The initializer list saves both variables before the body points them at dir_, so the destructor
// puts back the caller's values.
SettingsFolders::SettingsFolders()
    : savedDirs_(Get("XDG_DATA_DIRS")), savedHome_(Get("XDG_DATA_HOME")) {
    std::filesystem::create_directories(dir_ / "machine/Quorvane");
    std::filesystem::create_directories(dir_ / "user/Quorvane");
    // The temporary machine folder is searched first, then /usr/share.
    setenv("XDG_DATA_DIRS", (dir_ / "machine:/usr/share").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / "user").c_str(), 1);
}

SettingsFolders::~SettingsFolders() {
    Restore("XDG_DATA_DIRS", savedDirs_);
    Restore("XDG_DATA_HOME", savedHome_);
}

std::string SettingsFolders::WithConnections(const std::string& connections) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProgramData><LocalMachine><Software>"
           "<Quorvane><Conexiones>" +
           connections + "</Conexiones></Quorvane></Software></LocalMachine></ProgramData>\n";
}

std::string SettingsFolders::Connection(const std::string& element, const std::string& server,
                                        int type, const std::string& folder) {
    // Protocolo is always 1. Element and values are inserted as given, so they must already be
    // valid XML names and text.
    return "<" + element + "><Nombre_del_servidor>" + server +
           "</Nombre_del_servidor><Protocolo>1"
           "</Protocolo><Directorio_de_datos>" +
           folder + "</Directorio_de_datos><Tipo_de_acceso>" + std::to_string(type) +
           "</Tipo_de_acceso></" + element + ">";
}

}  // namespace orbisal::test
