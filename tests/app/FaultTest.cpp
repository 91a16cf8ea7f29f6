// Faults around a run of the real program: killed mid-run, two runs at once, a log that cannot
// be written, a damaged database, hostile names. A run stores every level or none.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/RunEnvironment.h"
#include "config/EncryptKav.h"
#include "db/TestDatabase.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/Text1252.h"

namespace orbisal::test {
namespace {

using namespace std::chrono_literals;
using platform::Cp1252;

tools::GenOptions Generated(int articles) {
    tools::GenOptions gen;
    gen.Warehouses = 2;
    gen.Articles = articles;
    gen.Days = 120;
    return gen;
}

// A moment of a run: when its log has said `text` `times` times.
struct Momento {
    const char* text;
    std::size_t times;
    friend std::ostream& operator<<(std::ostream& out, const Momento& m) {
        return out << "'" << m.text << "' x" << m.times;
    }
};
// Reading the database, the first batch stored, the first warehouse stored.
const Momento kInicio{" Hora de inicio: ", 1}, kPrimerArticulo{" Articulo: ", 1},
    kSegundoAlmacen{" Hora de inicio: ", 2};

class Killed : public ::testing::Test {
protected:
    Killed() : gen(Generated(1500)), env(&gen) {}

    // Kills runs at the given moments of their logs; each must leave the levels as they were,
    // and the next complete run must store exactly what a clean run stores.
    void KillAt(const std::vector<Momento>& momentos, const std::string& config,
                const std::function<void()>& settle) {
        env.SaveLevels();
        const std::string before = env.Levels();
        ASSERT_EQ(env.Run({config, env.LogFolder()}).ExitCode, 1);
        const std::string clean = env.Levels();
        ASSERT_NE(clean, before);
        int kills = 0;
        for (const Momento& m : momentos) {
            env.RestoreLevels();
            const bool killed = env.RunKilledAt(config, m.text, m.times);
            settle();
            if (killed) {
                ++kills;
                EXPECT_TRUE(env.Levels() == before) << "killed at " << m;
            }
            EXPECT_EQ(env.Run({config, env.LogFolder()}).ExitCode, 1) << m;
            EXPECT_TRUE(env.Levels() == clean) << m;
        }
        EXPECT_GT(kills, 0);
    }

