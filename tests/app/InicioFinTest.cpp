// How a run of the real program starts and ends around its calculation: the locale its dates
// are read in, another run of the same company, a log name already taken, a stop before the
// commit (embedded and through the server) and a stop during the commit. Each row checks the
// exit code, the log, the stored levels and that the run left nothing else behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "app/RunEnvironment.h"
#include "config/EncryptKav.h"
#include "db/TestDatabase.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/DateTime.h"
#include "platform/Text1252.h"

namespace orbisal::test {
namespace {

using namespace std::chrono_literals;

// Every file under the folder, by its path inside it.
std::set<std::string> Archivos(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (!e.is_directory()) out.insert(std::filesystem::relative(e.path(), folder).string());
    return out;
}

// The last line of a log, without its line end.
std::string UltimaLinea(std::string log) {
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
    const std::size_t n = log.rfind('\n');
    return n == std::string::npos ? log : log.substr(n + 1);
}

// A small company, embedded or on the test server; each row gets its own.
class Escena {
public:
    explicit Escena(bool servidor) {
        FillSmallCompany(env);
        if (!servidor) {
            base = env.Options();
            config = env.Config();
            return;
        }
        const ServerInfo& server = *TestServer();
        folder = server.Folder + "/inicio-" + std::to_string(getpid()) + "-" +
                 std::to_string(++contador) + "/";
        std::filesystem::create_directories(folder);
        EXPECT_EQ(std::system(("chown -R firebird:firebird " + folder).c_str()), 0);
        RestoreOnServer(env.Database(), folder + "EMPRESA.fdb", server);
        base = tools::DatabaseOptions("inet://" + server.Host + "/" + folder + "EMPRESA.fdb",
                                      "SYSDBA", server.Password);
        tools::GrantRole(base, "ORBISAL");
        env.AddConnection("Red", server.ConnectionName(), 0, folder);
        config = env.Config({{"CONEXION", "Red"},
                             {"USER_NAME", "ORBISAL"},
                             {"PASSWORD", config::EncryptTexto(server.UserPassword, config::kClave1,
                                                               config::kClave2)}});
    }
    ~Escena() {
        if (folder.empty()) return;
        try {
            db::firebird::Attachment::Attach(base)->DropDatabase();
        } catch (const std::exception&) {  // the folder goes anyway
        }
        std::filesystem::remove_all(folder);
    }

    void Exec(const std::string& sql) const {
        auto a = db::firebird::Attachment::Attach(base);
        tools::RunScript(*a, sql);
        a->Detach();
    }
    std::string Levels() const { return QueryLevels(base); }
    std::string Scalar(const std::string& sql) const { return QueryScalar(base, sql); }
    // A run logging to its standard output.
    ReadingProcess Empezar() const {
        return StartProcessReading(BinPath("orbisal"), {config}, env.ChildEnvironment());
    }

