// Runs as root (as schedulers start the program) against a local attacker who may write in the
// folders the run uses: its log folder and the folders above it, the settings and the
// configuration. Each case replays one attack (see RootSafetyScene.h).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/RootSafetyScene.h"

namespace orbisal::test {
namespace {

namespace fs = std::filesystem;

// The run completed with its log under a name no one could take beforehand, and the names
// the attacker took are as the attacker left them.
Check LoggedUnderAnotherName() {
    // The process result is not used here: the outcome is judged only from the log the scene finds
    // and from the owners of the names the run would have taken first.
    return [](const Scene& s, const ProcessResult&) {
        EXPECT_NE(s.RunLog().find(kCompleted), std::string::npos);
        // An owner uid of 0 would mean root now holds that name, so the run created or replaced
        // the file there; the streamed name tells which one did.
        for (const auto& name : s.LogNames()) EXPECT_NE(StateOf(name).owner, 0u) << name;
    };
}

TEST(RootSafety, LogFolderAttacks) {
    // In each case the number is the exit code expected: 1 with kCompleted where the run went
    // through, 0 where it stopped with an error message.
    ReplayAll({
        {"log folder writable by all", [](Scene& s) { s.OpenToAll(s.env.LogFolder(), false); }, 0,
         "Error al tratar de crear: ", Shown::Stdout},
        {"log names linked to a root file in a sticky folder",
         [](Scene& s) {
             // With the sticky bit set, the other user cannot remove root's files here, and the
             // run is expected to complete, but only under a name that was not prepared
             // beforehand.
             s.OpenToAll(s.env.LogFolder(), true);
             AsAttacker([&] {
                 // Every name the run could use is made into a link to the root-owned target
                 // before the run starts.
                 for (const auto& name : s.LogNames()) Link(s.target, name);
             });
         },
         1, kCompleted, Shown::Log, LoggedUnderAnotherName()},
        {"log files made by the attacker in a sticky folder",
         [](Scene& s) {
             s.OpenToAll(s.env.LogFolder(), true);
             AsAttacker([&] {
                 for (const auto& name : s.LogNames()) WriteFile(name, "");
             });
             s.target = s.LogNames()[0];  // must stay empty: no line of the run goes there
         },
         1, kCompleted, Shown::Log, LoggedUnderAnotherName()},
        {"log folder replaced by a link by the owner of the folder above it",
         [](Scene& s) {
             // The folder is 0755 but is handed to the other user, whose ownership lets it swap
             // the entry below, here for a link to the scene's root folder.
             const std::string above = s.Folder("servicio", 0755);
             if (chown(above.c_str(), AttackerUid(), AttackerGid()) != 0) ADD_FAILURE();
             AsAttacker([&] { Link(s.Root(), above + "/acme"); });
             // The run is told to log into the linked path and must refuse it; the check then
             // proves no file appeared beside secreto.
             s.args[1] = above + "/acme";
         },
         0, "Error al tratar de crear: ", Shown::Stdout,
         [](const Scene& s, const ProcessResult&) {
             EXPECT_EQ(ListDir(s.Root()), std::vector<std::string>{"secreto"});
         }},
        {"a folder above the log folder that a group may write in",
         [](Scene& s) {
             // The folder is group-writable (0770) for the engine's group, so any member could
             // rename the log folder below; the run refuses even though that log folder is itself
             // 0755.
             s.Folder("grupo", 0770, EngineGroupGid());
             s.args[1] = s.Folder("grupo/logs", 0755);
         },
         0, "Error al tratar de crear: ", Shown::Stdout},
        {"a link of root's on the way to the log folder is followed",
         [](Scene& s) {
             // Root itself made this link inside the environment, and the run follows it and
             // completes, so a link alone on the path is not a reason to refuse.
             fs::create_directory_symlink(s.env.LogFolder(), s.env.Folder() + "/enlace");
             s.args[1] = s.env.Folder() + "/enlace";
         },
         1, kCompleted},
    });
}

TEST(RootSafety, SettingsAndConfigurationAttacks) {
    ReplayAll({
        {"settings lock name in /tmp linked to a root file",
         [](Scene& s) {
             const std::string lock = OldLockName(s.Settings());
             // The lock name comes from OldLockName applied to the settings path, and the run must
             // still complete with this link in place.
             AsAttacker([&] { Link(s.target, lock); });
         },
         1, kCompleted},
        {"settings folder and file locked by a user who can read them",
         [](Scene& s) {
             // Locks held on both the folder and the file must not make the run fail or stall, so
             // exit 1 is expected.
             s.locks = std::make_unique<AttackerLocks>(
                 std::vector<std::string>{s.SettingsFolder(), s.Settings()});
         },
         1, kCompleted},
        {"settings file linked to a root file whose text is not XML",
         [](Scene& s) {
             s.OpenToAll(s.SettingsFolder(), false);
             // Through the link the run would read text that is not XML; the expected outcome is
             // the connection error, as if no Local connection were defined.
             AsAttacker([&] { Link(s.target, s.Settings()); });
         },
         0, "Error al seleccionar conexión. Local no existe."},
        {"history copy linked to a root-only file",
         [](Scene& s) {
             s.OpenToAll(s.SettingsFolder(), false);
             AsAttacker([&] {
                 // The other user deletes and rewrites the settings file with text before the root
                 // element, then points the history copy's name at the root-only file.
                 fs::remove(s.Settings());
                 WriteFile(s.Settings(), "basura<ProgramData/>");
                 Link(s.target, s.SettingsFolder() + "/ProgramData.~001~");
             });
         },
         0, "Error al seleccionar conexión. Local no existe."},
        {"configuration file is /dev/zero", [](Scene& s) { s.args[0] = "/dev/zero"; }, 0,
         "Verifique que el archivo exista en el directorio especificado."},
        {"configuration file of 3 GiB", [](Scene& s) { fs::resize_file(s.args[0], 3ull << 30); }, 0,
         "File too large"},
        {"settings file of 3 GiB", [](Scene& s) { fs::resize_file(s.Settings(), 3ull << 30); }, 0,
         "File too large"},
        {"weeks counted from the lowest integer",
         [](Scene& s) {
             // -2147483648 is the lowest 32-bit int, and it falls outside 1 to 5200 just as fifty
             // million does below, so both get the range message.
             s.args[0] = s.env.Config({{"TIPO_PERIODO", "S"}, {"PERIODOS", "-2147483648"}});
         },
         0, "El atributo PERIODOS debe ser un número de 1 a 5200."},
        {"fifty million weeks",
         [](Scene& s) {
             s.args[0] = s.env.Config({{"TIPO_PERIODO", "S"}, {"PERIODOS", "50000000"}});
         },
         0, "El atributo PERIODOS debe ser un número de 1 a 5200."},
    });
}

}  // namespace
}  // namespace orbisal::test