    tools::GenOptions gen;
    RunEnvironment env;
};

TEST_F(Killed, EmbeddedRunsLeaveNoTrace) {
    KillAt({kInicio, kPrimerArticulo, kSegundoAlmacen}, env.Config(WeeklyConfig()), [] {});
}

TEST_F(Killed, RunsThroughTheServerLeaveNoTrace) {
    const ServerInfo* server = TestServer();
    if (server == nullptr || geteuid() != 0) GTEST_SKIP() << "needs the test server and root";
    // The generated database, with its levels kept aside, handed to the server.
    env.SaveLevels();
    const std::string folder = server->Folder + "/killed-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(std::system(("chown -R firebird:firebird " + folder).c_str()), 0);
    RestoreOnServer(env.Database(), folder + "EMPRESA.fdb", *server);
    env.AddConnection("Red", server->ConnectionName(), 0, folder);
    const auto sysdba = tools::DatabaseOptions(
        "inet://" + server->Host + "/" + folder + "EMPRESA.fdb", "SYSDBA", server->Password);
    tools::GrantRole(sysdba, "ORBISAL");
    const std::string password =
        config::EncryptTexto(server->UserPassword, config::kClave1, config::kClave2);
    auto keys = WeeklyConfig();
    keys["CONEXION"] = "Red", keys["USER_NAME"] = "ORBISAL", keys["PASSWORD"] = password;
    const std::string config = env.Config(keys);
    const std::string before = QueryLevels(sysdba);
    ASSERT_EQ(env.Run({config, env.LogFolder()}).ExitCode, 1) << env.Log();
    const std::string clean = QueryLevels(sysdba);
    int kills = 0;
    for (const Momento& m : {kPrimerArticulo, kSegundoAlmacen}) {
        tools::RunScript(*db::firebird::Attachment::Attach(sysdba),
                         "DELETE FROM NIVELES_ARTICULOS; INSERT INTO NIVELES_ARTICULOS "
                         "SELECT * FROM NIVELES_GUARDADOS;");
        const bool killed = env.RunKilledAt(config, m.text, m.times);
        WaitForOtherAttachments(sysdba);
        if (killed) {
            ++kills;
            EXPECT_TRUE(QueryLevels(sysdba) == before) << m;
        }
        EXPECT_EQ(env.Run({config, env.LogFolder()}).ExitCode, 1) << m << env.Log();
        EXPECT_TRUE(QueryLevels(sysdba) == clean) << m;
    }
    EXPECT_GT(kills, 0);
    auto a = db::firebird::Attachment::Attach(sysdba);
    a->DropDatabase();
}

TEST(TwoRuns, TheSecondFailsAtOnceAndTheFirstCompletesThroughTheServer) {
    const ServerInfo* server = TestServer();
    if (server == nullptr || geteuid() != 0) GTEST_SKIP() << "needs the test server and root";
    const tools::GenOptions gen = Generated(1500);
    RunEnvironment env(&gen);
    const std::string folder = server->Folder + "/two-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "EMPRESA.fdb";
    const auto sysdba =
        tools::DatabaseOptions("inet://" + server->Host + "/" + file, "SYSDBA", server->Password);
    const std::string password =
        config::EncryptTexto(server->UserPassword, config::kClave1, config::kClave2);
    env.AddConnection("Red", server->ConnectionName(), 0, folder);
    auto a = WeeklyConfig(), b = WeeklyConfig();
    for (auto* k : {&a, &b})
        (*k)["CONEXION"] = "Red", (*k)["USER_NAME"] = "ORBISAL", (*k)["PASSWORD"] = password;
    b["FECHA_INI_PER"] = "10/07/2024";  // another window: other levels
    const std::string configA = env.Config(a), configB = env.Config(b);
    // Every level row exists before (a first, embedded run made them): both runs update rows.
    ASSERT_EQ(env.Run({env.Config(WeeklyConfig()), env.LogFolder()}).ExitCode, 1);
    ASSERT_EQ(std::system(("chown -R firebird:firebird " + folder).c_str()), 0);
    RestoreOnServer(env.Database(), file, *server);
    tools::GrantRole(sysdba, "ORBISAL");
    auto levels = [&] { return QueryLevels(sysdba); };
    ASSERT_EQ(env.Run({configA, env.LogFolder()}).ExitCode, 1);
    const std::string levelsA = levels();
    ASSERT_EQ(env.Run({configB, env.LogFolder()}).ExitCode, 1);
    const std::string levelsB = levels();
    ASSERT_FALSE(levelsA == levelsB);
    for (bool aFirst : {true, false}) {
        const std::string logs = env.LogFolder() + (aFirst ? "/ab" : "/ba");
        std::filesystem::create_directories(logs + "/2");
        // The first is paused once it has stored its first levels (it logs an article only
        // after its levels are written, to standard output a line at a time), so it holds its
        // rows for as long as the second takes, however slow the machine: the second meets a
        // row the first holds.
        ReadingProcess first = StartProcessReading(BinPath("orbisal"), {aFirst ? configA : configB},
                                                   env.ChildEnvironment());
        if (!WaitForOutput(first, " Articulo: ", 120s)) {
            kill(first.Pid, SIGKILL);
            const int code = FinishProcess(first);
            const std::string& log = first.Seen;
            FAIL() << "the first run never stored an article; exit " << code << ", log:\n"
                   << log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
        }
        kill(first.Pid, SIGSTOP);
        const auto started = std::chrono::steady_clock::now();
        const auto second = env.Run({aFirst ? configB : configA, logs + "/2"});
        const auto took = std::chrono::steady_clock::now() - started;
        kill(first.Pid, SIGCONT);
        EXPECT_EQ(FinishProcess(first), 1);
        EXPECT_EQ(second.ExitCode, 0);
        EXPECT_LT(took, 5s);  // at once: nowait
        EXPECT_TRUE(levels() == (aFirst ? levelsA : levelsB)) << "never a mix of both runs";
        const std::string log = ReadFile(logs + "/2/" + ListDir(logs + "/2").front());
        // It never reaches the rows the first holds: the first holds the company.
        EXPECT_NE(log.find(Cp1252("Otro cálculo de niveles está en curso")), std::string::npos)
            << log.substr(log.size() > 400 ? log.size() - 400 : 0);
    }
    auto att = db::firebird::Attachment::Attach(sysdba);
    att->DropDatabase();
}

// A log name that is a link (here to the full device) is never written through: it is a name
// already taken, and the log gets one of its own. Full disks themselves are covered where the
// log file is written.
TEST(UnwritableLog, ALogNameThatIsALinkIsNeverWrittenThrough) {
    const tools::GenOptions gen = Generated(300);
    RunEnvironment env(&gen);
    // The log file of this minute and the next one is the full device.
    const platform::TDateTime now = platform::Now();
    for (int minute = 0; minute < 2; ++minute) {
        platform::TDateTime at = now;
        at.MSecOfDay += minute * 60000;
        const std::string name =
            env.LogFolder() + "/calculo_" + platform::FormatDateTime("yyyymmdd_hhnn", at) + ".log";
        std::filesystem::create_symlink("/dev/full", name);
    }
    const auto r = env.Run({env.Config(WeeklyConfig()), env.LogFolder()});
    EXPECT_EQ(r.ExitCode, 1) << r.Out;
    int links = 0, logs = 0;
    for (const std::string& name : ListDir(env.LogFolder())) {
        const std::filesystem::path path = env.LogFolder() + "/" + name;
        if (std::filesystem::is_symlink(path)) {
            ++links;
        } else {
            ++logs;
            EXPECT_NE(ReadFile(path).find(" almacenes fueron procesados."), std::string::npos);
        }
    }
    EXPECT_EQ(links, 2);
    EXPECT_EQ(logs, 1);
}

TEST(UnwritableLog, ALogFolderRemovedDuringTheRunCommitsNothing) {
    const tools::GenOptions gen = Generated(1500);
    RunEnvironment env(&gen);
    const std::string before = env.Levels();
    const std::string logs = env.LogFolder() + "/borrada";
    std::filesystem::create_directories(logs);
    FolderWatch watch(logs);
    const int pid = StartProcess(BinPath("orbisal"), {env.Config(WeeklyConfig()), logs},
                                 env.ChildEnvironment());
    // Removed as soon as the run has created its log: the run has only started.
    EXPECT_TRUE(watch.WaitForEntry(60s));
    std::filesystem::remove_all(logs);
    const int code = WaitProcess(pid);
    // Removed while running: the log is gone, so nothing is committed. Had the run ended first,
    // its levels and its log would both have been complete.
    if (code == 0) {
        EXPECT_TRUE(env.Levels() == before);
    } else {
        EXPECT_EQ(code, 1);
    }
}

TEST(DamagedDatabase, EachFaultEndsWithItsMessageAndCommitsNothing) {
    const struct {
        const char* name;
        const char* sql;
        const char* message;
    } cases[] = {
        {"missing table", "DROP TABLE JUEGOS_DET;", "Table unknown\r\n-JUEGOS_DET"},
        {"missing procedure",
         "REVOKE EXECUTE ON PROCEDURE ACT_NIVELES_ARTICULOS FROM USUARIO_QUORVANE;"
         "DROP PROCEDURE ACT_NIVELES_ARTICULOS;",
         "Procedure unknown\r\n-ACT_NIVELES_ARTICULOS"},
        {"missing column", "ALTER TABLE ARTICULOS DROP ESTATUS;", "Column unknown"},
    };
    for (const auto& c : cases) {
        RunEnvironment env;
        FillSmallCompany(env);
        env.Exec(c.sql);
        const auto r = env.Run({env.Config(), env.LogFolder()});
        EXPECT_EQ(r.ExitCode, 0) << c.name;
        EXPECT_NE(env.Log().find(c.message), std::string::npos) << c.name << "\n" << env.Log();
        EXPECT_EQ(env.Levels(), "") << c.name;
    }
}

// A company file in another release's on-disk format (one that a gbak restore would convert):
// the engine's refusal, then how to convert it, and nothing stored.
TEST(DamagedDatabase, AFileOfAnotherEnginesFormatSaysHowToConvertIt) {
    RunEnvironment env;
    FillSmallCompany(env);
    {
        // The header page's on-disk structure version: 11, which no engine here opens.
        std::fstream file(env.Database(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(18);
        const unsigned char ods11[] = {0x0B, 0x80};
        file.write(reinterpret_cast<const char*>(ods11), sizeof ods11);
        ASSERT_TRUE(file.good());
    }
    const auto r = env.Run({env.Config(), env.LogFolder()});
    EXPECT_EQ(r.ExitCode, 0);
    const std::string log = env.Log();
    EXPECT_NE(log.find("unsupported on-disk structure"), std::string::npos) << log;
    EXPECT_NE(log.find(Cp1252("La base de datos EMPRESA tiene el formato de otra versión de "
                              "Firebird, que este equipo no abre.\r\nConviértala respaldándola "
                              "con gbak (gbak -b)")),
              std::string::npos)
        << log;
}

TEST(DamagedDatabase, AUserWithoutTheRolesGrantsIsRefused) {
    const ServerInfo* server = TestServer();
    if (server == nullptr) GTEST_SKIP() << "needs the test server";
    RunEnvironment env;
    const std::string folder = server->Folder + "/norole-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const auto sysdba = tools::DatabaseOptions(
        "inet://" + server->Host + "/" + folder + "EMPRESA.fdb", "SYSDBA", server->Password);
    tools::CreateCompanyDatabase(sysdba, true);  // the role is never granted to ORBISAL here
    tools::RunScript(*db::firebird::Attachment::Attach(sysdba),
                     "INSERT INTO VERSIONES_DB (VERSION_DB) VALUES (1154);");
    env.AddConnection("Red", server->ConnectionName(), 0, folder);
    const auto r =
        env.Run({env.Config({{"CONEXION", "Red"},
                             {"USER_NAME", "ORBISAL"},
                             {"PASSWORD", config::EncryptTexto(server->UserPassword,
                                                               config::kClave1, config::kClave2)}}),
                 env.LogFolder()});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_NE(env.Log().find("no permission for SELECT access to TABLE VERSIONES_DB"),
              std::string::npos)
        << env.Log();
    db::firebird::Attachment::Attach(sysdba)->DropDatabase();
}

TEST(HostileNames, AreDataNeverSql) {
    RunEnvironment env(nullptr, "datos de la empresa");
    FillSmallCompany(env);
    const std::string quoted = "O'Brien; DROP TABLE ARTICULOS --";
    env.Exec(Cp1252(
        "UPDATE ALMACENES SET NOMBRE = 'O''Brien; DROP TABLE ARTICULOS --' WHERE ALMACEN_ID = 1;"
        "UPDATE ARTICULOS SET NOMBRE = 'SELECT \"x\" FROM y; ''z'' ñÿ€' WHERE ARTICULO_ID = 1;"));
    env.AddConnection("Oficina_Central_Norte", "", 1, env.DataFolder());
    const auto r = env.Run({env.Config({{"CONEXION", "Oficina Central Norte"},
                                        {"GRUPO_ALMACENES", "S"},
                                        {"ALMACENES_SELECCIONADOS", quoted}}),
                            env.LogFolder()});
    EXPECT_EQ(r.ExitCode, 1) << env.Log();
    const std::string log = env.Log();
    EXPECT_NE(log.find(Cp1252("Almacén: ") + quoted + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(Cp1252(" Articulo: SELECT \"x\" FROM y; 'z' ñÿ€\r\n")), std::string::npos)
        << log;
    EXPECT_EQ(env.Scalar("SELECT COUNT(*) FROM ARTICULOS"), "4");
    EXPECT_EQ(env.Levels(), "1/1:15.00000/5.00000/8.00000 2/1:0.00000/0.00000/0.00000");
}

}  // namespace
}  // namespace orbisal::test