    RunEnvironment env;
    db::firebird::AttachmentOptions base;  // the company database, as SYSDBA
    std::string config;
    std::string folder;  // on the server, when there

private:
    static inline int contador = 0;
};

// What a row's run left: its exit code, its log (UTF-8) and the levels right after it.
struct Final {
    int exitCode = -1;
    std::string log;
    std::string niveles;
};

// The run's log file: the only one of the log folder that is not in `otros`.
std::string LogDeLaCorrida(const RunEnvironment& env, const std::set<std::string>& otros = {}) {
    std::string log = "<no log>";
    for (const std::string& nombre : ListDir(env.LogFolder()))
        if (!otros.contains(nombre))
            log = platform::Cp1252ToUtf8(ReadFile(env.LogFolder() + "/" + nombre));
    return log;
}

Final CorrerConLog(Escena& e, const std::set<std::string>& otros = {}) {
    const ProcessResult r = e.env.Run({e.config, e.env.LogFolder()});
    return {r.ExitCode, LogDeLaCorrida(e.env, otros), e.Levels()};
}

Final SinLocaleInstalado(Escena& e) {
    e.env.SetLocale("");
    e.env.SetVariable("LANG", "C.UTF-8");
    e.env.SetVariable("LC_TIME", "xx_YY.UTF-8");
    return CorrerConLog(e);
}

Final SinLocale(Escena& e) {
    e.env.SetLocale("");
    return CorrerConLog(e);
}

// The second starts while the first is held (stopped) in the middle of its calculation.
Final SegundaCorrida(Escena& e) {
    ReadingProcess primera = e.Empezar();
    EXPECT_TRUE(WaitForOutput(primera, " Hora de inicio: ", 2min));
    kill(primera.Pid, SIGSTOP);
    const ProcessResult segunda = e.env.Run({e.config, e.env.LogFolder()});
    kill(primera.Pid, SIGCONT);
    EXPECT_EQ(FinishProcess(primera), 1) << "the first run goes on";
    return {segunda.ExitCode, LogDeLaCorrida(e.env), e.Levels()};
}

// The names of this minute and the next are another run's logs.
Final NombreTomado(Escena& e) {
    std::set<std::string> tomados;
    platform::TDateTime momento = platform::Now();
    for (int minuto = 0; minuto < 2; ++minuto) {
        if (minuto == 1 && (momento.MSecOfDay += 60000) >= 86400000)
            momento.MSecOfDay -= 86400000, momento.Date += std::chrono::days(1);
        const std::string stamp = platform::FormatDateTime("yyyymmdd_hhnn", momento);
        tomados.insert("calculo_" + stamp + ".log");
        WriteFile(e.env.LogFolder() + "/calculo_" + stamp + ".log", "otra corrida\r\n");
    }
    const Final f = CorrerConLog(e, tomados);
    for (const std::string& nombre : tomados)
        EXPECT_EQ(ReadFile(e.env.LogFolder() + "/" + nombre), "otra corrida\r\n") << nombre;
    return f;
}

// A stop while the engine is busy writing the levels: each write waits (up to two minutes,
// a bound for a run that was not stopped) inside the engine, where only a cancel ends it.
// Once stopped, the engine still serves: the next run stores the levels.
Final ParadaAntesDelCommit(Escena& e) {
    e.Exec(
        "SET TERM ^;"
        "CREATE TRIGGER ESPERA FOR NIVELES_ARTICULOS BEFORE INSERT OR UPDATE AS "
        "DECLARE T TIMESTAMP; BEGIN T = CAST('NOW' AS TIMESTAMP); "
        "WHILE (CAST('NOW' AS TIMESTAMP) < DATEADD(40 SECOND TO T)) DO BEGIN END END^"
        "SET TERM ;^");
    ReadingProcess corrida = e.Empezar();
    EXPECT_TRUE(WaitForOutput(corrida, " Hora de inicio: ", 2min));
    const auto parada = std::chrono::steady_clock::now();
    kill(corrida.Pid, SIGTERM);
    const Final f{FinishProcess(corrida), platform::Cp1252ToUtf8(corrida.Seen), e.Levels()};
    EXPECT_LT(std::chrono::steady_clock::now() - parada, 30s) << "the engine's work was cancelled";
    e.Exec("DROP TRIGGER ESPERA");
    ReadingProcess siguiente = e.Empezar();
    EXPECT_EQ(FinishProcess(siguiente), 1) << siguiente.Seen;
    EXPECT_EQ(e.Levels(), kSmallLevels);
    return f;
}

// The process has not ended (it is left to be waited for).
bool Vive(int pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

// A stop once the commit has begun: the commit waits (up to two minutes) for the test's signal,
// given after it has sent the stop, and the run stores and says so.
Final ParadaDuranteElCommit(Escena& e) {
    e.Exec(
        "CREATE TABLE EMPEZADO (N INTEGER); CREATE TABLE SENAL (N INTEGER);"
        "SET TERM ^;"
        "CREATE TRIGGER MARCA FOR NIVELES_ARTICULOS AFTER INSERT OR UPDATE AS "
        "DECLARE X INTEGER; BEGIN X = RDB$SET_CONTEXT('USER_TRANSACTION', 'NIVELES', '1'); END^"
        "CREATE TRIGGER LENTO ON TRANSACTION COMMIT AS DECLARE T TIMESTAMP; BEGIN "
        "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'NIVELES') IS NOT NULL) THEN BEGIN "
        "IN AUTONOMOUS TRANSACTION DO INSERT INTO EMPEZADO VALUES (1); "
        "T = CAST('NOW' AS TIMESTAMP); "
        "WHILE (NOT EXISTS(SELECT 1 FROM SENAL) AND "
        "CAST('NOW' AS TIMESTAMP) < DATEADD(120 SECOND TO T)) DO BEGIN END END END^"
        "SET TERM ;^");
    ReadingProcess corrida = e.Empezar();
    // The row the commit's trigger writes is what says the commit has begun.
    while (e.Scalar("SELECT COUNT(*) FROM EMPEZADO") == "0" && Vive(corrida.Pid))
        std::this_thread::sleep_for(20ms);
    kill(corrida.Pid, SIGTERM);
    e.Exec("INSERT INTO SENAL VALUES (1)");
    return {FinishProcess(corrida), platform::Cp1252ToUtf8(corrida.Seen), e.Levels()};
}

TEST(InicioFin, EachWayARunStartsOrEndsLeavesItsLogItsLevelsAndNothingElse) {
    const bool servidor = TestServer() != nullptr && geteuid() == 0;
    const struct {
        const char* nombre;
        bool enServidor;
        Final (*correr)(Escena&);
        int exitCode;
        const char* ultima;  // part of the log's last line (UTF-8)
        bool guarda;         // the levels are stored
        std::size_t nuevos;  // new files in the log folder
    } filas[] = {
        {"a locale the machine lacks", false, SinLocaleInstalado, 0,
         "El idioma regional xx_YY.UTF-8 que indica LC_TIME no está instalado", false, 1},
        {"no locale named", false, SinLocale, 0, "defina LC_TIME", false, 1},
        {"a second run beside a running one", false, SegundaCorrida, 0,
         "Otro cálculo de niveles está en curso en la base de datos", true, 1},
        {"a log name already taken", false, NombreTomado, 1, " 3 almacenes fueron procesados.",
         true, 3},
        {"a stop before the commit, embedded", false, ParadaAntesDelCommit, 0,
         "El proceso se detuvo al recibir la señal SIGTERM antes de guardar", false, 0},
        {"a stop before the commit, through the server", true, ParadaAntesDelCommit, 0,
         "El proceso se detuvo al recibir la señal SIGTERM antes de guardar", false, 0},
        // Through the server: the test reads the database while the run holds it.
        {"a stop during the commit", true, ParadaDuranteElCommit, 1,
         " 3 almacenes fueron procesados.", true, 0},
    };
    for (const auto& f : filas) {
        if (f.enServidor && !servidor) {
            std::printf("skipped (needs the test server and root): %s\n", f.nombre);
            continue;
        }
        Escena e(f.enServidor);
        const std::set<std::string> antes = Archivos(e.env.Folder());
        const std::string nivelesAntes = e.Levels();
        const Final final = f.correr(e);
        EXPECT_EQ(final.exitCode, f.exitCode) << f.nombre << "\n" << final.log;
        EXPECT_NE(UltimaLinea(final.log).find(f.ultima), std::string::npos) << f.nombre << "\n"
                                                                            << final.log;
        EXPECT_EQ(final.niveles, f.guarda ? kSmallLevels : nivelesAntes) << f.nombre;
        std::set<std::string> nuevos;
        for (const std::string& a : Archivos(e.env.Folder()))
            if (!antes.contains(a)) nuevos.insert(a);
        std::size_t logs = 0;
        for (const std::string& a : nuevos) logs += a.starts_with("logs/") ? 1 : 0;
        EXPECT_EQ(logs, f.nuevos) << f.nombre;
        EXPECT_EQ(nuevos.size(), logs) << f.nombre << ": " << *nuevos.begin();
    }
}

}  // namespace
}  // namespace orbisal::test
