// The real program, as a child process, against real company databases.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "app/Orbisal.h"
#include "app/RunEnvironment.h"
#include "config/EncryptKav.h"
#include "db/TestDatabase.h"
#include "platform/Clock.h"
#include "platform/Text1252.h"
#include "tools/gendb/CompanyDb.h"

namespace orbisal::test {
namespace {

using platform::Cp1252;

// Each test gets its own freshly filled small company.
class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() { FillSmallCompany(env); }
    RunEnvironment env;
};

// Exit code 1 marks a completed run. The early endings below exit with 0. With a log folder given,
// nothing goes to standard output.
TEST_F(EndToEnd, ACompleteRunLogsEveryWarehouseAndCommitsItsLevels) {
    const auto r = env.Run({env.Config(), env.LogFolder()});
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(env.Log(), SmallCompanyLog());
    EXPECT_EQ(env.Levels(), kSmallLevels);
}

// With "S" only the listed warehouses run, in the order written, with duplicates and the spelling
// as given. Unknown names are reported before the run. With "X" every warehouse runs except the
// listed ones, matched regardless of case: "central" excludes Central.
TEST_F(EndToEnd, GroupModesChooseTheWarehouses) {
    const struct {
        const char* grupo;
        const char* lista;
        std::string almacenes;
        std::string extra;
    } cases[] = {
        {"S", "norte,Ausente,CENTRAL,norte", "norte|CENTRAL|norte|",
         Cp1252("El proceso ignoró los siguientes almacenes debido a que ya no existen en\r\n"
                "en el sistema.\r\n  Ausente\r\n\r\n")},
        {"X", "central", "Norte|Sin perfil|", ""},
    };
    for (const auto& c : cases) {
        const auto r = env.Run(
            {env.Config({{"GRUPO_ALMACENES", c.grupo}, {"ALMACENES_SELECCIONADOS", c.lista}})});
        EXPECT_EQ(r.ExitCode, 1) << c.grupo;
        std::string almacenes;
        // Collects each name that follows "Almacén: " up to the next \r, and ends each name with
        // "|". For example, the "S" case yields "norte|CENTRAL|norte|".
        for (std::size_t pos = 0;
             (pos = r.Out.find(Cp1252("Almacén: "), pos)) != std::string::npos;) {
            pos += Cp1252("Almacén: ").size();
            almacenes += r.Out.substr(pos, r.Out.find('\r', pos) - pos) + "|";
        }
        EXPECT_EQ(almacenes, c.almacenes) << c.grupo;
        // rfind(extra, 0) == 0 holds only when the output starts with extra. An empty extra always
        // passes.
        EXPECT_EQ(r.Out.rfind(c.extra, 0), 0u) << c.grupo << "\n" << r.Out;  // before the run
    }
}

// Every case exits with 0, leaves exactly its message in the log and stores no level. A key mapped
// to nullopt is left out of the configuration, as DIAS_SEMANA is here.
TEST_F(EndToEnd, EveryEarlyEndingLogsItsMessageAndCommitsNothing) {
    const struct {
        const char* name;
        std::map<std::string, std::optional<std::string>> keys;
        std::string setup;
        std::string log;
    } cases[] = {
        {"old database",
         {},
         "DELETE FROM VERSIONES_DB; INSERT INTO VERSIONES_DB (VERSION_DB) VALUES (1153);",
         "La base de datos EMPRESA no es compatible con la versión de este programa.\r"
         "Convierta la base de datos por medio del módulo \"Administración del sistema\".\r\n"},
        {"no warehouses (T)",
         {},
         "DELETE FROM ALMACENES;",
         "No fue posible iniciar el proceso.\r\nAún no se registran almacenes en el sistema.\r\n"},
        {"no warehouses (X)",
         {{"GRUPO_ALMACENES", "X"}, {"ALMACENES_SELECCIONADOS", "A"}},
         "DELETE FROM ALMACENES;",
         "No fue posible iniciar el proceso.\r\nAún no se registran almacenes en el sistema.\r\n"},
        {"all excluded",
         {{"GRUPO_ALMACENES", "X"}, {"ALMACENES_SELECCIONADOS", "Central,Norte,Sin perfil"}},
         "",
         "No es posible iniciar el proceso.\r\nSe seleccionaron todas los almacenes en la "
         "lista.\r\n"},
        {"no working days",
         {{"DIAS_SEMANA", std::nullopt}},
         "",
         "No fue posible iniciar el proceso.\r\nNo se seleccionaron dias laborales .\r\n"},
        {"no listed warehouse exists",
         {{"GRUPO_ALMACENES", "S"}, {"ALMACENES_SELECCIONADOS", "A,B"}},
         "",
         "El proceso ignoró los siguientes almacenes debido a que ya no existen en\r\n"
         "en el sistema.\r\n  A\r\n  B\r\n\r\n"},
        {"unknown connection",
         {{"CONEXION", "Nadie"}},
         "",
         "Error al seleccionar conexión. Nadie no existe.\r\n"},
    };
    // One company per setup, shared by the cases that need it: a run that ends early changes
    // nothing, and each case checks that of its own run. Each case logs to a folder of its own.
    std::map<std::string, std::unique_ptr<RunEnvironment>> companies;
    // Databases are keyed by their setup SQL. The two "no warehouses" cases share one database,
    // and the four cases without setup share another. Each case's own numbered log folder makes
    // fresh.Log() read only that case's log.
    int folder = 0;
    for (const auto& c : cases) {
        auto& company = companies[c.setup];
        if (!company) {
            company = std::make_unique<RunEnvironment>();
            FillSmallCompany(*company);
            if (!c.setup.empty()) company->Exec(c.setup);
        }
        RunEnvironment& fresh = *company;
        fresh.UseLogFolder("logs-" + std::to_string(++folder));
        const auto r = fresh.Run({fresh.Config(c.keys), fresh.LogFolder()});
        EXPECT_EQ(r.ExitCode, 0) << c.name;
        EXPECT_EQ(fresh.Log(), Cp1252(c.log)) << c.name;
        EXPECT_EQ(fresh.Levels(), "") << c.name;
    }
}

// The company name is changed to OTRA, which has no file. The log carries the server's text with
// the file name.
TEST_F(EndToEnd, AMissingCompanyDatabaseReportsTheServersMessage) {
    const auto r = env.Run({env.Config({{"EMPRESA", "OTRA"}}), env.LogFolder()});
    EXPECT_EQ(r.ExitCode, 0);
    const std::string log = env.Log();
    EXPECT_NE(log.find("OTRA.fdb"), std::string::npos) << log;
    EXPECT_NE(log.find("No such file or directory"), std::string::npos) << log;
}

TEST_F(EndToEnd, AFailureInTheThirdOfFiveWarehousesCommitsNothing) {
    // Months January to March with the window ending on 20 March: March has no working day.
    // Keeping only each article's best month, an article that sold only in March divides by 0.
    env.Exec(
        "INSERT INTO ALMACENES VALUES (4, 'Cuarto'); INSERT INTO ALMACENES VALUES (5, 'Quinto');"
        "INSERT INTO PERFIL_DIAS_INV_ALMACENES VALUES (104, 4, FALSE, 30, 10, 5);"
        "INSERT INTO PERFIL_DIAS_INV_ALMACENES VALUES (105, 5, FALSE, 30, 10, 5);"
        "INSERT INTO ARTICULOS VALUES (9, 'Solo marzo', 'A');"
        "INSERT INTO ARTICULOS_ALMACENES VALUES (9, 4);"
        "INSERT INTO DOCTOS_IN VALUES (9, 1, 4, 'F9', '2024-03-05', 'S');"
        "INSERT INTO DOCTOS_IN_DET VALUES (9, 9, 9, 4, '2024-03-05', 3, 'N');"
        "INSERT INTO NIVELES_ARTICULOS VALUES (1, 1, 1, 1, 1);");
    // Central and Norte finish before Cuarto fails. Comparing against this snapshot shows that
    // their levels were not committed either.
    const std::string before = env.Levels();
    // In the "S" list Cuarto is third of five. "03/20/2024" is read month first, and "M" with 3
    // periods covers January to March.
    const auto r =
        env.Run({env.Config({{"GRUPO_ALMACENES", "S"},
                             {"ALMACENES_SELECCIONADOS", "Central,Norte,Cuarto,Quinto,Sin perfil"},
                             {"TIPO_PERIODO", "M"},
                             {"PERIODOS", "3"},
                             {"ELIMINAR_ATIPICOS", "-1"},
                             {"PERIODOS_BAJA_VTA", "2"},
                             {"FECHA_FIN_PER", "03/20/2024"}}),
                 env.LogFolder()});
    EXPECT_EQ(r.ExitCode, 0);
    const std::string log = env.Log();
    const std::string tail = Cp1252(
        "Almacén: Cuarto\r\n Hora de inicio: <T>\r\n"
        "Floating point division by zero\r\n");
    // This guard keeps the substr below within the log.
    ASSERT_GE(log.size(), tail.size());
    // The log ends at Cuarto's start time, shown as <T>, followed by the engine's division
    // message. There is no end time and no summary.
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
    EXPECT_NE(log.find(Cp1252(" 2 artículos fueron procesados.\r\nAlmacén: Cuarto")),
              std::string::npos);
    EXPECT_EQ(env.Levels(), before);
}

// With only the configuration as argument, the log goes to standard output with its times. The
// regex below replaces the times as env.Log() does before comparing, and the log folder stays
// empty.
TEST_F(EndToEnd, WithOneArgumentTheLogGoesToStandardOutput) {
    const auto r = env.Run({env.Config()});
    EXPECT_EQ(r.ExitCode, 1);
    std::string out = r.Out;
    // Keeps the label of each time line and replaces everything after it up to the \r.
    static const std::regex time("( Hora (de inicio|final): )[^\r]*");
    EXPECT_EQ(std::regex_replace(out, time, "$1<T>"), SmallCompanyLog());
    EXPECT_TRUE(ListDir(env.LogFolder()).empty());
}

// The program exits early because DIAS_SEMANA is removed, so the new log holds only that message.
// The folder must then hold four files: the three untouched earlier logs and the new one.
TEST_F(EndToEnd, ASecondRunInTheSameMinuteNeverTouchesTheFirstsLog) {
    // An earlier run's log under every name this run may take (it starts within three
    // minutes): each stays as it was, and this run writes a log of its own beside them.
    const std::string earlier = SmallCompanyLog();
    const platform::TDateTime now = platform::Now();
    std::vector<std::string> paths;
    for (int minute = 0; minute < 3; ++minute) {
        platform::TDateTime at = now;
        at.MSecOfDay += minute * 60000;
        // Rolls past midnight into the next day. For example, 23:59 plus two minutes gives
        // 86460000 - 86400000 = 60000 ms, which is 00:01 on the next date.
        if (at.MSecOfDay >= 86400000) at.MSecOfDay -= 86400000, at.Date += std::chrono::days{1};
        paths.push_back(app::RutaLog(env.LogFolder(), at));
        WriteFile(paths.back(), earlier);
    }
    env.Run({env.Config({{"DIAS_SEMANA", std::nullopt}}), env.LogFolder()});
    for (const std::string& path : paths) EXPECT_EQ(ReadFile(path), earlier) << path;
    const auto names = ListDir(env.LogFolder());
    ASSERT_EQ(names.size(), 4u);
    for (const std::string& name : names) {
        const std::string path = env.LogFolder() + "/" + name;
        if (std::find(paths.begin(), paths.end(), path) != paths.end()) continue;
        EXPECT_EQ(ReadFile(path), Cp1252("No fue posible iniciar el proceso.\r\n"
                                         "No se seleccionaron dias laborales .\r\n"));
    }
}

// Runs one complete run and one early-ending run (unknown connection, log folder with a trailing
// slash). Afterwards the configuration and ProgramData.xml are byte for byte the same, and the
// settings folder holds no new file.
TEST_F(EndToEnd, TheConfigurationAndTheSettingsFileAreOnlyRead) {
    const std::string config = env.Config();
    const std::string settings = ReadFile(env.DataFolder() + "../share/Quorvane/ProgramData.xml");
    const std::string configBytes = ReadFile(config);
    env.Run({config, env.LogFolder()});
    env.Run({env.Config({{"CONEXION", "Nadie"}}), env.LogFolder() + "/"});
    EXPECT_EQ(ReadFile(config), configBytes);
    EXPECT_EQ(ReadFile(env.DataFolder() + "../share/Quorvane/ProgramData.xml"), settings);
    EXPECT_EQ(ListDir(env.DataFolder() + "../share/Quorvane"),
              std::vector<std::string>{"ProgramData.xml"});
}

// Through the Firebird server on 127.0.0.1, as a user that is not SYSDBA (the role applies).
class ThroughServer : public ::testing::Test {
protected:
    // Without a test server the test is skipped. The folder is named after the process and the
    // test so concurrent runs do not collide. It is opened to all users so the server's account
    // can create the database there.
    void SetUp() override {
        server = TestServer();
        if (server == nullptr) GTEST_SKIP() << "no test server (scripts/fbserver start)";
        folder = server->Folder + "/e2e-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::all);
        url = "inet://" + server->Host + "/" + folder + "EMPRESA.fdb";
        const auto sysdba = tools::DatabaseOptions(url, "SYSDBA", server->Password);
        // The database is created, the role is granted to ORBISAL, and the company is filled as
        // SYSDBA. The test's attachment is then detached before the program runs.
        tools::CreateCompanyDatabase(sysdba, true);
        tools::GrantRole(sysdba, "ORBISAL");
        auto a = db::firebird::Attachment::Attach(sysdba);
        FillSmallCompanyThrough(*a);
        a->Detach();
        env.AddConnection("Red", server->ConnectionName(), 0, folder);
    }
    // A skipped SetUp leaves server null, so there is nothing to drop.
    void TearDown() override {
        if (server == nullptr) return;
        auto a = db::firebird::Attachment::Attach(
            tools::DatabaseOptions(url, "SYSDBA", server->Password));
        a->DropDatabase();
    }
    // One warehouse and one article of the small company, on the server's database.
    static void FillSmallCompanyThrough(db::firebird::Attachment& a) {
        tools::RunScript(
            a, platform::Cp1252(
                   "INSERT INTO VERSIONES_DB (VERSION_DB) VALUES (1154);"
                   "INSERT INTO CONCEPTOS_IN VALUES (1, 'Venta', 'V', NULL);"
                   "INSERT INTO ALMACENES VALUES (1, 'Central');"
                   "INSERT INTO PERFIL_DIAS_INV_ALMACENES VALUES (101, 1, FALSE, 30, 10, 5);"
                   "INSERT INTO ARTICULOS VALUES (1, 'Tornillo', 'A');"
                   "INSERT INTO ARTICULOS_ALMACENES VALUES (1, 1);"
                   "INSERT INTO DOCTOS_IN VALUES (1, 1, 1, 'F1', '2024-01-03', 'S');"
                   "INSERT INTO DOCTOS_IN_DET VALUES (1, 1, 1, 1, '2024-01-03', 5, 'N');"));
    }
    // Reads the levels as SYSDBA, independent of the user the program runs as.
    std::string Levels() {
        return QueryLevels(tools::DatabaseOptions(url, "SYSDBA", server->Password));
    }
    // Configuration keys for the "Red" connection as ORBISAL. The password is encrypted the way
    // the configuration file holds it.
    std::map<std::string, std::optional<std::string>> User(const std::string& password) {
        return {{"CONEXION", "Red"},
                {"USER_NAME", "ORBISAL"},
                {"PASSWORD", config::EncryptTexto(password, config::kClave1, config::kClave2)}};
    }

