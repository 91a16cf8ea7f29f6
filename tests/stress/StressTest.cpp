// Long fault runs (stress/run): many runs killed at random moments, embedded and through the
// server; many pairs of runs at once; the server stopped in the middle of a run. Every case
// checks that a run stores every level or none, and prints its figures.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "app/RunEnvironment.h"
#include "config/EncryptKav.h"
#include "db/TestDatabase.h"

namespace orbisal::test {
namespace {

using namespace std::chrono_literals;

// An unset variable gives the fallback; a set but non-numeric value gives atoi's 0.
int Env(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

// A company of a few thousand articles, embedded, and the same file handed to the server.
class Stress : public ::testing::Test {
protected:
    // SaveLevels runs first, so `before` holds the saved levels each Restore returns to. The
    // server copy is made only when a test server exists and the process runs as root, because the
    // folder is chowned to the firebird user. The connection name "Red" must match the CONEXION
    // key that Config sets.
    Stress() : env(&Gen()) {
        env.SaveLevels();
        before = env.Levels();
        server = TestServer();
        if (server != nullptr && geteuid() == 0) {
            // The pid and the test name keep each case's folder apart.
            folder = server->Folder + "/stress-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
            std::filesystem::create_directories(folder);
            std::system(("chown -R firebird:firebird " + folder).c_str());
            RestoreOnServer(env.Database(), folder + "EMPRESA.fdb", *server);
            sysdba = tools::DatabaseOptions("inet://" + server->Host + "/" + folder + "EMPRESA.fdb",
                                            "SYSDBA", server->Password);
            tools::GrantRole(sysdba, "ORBISAL");
            env.AddConnection("Red", server->ConnectionName(), 0, folder);
        }
    }
    // Drops the server database before removing its folder; a failed drop is ignored so that the
    // folder is still removed.
    ~Stress() override {
        if (!sysdba.DatabaseName.empty()) {
            try {
                db::firebird::Attachment::Attach(sysdba)->DropDatabase();
            } catch (...) {  // the server may be gone with the case that stopped it
            }
        }
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    static const tools::GenOptions& Gen() {
        // Built once and shared by every case, so each fixture generates the same company.
        static tools::GenOptions gen = [] {
            tools::GenOptions g;
            g.Warehouses = 2;
            g.Articles = Env("STRESS_ARTICLES", 4000);
            g.Days = 120;
            return g;
        }();
        return gen;
    }
    std::string Levels(bool remote) { return remote ? QueryLevels(sysdba) : env.Levels(); }
    void Restore(bool remote) {
        // The remote restore copies the saved table back over the levels in one script run.
        if (!remote) return env.RestoreLevels();
        tools::RunScript(*db::firebird::Attachment::Attach(sysdba),
                         "DELETE FROM NIVELES_ARTICULOS; INSERT INTO NIVELES_ARTICULOS "
                         "SELECT * FROM NIVELES_GUARDADOS;");
    }
    // Only server runs wait: before levels are read, the attachments of killed or finished clients
    // must be gone.
    void Settle(bool remote) {
        if (remote) WaitForOtherAttachments(sysdba);
    }
    std::string Config(bool remote,
                       std::map<std::string, std::optional<std::string>> keys = WeeklyConfig()) {
        if (remote) {
            // Remote runs go through the "Red" connection as ORBISAL, with the user password
            // encrypted under the two program keys.
            keys["CONEXION"] = "Red", keys["USER_NAME"] = "ORBISAL";
            keys["PASSWORD"] =
                config::EncryptTexto(server->UserPassword, config::kClave1, config::kClave2);
        }
        return env.Config(keys);
    }

    // Runs once untouched to get the run time and the clean levels. Then, each round, it restores
    // the levels, kills a run at a random moment, and requires two things: the killed run changed
    // nothing, and the next full run exits 1 with exactly the clean levels.
    void KillMany(bool remote) {
        const std::string config = Config(remote);
        const auto start = std::chrono::steady_clock::now();
        // Exit code 1 is what a complete run returns in these tests.
        ASSERT_EQ(env.Run({config, env.LogFolder()}).ExitCode, 1) << env.Log();
        const auto runMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        const std::string clean = Levels(remote);
        std::mt19937 random(Env("STRESS_SEED", 1));
        int kills = 0, traces = 0, mismatches = 0;
        const int rounds = Env("STRESS_KILLS", 20);
        for (int k = 0; k < rounds; ++k) {
            Restore(remote);
            // The delay falls within the first 90% of a clean run; e.g. runMs 2000 gives random()
            // % 1801, so 0 to 1800 ms.
            const int delay =
                static_cast<int>(random() % static_cast<unsigned>(runMs * 9 / 10 + 1));
            const bool killed = env.RunKilledAfter(config, delay);
            Settle(remote);
            if (killed) {
                ++kills;
                // A killed run must leave the levels exactly as restored; any difference counts as
                // a trace.
                if (Levels(remote) != before) ++traces;
            }
            if (env.Run({config, env.LogFolder()}).ExitCode != 1 || Levels(remote) != clean)
                ++mismatches;
        }
        std::printf(
            "%s: %d rounds, %d runs killed (run of %lld ms), %d left a trace, "
            "%d next runs differed from a clean run\n",
            remote ? "server" : "embedded", rounds, kills, static_cast<long long>(runMs), traces,
            mismatches);
        EXPECT_EQ(traces, 0);
        EXPECT_EQ(mismatches, 0);
    }

    RunEnvironment env;
    std::string before;
    const ServerInfo* server = nullptr;
    std::string folder;
    db::firebird::AttachmentOptions sysdba;
};

TEST_F(Stress, KilledEmbeddedRuns) {
    KillMany(false);
}

TEST_F(Stress, KilledRunsThroughTheServer) {
    if (sysdba.DatabaseName.empty()) GTEST_SKIP() << "needs the test server and root";
    KillMany(true);
}

// Measures the levels each configuration stores alone, then starts pairs that overlap. The pair is
// judged a conflict when the exit codes sum to 1, as when one run exits 1 and the other 0. The
// levels must then equal those of the run that exited 1, never a mix.
TEST_F(Stress, RunsAtOnceThroughTheServer) {
    if (sysdba.DatabaseName.empty()) GTEST_SKIP() << "needs the test server and root";
    auto other = WeeklyConfig();
    other["FECHA_INI_PER"] = "10/07/2024";
    const std::string a = Config(true), b = Config(true, other);
    ASSERT_EQ(env.Run({a, env.LogFolder()}).ExitCode, 1);
    const std::string levelsA = Levels(true);
    ASSERT_EQ(env.Run({b, env.LogFolder()}).ExitCode, 1);
    const std::string levelsB = Levels(true);
    const int rounds = Env("STRESS_PAIRS", 10);
    int conflicts = 0, lost = 0;
    std::mt19937 random(Env("STRESS_SEED", 1));
    for (int k = 0; k < rounds; ++k) {
        // The second starts at a random moment of the first's first second.
        const bool aFirst = k % 2 == 0;
        int pa = 0, pb = 0;
        (aFirst ? pa : pb) =
            StartProcess(BinPath("orbisal"), {aFirst ? a : b}, env.ChildEnvironment());
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1000));
        (aFirst ? pb : pa) =
            StartProcess(BinPath("orbisal"), {aFirst ? b : a}, env.ChildEnvironment());
        const int ca = WaitProcess(pa), cb = WaitProcess(pb);
        Settle(true);
        if (ca + cb == 1) ++conflicts;
        const std::string after = Levels(true);
        if (!((ca == 1 && after == levelsA) || (cb == 1 && after == levelsB))) ++lost;
    }
    std::printf("server: %d pairs at once, %d ended with one conflict, %d lost or mixed levels\n",
                rounds, conflicts, lost);
    EXPECT_EQ(conflicts, rounds);
    EXPECT_EQ(lost, 0);
}

TEST_F(Stress, TheServerStopsDuringARun) {
    if (sysdba.DatabaseName.empty()) GTEST_SKIP() << "needs the test server and root";
    // The fbserver script in this folder stops and starts the server.
    const char* scripts = std::getenv("ORBISAL_SCRIPTS");
    if (scripts == nullptr) GTEST_SKIP() << "ORBISAL_SCRIPTS names the scripts folder";
    const std::string config = Config(true);
    const std::string logs = env.LogFolder() + "/parada";
    std::filesystem::create_directories(logs);
    const int pid = StartProcess(BinPath("orbisal"), {config, logs}, env.ChildEnvironment());
    // 400 ms lets the run reach its work before the server stops.
    std::this_thread::sleep_for(400ms);
    ASSERT_EQ(std::system((std::string(scripts) + "/fbserver stop").c_str()), 0);
    const int code = WaitProcess(pid);
    // Restarts the server before anything else is checked, so the later Levels query and the next
    // run can connect.
    ASSERT_EQ(std::system((std::string(scripts) + "/fbserver start >/dev/null").c_str()), 0);
    const std::string log = ReadFile(logs + "/" + ListDir(logs).front());
    const std::size_t last = log.rfind(" Articulo: ");
    const std::size_t failure =
        last == std::string::npos ? 0 : log.find("\r\n", log.find("\r\n", last) + 2) + 2;
    std::printf("server stopped during a run: exit %d, logged failure: %s\n", code,
                log.substr(failure).c_str());
    // The interrupted run exits 0 and leaves the levels as they were before it, and a fresh run
    // afterwards still completes.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Levels(true), before);
    EXPECT_EQ(env.Run({config, env.LogFolder()}).ExitCode, 1);
}

}  // namespace
}  // namespace orbisal::test
