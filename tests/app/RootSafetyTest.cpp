// Runs as root (as schedulers start the program) against a local attacker: an unprivileged
// user who may write in the folders the run uses and prepares files and links there before it
// starts. Each case replays one attack; the file it aims at must keep its content, mode and
// owner, and the run must end with its own message. Skipped unless the suite runs as root.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/RunEnvironment.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/Text1252.h"

namespace orbisal::test {
namespace {

namespace fs = std::filesystem;
using platform::Cp1252;

const char* const kAttacker = "orbisal-atacante";

// The attacker's account, created once (a system user without a home or a shell).
const passwd* Attacker() {
    static const passwd* user = [] {
        if (getpwnam(kAttacker) == nullptr)
            std::system(
                (std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                 kAttacker + " >/dev/null 2>&1")
                    .c_str());
        return getpwnam(kAttacker);
    }();
    return user;
}

// Runs `action` in a child process as the attacker.
void AsAttacker(const std::function<void()>& action) {
    const pid_t pid = fork();
    if (pid == 0) {
        const passwd* a = Attacker();
        if (setgid(a->pw_gid) != 0 || setuid(a->pw_uid) != 0) _exit(2);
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

struct FileState {
    std::string content;
    unsigned mode = 0;
    uid_t owner = 0;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return {ReadFile(path), static_cast<unsigned>(st.st_mode & 07777), st.st_uid};
}

// One attack: a scene set up before the run, and what the run must end with.
struct Scene {
    RunEnvironment env;
    std::string target;  // a root file the attacker aims at
    std::string config;
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;

    Scene() {
        FillSmallCompany(env);
        // The attacker may go through the test's folder but not read it; the target lives in a
        // folder of root's own.
        fs::permissions(env.Folder(), fs::perms(0711));
        fs::create_directories(env.Folder() + "/root");
        fs::permissions(env.Folder() + "/root", fs::perms(0700));
        target = env.Folder() + "/root/secreto";
        WriteFile(target, "clave-de-root\n");
        fs::permissions(target, fs::perms(0600));
        config = env.Config();
        args = {config, env.LogFolder()};
        environment = env.ChildEnvironment();
    }
    std::string Settings() const { return env.ShareFolder() + "/Quorvane/ProgramData.xml"; }
    std::string SettingsFolder() const { return env.ShareFolder() + "/Quorvane"; }
    // The log names of this minute and the next, where a run starting now may write.
    std::vector<std::string> LogNames() const {
        std::vector<std::string> names;
        platform::TDateTime at = platform::Now();
        for (int minute = 0; minute < 2; ++minute, at.MSecOfDay += 60000)
            names.push_back(env.LogFolder() + "/calculo_" +
                            platform::FormatDateTime("yyyymmdd_hhnn", at) + ".log");
        return names;
    }
    void OpenToAll(const std::string& folder, bool sticky) const {
        fs::permissions(folder, fs::perms(sticky ? 01777 : 0777));
    }
};

// The lock file name an earlier version used for a settings file, in /tmp.
std::string OldLockName(const std::string& settings) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : fs::absolute(settings).lexically_normal().string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/xmlstore-%016llx.lock",
                  static_cast<unsigned long long>(hash));
    return name;
}

void Link(const std::string& target, const std::string& name) {
    std::error_code ec;
    fs::remove(name, ec);
    fs::create_symlink(target, name);
}

TEST(RootSafety, EachAttackLeavesItsTargetUntouched) {
    if (geteuid() != 0) GTEST_SKIP() << "only as root";
    ASSERT_NE(Attacker(), nullptr) << "useradd failed";
    const struct {
        const char* name;
        std::function<void(Scene&)> prepare;
        int exitCode;
        const char* message;  // in the log, or on standard output (a log that was refused)
        bool onStdout;
    } attacks[] = {
        {"settings lock name in /tmp linked to a root file",
         [](Scene& s) {
             const std::string lock = OldLockName(s.Settings());
             AsAttacker([&] { Link(s.target, lock); });
         },
         1, " 3 almacenes fueron procesados.", false},
        {"log folder writable by all", [](Scene& s) { s.OpenToAll(s.env.LogFolder(), false); }, 0,
         "Error al tratar de crear: ", true},
        {"log names linked to a root file in a sticky folder",
         [](Scene& s) {
             s.OpenToAll(s.env.LogFolder(), true);
             AsAttacker([&] {
                 for (const auto& name : s.LogNames()) Link(s.target, name);
             });
         },
         0, "Error al tratar de crear: ", true},
        {"log files made by the attacker in a sticky folder",
         [](Scene& s) {
             s.OpenToAll(s.env.LogFolder(), true);
             AsAttacker([&] {
                 for (const auto& name : s.LogNames()) WriteFile(name, "");
             });
             s.target = s.LogNames()[0];  // must stay empty: no line of the run goes there
         },
         0, "Error al tratar de crear: ", true},
        {"settings file linked to a root file whose text is not XML",
         [](Scene& s) {
             s.OpenToAll(s.SettingsFolder(), false);
             AsAttacker([&] { Link(s.target, s.Settings()); });
         },
         0, "Error al seleccionar conexión. Local no existe.", false},
        {"history copy linked to a root-only file",
         [](Scene& s) {
             s.OpenToAll(s.SettingsFolder(), false);
             AsAttacker([&] {
                 fs::remove(s.Settings());
                 WriteFile(s.Settings(), "basura<ProgramData/>");
                 Link(s.target, s.SettingsFolder() + "/ProgramData.~001~");
             });
         },
         0, "Error al seleccionar conexión. Local no existe.", false},
        {"configuration file is /dev/zero", [](Scene& s) { s.args[0] = "/dev/zero"; }, 0,
         "Verifique que el archivo exista en el directorio especificado.", false},
        {"configuration file of 3 GiB", [](Scene& s) { fs::resize_file(s.config, 3ull << 30); }, 0,
         "File too large", false},
        {"settings file of 3 GiB", [](Scene& s) { fs::resize_file(s.Settings(), 3ull << 30); }, 0,
         "File too large", false},
        {"weeks counted from the lowest integer",
         [](Scene& s) {
             s.args[0] = s.env.Config({{"TIPO_PERIODO", "S"}, {"PERIODOS", "-2147483648"}});
         },
         0, "El atributo PERIODOS debe ser un número de 1 a 5200.", false},
        {"fifty million weeks",
         [](Scene& s) {
             s.args[0] = s.env.Config({{"TIPO_PERIODO", "S"}, {"PERIODOS", "50000000"}});
         },
         0, "El atributo PERIODOS debe ser un número de 1 a 5200.", false},
        {"engine lock folder made by the attacker, with links named as the engine's files",
         [](Scene& s) {
             const std::string lock = s.env.Folder() + "/fblock-atacante";
             fs::create_directories(lock);
             fs::permissions(lock, fs::perms(0777));
             AsAttacker([&] {
                 for (const char* name : {"fb_init", "fb_lock_mgr", "fb_snap", "fb_sm_trace"})
                     Link(s.target, lock + "/" + name);
             });
             s.environment["FIREBIRD_LOCK"] = lock;
         },
         0, "No es posible usar la carpeta de bloqueos del motor de base de datos", false},
    };
    for (const auto& attack : attacks) {
        Scene scene;
        attack.prepare(scene);
        const FileState before = StateOf(scene.target);
        const auto start = std::chrono::steady_clock::now();
        const auto r = RunProcess(BinPath("orbisal"), scene.args, "", scene.environment);
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(r.ExitCode, attack.exitCode) << attack.name << "\n" << r.Out << r.Err;
        const std::string shown = attack.onStdout ? r.Out : scene.env.Log();
        EXPECT_NE(shown.find(Cp1252(attack.message)), std::string::npos)
            << attack.name << ": " << shown;
        EXPECT_EQ(StateOf(scene.target), before) << attack.name;
        EXPECT_LT(seconds.count(), 30) << attack.name;
        if (attack.exitCode == 0) {
            EXPECT_EQ(scene.env.Levels(), "") << attack.name;
        }
        std::error_code ec;
        fs::remove(OldLockName(scene.Settings()), ec);
    }
}

}  // namespace
}  // namespace orbisal::test