    const ServerInfo* server = nullptr;
    std::string folder, url;
    RunEnvironment env;
};

TEST_F(ThroughServer, ACompleteRunStoresItsLevels) {
    const auto r = env.Run({env.Config(User(server->UserPassword)), env.LogFolder()});
    EXPECT_EQ(r.ExitCode, 1) << env.Log();
    EXPECT_NE(env.Log().find(" 1 almacenes fueron procesados.\r\n"), std::string::npos);
    EXPECT_EQ(Levels(), "1/1:15.00000/5.00000/8.00000");
}

// A wrong password ends the run with the server's text. The password itself never appears in the
// log, and no level is stored.
TEST_F(ThroughServer, AWrongPasswordEndsWithTheServersMessageAndNoPassword) {
    const auto r = env.Run({env.Config(User("clave-equivocada")), env.LogFolder()});
    EXPECT_EQ(r.ExitCode, 0);
    const std::string log = env.Log();
    EXPECT_NE(log.find("Your user name and password are not defined"), std::string::npos) << log;
    EXPECT_EQ(log.find("clave-equivocada"), std::string::npos);
    EXPECT_EQ(Levels(), "");
}

// A port of 127.0.0.1 that was free a moment ago.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

// True when a connection to the port succeeds. SetUp polls it until the proxy listens.
bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// A generated company of a few hundred articles per warehouse, embedded, and the same file on
// the server reached through orbisal-delay-proxy, which delivers every packet 1 ms late towards
// the server and 2 ms late back: an office link or a VPN rather than loopback.
class ThroughASlowNetwork : public ::testing::Test {
protected:
    ThroughASlowNetwork() : env(Gen()) {}
    // Root is needed for chown, so that the server's firebird account owns the restored file. The
    // proxy forwards the free port to the server's port with the delays described above the class.
    // Polling stops after 100 tries of 50 ms, that is 5 s, and SetUp goes on either way.
    void SetUp() override {
        server = TestServer();
        if (server == nullptr || geteuid() != 0)
            GTEST_SKIP() << "needs the test server (scripts/fbserver start) and root";
        folder = server->Folder + "/lenta-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder);
        ASSERT_EQ(std::system(("chown -R firebird:firebird " + folder).c_str()), 0);
        RestoreOnServer(env.Database(), folder + "EMPRESA.fdb", *server);
        sysdba = tools::DatabaseOptions("inet://" + server->Host + "/" + folder + "EMPRESA.fdb",
                                        "SYSDBA", server->Password);
        tools::GrantRole(sysdba, "ORBISAL");
        const int port = FreePort();
        proxy = StartProcess(BinPath("orbisal-delay-proxy"),
                             {std::to_string(port), server->Port(), "1000", "2000"});
        for (int i = 0; i < 100 && !Accepts(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        env.AddConnection("Lenta", "127.0.0.1/" + std::to_string(port), 0, folder);
    }
    // The proxy is stopped first. The database is then dropped through the server directly, and
    // then its folder is removed. Each step is guarded because SetUp may have stopped before
    // reaching it.
    void TearDown() override {
        if (proxy > 0) {
            kill(proxy, SIGTERM);
            WaitProcess(proxy);
        }
        if (!sysdba.DatabaseName.empty()) db::firebird::Attachment::Attach(sysdba)->DropDatabase();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    // A single options object for the whole process. The pointer handed to RunEnvironment stays
    // valid after Gen returns.
    static const tools::GenOptions* Gen() {
        static const tools::GenOptions gen = [] {
            tools::GenOptions g;
            g.Warehouses = 2;
            g.Articles = 300;
            g.Days = 150;
            g.Seed = 5;
            return g;
        }();
        return &gen;
    }

    RunEnvironment env;
    const ServerInfo* server = nullptr;
    std::string folder;
    db::firebird::AttachmentOptions sysdba;
    int proxy = 0;
};

// Both ways of ending, through the slow network and embedded: a run that completes, and one
// where the database refuses the levels of an article in the middle of a batch (the batch is
// done again article by article up to the refusal, and nothing is stored).
TEST_F(ThroughASlowNetwork, ARunEndsAsTheEmbeddedRunEnds) {
    // The 70th active article that warehouse 1 carries and that has no per-article profile. The
    // trigger below refuses its level row in that warehouse.
    const std::string rechazado = env.Scalar(
        "SELECT FIRST 1 SKIP 69 A.ARTICULO_ID FROM ARTICULOS A JOIN ALMACENES_ART(A.ARTICULO_ID) "
        "B ON B.ALMACEN_ID = 1 WHERE A.ESTATUS = 'A' AND NOT EXISTS (SELECT 1 FROM "
        "PERFILES_DIAS_INV_ART P WHERE P.ARTICULO_ID = A.ARTICULO_ID)");
    ASSERT_NE(rechazado, "");
    const std::string rechazo =
        "CREATE EXCEPTION E_RECHAZO 'Nivel rechazado'; SET TERM ^; CREATE TRIGGER T_RECHAZO FOR "
        "NIVELES_ARTICULOS BEFORE INSERT OR UPDATE AS BEGIN IF (NEW.ARTICULO_ID = " +
        rechazado +
        " AND NEW.ALMACEN_ID = 1) THEN EXCEPTION E_RECHAZO; END^ SET TERM ;^"
        "GRANT USAGE ON EXCEPTION E_RECHAZO TO PUBLIC";
    const std::string admite = "DROP TRIGGER T_RECHAZO; DROP EXCEPTION E_RECHAZO";
    // Units with every decimal and large totals: the products of kit units and sold units, and
    // their sums, are what newer engines compute in 128 bits.
    const std::string grandes =
        "UPDATE JUEGOS_DET SET UNIDADES = UNIDADES * 1000 + 0.12345;"
        "UPDATE DOCTOS_IN_DET SET UNIDADES = UNIDADES * 10000 + 0.54321";
    auto lenta = WeeklyConfig();
    lenta["CONEXION"] = "Lenta", lenta["USER_NAME"] = "ORBISAL";
    lenta["PASSWORD"] =
        config::EncryptTexto(server->UserPassword, config::kClave1, config::kClave2);
    // Both copies are the same generated database, so they must start with the same levels.
    const std::string local = env.Config(WeeklyConfig()), remota = env.Config(lenta);
    const std::string inicial = env.Levels();
    ASSERT_EQ(QueryLevels(sysdba), inicial);
    const struct {
        const char* caso;
        const std::string& sql;
        int salida;
        const char* final;  // the log's last line
    } casos[] = {
        {"a refused level", rechazo, 0, "Nivel rechazado"},
        {"a complete run", admite, 1, " almacenes fueron procesados."},
        {"large units with every decimal", grandes, 1, " almacenes fueron procesados."},
    };
    // Each case's SQL is applied to both copies and adds to the earlier cases: the second drops
    // the trigger and the third scales the units. Each run, embedded and then remote, logs to a
    // folder of its own.
    int corrida = 0;
    for (const auto& c : casos) {
        env.Exec(c.sql);
        tools::RunScript(*db::firebird::Attachment::Attach(sysdba), c.sql);
        env.UseLogFolder("local" + std::to_string(++corrida));
        EXPECT_EQ(env.Run({local, env.LogFolder()}).ExitCode, c.salida) << c.caso << env.Log();
        const std::string levels = env.Levels(), log = env.Log();
        EXPECT_NE(log.find(c.final), std::string::npos) << c.caso << log;
        // The levels stay as they were exactly when the run exits with 0.
        EXPECT_EQ(levels == inicial, c.salida == 0) << c.caso;
        env.UseLogFolder("lenta" + std::to_string(corrida));
        EXPECT_EQ(env.Run({remota, env.LogFolder()}).ExitCode, c.salida) << c.caso << env.Log();
        // The remote run must store the same levels and write the same log, time lines included,
        // as the embedded run. The log must hold more than 100 lines.
        EXPECT_EQ(QueryLevels(sysdba), levels) << c.caso;
        EXPECT_EQ(env.Log(), log) << c.caso;
        EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 100) << c.caso;
    }
}

}  // namespace
}  // namespace orbisal::test
