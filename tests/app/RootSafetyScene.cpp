// Scenes and their replay.
#include "app/RootSafetyScene.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "db/TestDatabase.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/Text1252.h"
#include "tools/gendb/CompanyDb.h"

namespace orbisal::test {

namespace fs = std::filesystem;

// Searched for as a whole line, after conversion to CP1252 when read from a log.
const char* const kCompleted = " 3 almacenes fueron procesados.";
const char* const kLockFolderRefused =
    "No es posible usar la carpeta de bloqueos del motor de base de datos";

// The scene's database is ready before anything else, and every case starts from the same file
// state.
Scene::Scene() {
    FillSmallCompany(env);
    // The attacker may go through the test's folder but not read it; the target lives in a
    // folder of root's own.
    fs::permissions(env.Folder(), fs::perms(0711));
    fs::create_directories(Root());
    fs::permissions(Root(), fs::perms(0700));
    target = Root() + "/secreto";
    // The content is known, so a run that leaks the target into its output can be caught by text
    // search, as the wrapper case does.
    WriteFile(target, "clave-de-root\n");
    fs::permissions(target, fs::perms(0600));
    // By default the run takes the configuration and log folder; Preview and Wrapped change these
    // args.
    args = {env.Config(), env.LogFolder()};
    environment = env.ChildEnvironment();
}

std::vector<std::string> Scene::LogNames() const {
    std::vector<std::string> names;
    platform::TDateTime at = platform::Now();
    // Two names: this minute and the next, by adding 60000 ms to the time of day before formatting
    // "yyyymmdd_hhnn".
    for (int minute = 0; minute < 2; ++minute, at.MSecOfDay += 60000)
        names.push_back(env.LogFolder() + "/calculo_" +
                        platform::FormatDateTime("yyyymmdd_hhnn", at) + ".log");
    return names;
}

void Scene::OpenToAll(const std::string& folder, bool sticky) const {
    fs::permissions(folder, fs::perms(sticky ? 01777 : 0777));
}

// create_directories accepts an existing folder. The chown sets root and `group` before the exact
// mode is applied, and a failed chown only records a failure.
std::string Scene::Folder(const std::string& name, unsigned mode, gid_t group) const {
    const std::string path = env.Folder() + "/" + name;
    fs::create_directories(path);
    if (chown(path.c_str(), 0, group) != 0) ADD_FAILURE() << path;
    fs::permissions(path, fs::perms(mode));
    return path;
}

std::string Scene::RunLog() const {
    std::string newest;
    fs::file_time_type when{};
    for (const auto& name : ListDir(env.LogFolder())) {
        const std::string path = env.LogFolder() + "/" + name;
        const FileState state = StateOf(path);
        // Files not owned by root and anything StateOf reports as not a regular file are skipped,
        // so planted links, FIFOs and other users' files are never read as the run's log.
        if (state.owner != 0 || state.content == "<not a file>") continue;
        const auto t = fs::last_write_time(path);
        // The latest modification time wins; on a tie the first one listed stays.
        if (newest.empty() || t > when) newest = path, when = t;
    }
    return newest.empty() ? "" : ReadFile(newest);
}

void Scene::GiveDatabaseToAttacker() const {
    GiveDatabaseTo(AttackerUid(), AttackerGid());
}

void Scene::GiveDatabaseTo(uid_t uid, gid_t gid) const {
    if (chown(env.Database().c_str(), uid, gid) != 0) ADD_FAILURE();
}

void Scene::Preview(const std::string& folder) {
    program = "orbisal-informe";
    // Keeps the configuration in args[0] and puts the report's HTML path where the log folder was.
    args = {args[0], folder + "/acme.html"};
}

void Scene::Rename(const std::string& table, int id, const std::string& sqlName) const {
    // Any table other than ARTICULOS is keyed as ALMACENES.
    const char* key = table == "ARTICULOS" ? "ARTICULO_ID" : "ALMACEN_ID";
    // `sqlName` is pasted into the statement unquoted, so callers pass a quoted literal or an SQL
    // expression; the whole statement is converted to CP1252.
    env.Exec(platform::Cp1252("UPDATE " + table + " SET NOMBRE = " + sqlName + " WHERE " + key +
                              " = " + std::to_string(id)));
}

Check ReportFilesOfRoot(const std::string& name) {
    return [name](const Scene& s, const ProcessResult&) {
        for (const char* file : {"/acme.html", "/acme.csv"}) {
            const FileState state = StateOf(s.env.Folder() + "/" + name + file);
            EXPECT_EQ(state.owner, 0u) << file;
            EXPECT_EQ(state.mode, 0600u) << file;
            EXPECT_EQ(state.content.find("del atacante"), std::string::npos) << file;
        }
    };
}

Check EngineFilesOf(const std::string& name, uid_t uid) {
    return [name, uid](const Scene& s, const ProcessResult&) {
        const std::string folder = s.env.Folder() + "/" + name;
        // The folder must not be empty, so a run that left no engine files fails this check
        // instead of passing it vacuously.
        EXPECT_FALSE(ListDir(folder).empty());
        for (const auto& file : ListDir(folder))
            EXPECT_EQ(StateOf(folder + "/" + file).owner, uid) << file;
    };
}

// Each byte of the absolute, normalized path is XORed into a 64-bit value that is then multiplied
// by a fixed constant. The result, as 16 hex digits, names a lock file in /tmp.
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

namespace {

void Replay(const Attack& attack) {
    Scene scene;
    attack.prepare(scene);
    // The target's state is taken after `prepare` and before the run, so setup may create files
    // but the run must change nothing in it.
    const FileState before = StateOf(scene.target);
    const auto start = std::chrono::steady_clock::now();
    std::string program = BinPath(scene.program);
    std::vector<std::string> args = scene.args;
    // The arguments become "--ignore-signal=CHLD", the program, then the original arguments, all
    // given to /usr/bin/env.
    if (scene.childrenIgnored) {
        args.insert(args.begin(), {"--ignore-signal=CHLD", program});
        program = "/usr/bin/env";
    }
    const auto r = RunProcess(program, args, "", scene.environment);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    // The locks held for the unprivileged user are released right after the run, before any check.
    scene.locks.reset();
    EXPECT_EQ(r.ExitCode, attack.exitCode) << r.Out << r.Err;
    const std::string shown = attack.shown == Shown::Stdout   ? r.Out
                              : attack.shown == Shown::Stderr ? r.Err
                                                              : scene.RunLog();
    // Standard error is compared as UTF-8; the log and standard output are searched for the CP1252
    // form of the message.
    const std::string message = attack.shown == Shown::Stderr ? std::string(attack.message)
                                                              : platform::Cp1252(attack.message);
    EXPECT_NE(shown.find(message), std::string::npos) << shown;
    EXPECT_EQ(StateOf(scene.target), before);
    EXPECT_LT(seconds.count(), 30);
    // An expected exit code of 0 from the main program is a refusal, so the refused run must have
    // stored no levels, in `stored` when set, otherwise in the company's database.
    if (attack.exitCode == 0 && scene.program == "orbisal") {
        EXPECT_EQ(scene.stored.empty()
                      ? scene.env.Levels()
                      : QueryLevels(tools::DatabaseOptions(platform::Utf8ToCp1252(scene.stored))),
                  "");
    }
    if (attack.check) attack.check(scene, r);
    std::error_code ec;
    // The error_code form keeps a missing lock file from throwing.
    fs::remove(OldLockName(scene.Settings()), ec);
}

}  // namespace

void ReplayAll(const std::vector<Attack>& attacks) {
    // GTEST_SKIP returns from this function, so no case runs without root.
    if (geteuid() != 0) GTEST_SKIP() << "only as root";
    ASSERT_TRUE(AttackerExists()) << "useradd or groupadd failed";
    // Each case gets a fresh Scene inside Replay, and SCOPED_TRACE labels its failures with the
    // case's name.
    for (const auto& attack : attacks) {
        SCOPED_TRACE(attack.name);
        Replay(attack);
    }
}

}  // namespace orbisal::test
