// Run environments.
#include "app/RunEnvironment.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "config/EncryptKav.h"
#include "db/TestDatabase.h"
#include "platform/Text1252.h"
#include "tools/gendb/CompanyDb.h"

namespace orbisal::test {

using db::firebird::Attachment;
using db::firebird::Statement;
using db::firebird::Transaction;

RunEnvironment::RunEnvironment(const tools::GenOptions* generated, const std::string& dataFolder,
                               const std::string& company)
    : dataFolder_(dataFolder), database_(dir_ / (dataFolder + "/" + company + ".fdb")) {
    // The data, logs and share/Quorvane folders must exist before the database file and
    // ProgramData.xml are written into them.
    std::filesystem::create_directories(dir_ / dataFolder);
    std::filesystem::create_directories(dir_ / "logs");
    std::filesystem::create_directories(dir_ / "share/Quorvane");
    // The second argument is true only when no generator options are given; otherwise the
    // generator fills the same file next.
    tools::CreateCompanyDatabase(Options(), generated == nullptr);
    if (generated) tools::FillCompanyDatabase(Options(), *generated);
    // Type 1 with no server name points Local at the data folder, trailing slash included; the
    // server test in SpanishNamesTest passes 0 with a host instead.
    AddConnection("Local", "", 1, DataFolder());
}

// The name is relative to the temporary folder, and it is created before being stored so a run can
// log there at once.
void RunEnvironment::UseLogFolder(const std::string& name) {
    std::filesystem::create_directories(dir_ / name);
    logFolder_ = name;
}

// RECREATE drops any earlier copy, so only the last save is kept; SELECT * relies on
// NIVELES_GUARDADOS listing the same five columns in the same order as NIVELES_ARTICULOS.
void RunEnvironment::SaveLevels() const {
    Exec(
        "RECREATE TABLE NIVELES_GUARDADOS (ARTICULO_ID INTEGER, ALMACEN_ID INTEGER, "
        "INVENTARIO_MAXIMO NUMERIC(18,5), INVENTARIO_MINIMO NUMERIC(18,5), "
        "PUNTO_REORDEN NUMERIC(18,5));"
        "INSERT INTO NIVELES_GUARDADOS SELECT * FROM NIVELES_ARTICULOS;");
}

// This needs a SaveLevels first or the table is missing; deleting before inserting leaves exactly
// the saved rows, with no duplicates of rows that were already there.
void RunEnvironment::RestoreLevels() const {
    Exec(
        "DELETE FROM NIVELES_ARTICULOS;"
        "INSERT INTO NIVELES_ARTICULOS SELECT * FROM NIVELES_GUARDADOS;");
}

std::map<std::string, std::string> RunEnvironment::ChildEnvironment() const {
    // FIREBIRD_LOCK is passed on from the suite's own environment when set, so the program uses
    // the same engine lock folder as the tests; otherwise it gets /tmp/firebird.
    const char* lock = std::getenv("FIREBIRD_LOCK");
    std::map<std::string, std::string> environment = {
        {"XDG_DATA_DIRS", dir_ / "share"},
        {"LC_ALL", locale_},
        {"FIREBIRD_LOCK", lock ? lock : "/tmp/firebird"}};
    // With no locale, LANG and each LC_ category are set to empty rather than left out.
    if (locale_.empty())
        for (const char* name : {"LANG", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE",
                                 "LC_MONETARY", "LC_MESSAGES"})
            environment[name] = "";
    // Variables from SetVariable are applied last, so they replace any entry above, the locale
    // entries included.
    for (const auto& [name, value] : variables_) environment[name] = value;
    return environment;
}

db::firebird::AttachmentOptions RunEnvironment::Options() const {
    return tools::DatabaseOptions(platform::Utf8ToCp1252(database_));  // the client takes cp1252
}

void RunEnvironment::Exec(const std::string& sql) const {
    // Each call opens its own attachment and detaches at the end, so no connection from the suite
    // stays open while the program runs.
    auto a = Attachment::Attach(Options());
    tools::RunScript(*a, sql);
    a->Detach();
}

std::string RunEnvironment::Scalar(const std::string& sql) const {
    return QueryScalar(Options(), sql);
}

std::string RunEnvironment::Levels() const {
    return QueryLevels(Options());
}

void RunEnvironment::AddConnection(const std::string& element, const std::string& server, int type,
                                   const std::string& folder) {
    // connections_ keeps every element added so far, and the whole settings file is rewritten from
    // it, so a second call keeps the first connection; Protocolo is always 1. For example
    // AddConnection("Red", "host", 0, "/x/") appends
    // <Red><Nombre_del_servidor>host</Nombre_del_servidor>…<Tipo_de_acceso>0</Tipo_de_acceso></Red>.
    connections_ += "<" + element + "><Nombre_del_servidor>" + server +
                    "</Nombre_del_servidor><Protocolo>1</Protocolo><Directorio_de_datos>" + folder +
                    "</Directorio_de_datos><Tipo_de_acceso>" + std::to_string(type) +
                    "</Tipo_de_acceso></" + element + ">";
    WriteFile(dir_ / "share/Quorvane/ProgramData.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProgramData><LocalMachine><Software>"
              "<Quorvane><Conexiones>" +
                  connections_ +
                  "</Conexiones></Quorvane></Software></LocalMachine></ProgramData>\n");
}

std::string RunEnvironment::Config(const std::map<std::string, std::optional<std::string>>& keys) {
    // The password is masterkey encrypted with the program's two keys, in the form a user's
    // configuration would hold it.
    const std::string password =
        config::EncryptTexto("masterkey", config::kClave1, config::kClave2);
    // A vector keeps the defaults in file order; the std::map of overrides would sort them.
    std::vector<std::pair<std::string, std::optional<std::string>>> all = {
        {"VERSION_ARCHIVO", "1.0"},
        {"CONEXION", "Local"},
        {"EMPRESA", "EMPRESA"},
        {"USER_NAME", "SYSDBA"},
        {"PASSWORD", password},
        {"GRUPO_ALMACENES", "T"},
        {"TIPO_PERIODO", "P"},
        {"PERIODOS", "1"},
        {"DIAS_SEMANA", "1,2,3,4,5,6,7"},
        {"ELIMINAR_ATIPICOS", "0"},
        {"PERIODOS_ALTA_VTA", "0"},
        {"PERIODOS_BAJA_VTA", "0"},
        {"FECHA_INI_PER", "01/01/2024"},
        {"FECHA_FIN_PER", "01/10/2024"},  // month/day/year
    };
    // An override replaces its default in place, and a key not among the defaults goes at the end
    // in the map's sorted order. For example {PERIODOS: 3, ZZ: x} puts PERIODOS=3 on the eighth
    // line and ZZ=x last.
    for (const auto& [key, value] : keys) {
        bool found = false;
        for (auto& [k, v] : all)
            if (k == key) v = value, found = true;
        if (!found) all.emplace_back(key, value);
    }
    std::string text;
    for (const auto& [k, v] : all)
        if (v) text += k + "=" + *v + "\r\n";
    // Each call writes a new file (config1.txt, config2.txt and so on), so paths returned earlier
    // stay valid.
    const std::string path = dir_ / ("config" + std::to_string(++configs_) + ".txt");
    WriteFile(path, text);
    return path;
}

ProcessResult RunEnvironment::Run(const std::vector<std::string>& args) const {
    return RunProcess(BinPath("orbisal"), args, "", ChildEnvironment());
}

bool RunEnvironment::RunKilledAfter(const std::string& config, int ms) const {
    // A run killed inside the embedded engine may leave the lock files of its folder in a state
    // that stalls every other process using them: the killed run gets a folder of its own.
    auto environment = ChildEnvironment();
    // Every killed run of this environment shares this one folder, which is kept apart from the
    // lock folder of the other runs.
    environment["FIREBIRD_LOCK"] = dir_ / "fblock-killed";
    std::filesystem::create_directories(environment["FIREBIRD_LOCK"]);
    const int pid = StartProcess(BinPath("orbisal"), {config, LogFolder()}, environment);
    // If the run ends within ms, kill reaches an exited but unreaped child, which does no harm,
    // and WaitProcess then returns the run's own exit code rather than 137 (128 + 9).
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    kill(pid, SIGKILL);
    return WaitProcess(pid) == 128 + SIGKILL;
}

bool RunEnvironment::RunKilledAt(const std::string& config, std::string_view text,
                                 std::size_t times) const {
    // As RunKilledAfter: the killed run gets a lock folder of its own.
    auto environment = ChildEnvironment();
    environment["FIREBIRD_LOCK"] = dir_ / "fblock-killed";
    std::filesystem::create_directories(environment["FIREBIRD_LOCK"]);
    // Only the configuration is passed, with no log folder, so the log comes on standard output
    // where WaitForOutput can read it.
    ReadingProcess run = StartProcessReading(BinPath("orbisal"), {config}, environment);
    // This waits at most two minutes for the text to appear `times` times, and the kill follows
    // either way.
    WaitForOutput(run, text, std::chrono::minutes(2), times);
    kill(run.Pid, SIGKILL);
    return FinishProcess(run) == 128 + SIGKILL;
}

std::string RunEnvironment::Log() const {
    const auto names = ListDir(LogFolder());
    // Zero files or several give a marker such as <2 log files> instead of a log, so a comparison
    // fails and shows the count.
    if (names.size() != 1) return "<" + std::to_string(names.size()) + " log files>";
    // The label is kept and everything after it up to the carriage return is replaced, so " Hora
    // final: 10:15:02\r\n" becomes " Hora final: <T>\r\n".
    static const std::regex time("( Hora (de inicio|final): )[^\r]*");
    return std::regex_replace(ReadFile(LogFolder() + "/" + names[0]), time, "$1<T>");
}

std::map<std::string, std::optional<std::string>> WeeklyConfig() {
    return {{"TIPO_PERIODO", "S"},
            {"PERIODOS", "17"},
            {"FECHA_INI_PER", "09/02/2024"},
            {"FECHA_FIN_PER", "12/29/2024"},
            {"DIAS_SEMANA", "1,2,3,4,5,6"}};
}

// Each row fits the small company's log. Tornillo in Central sold 5 units over ten days, a VPD of
// 0.5, giving 0.5 × 30 = 15, 0.5 × 10 = 5 and 0.5 × (10 + 5) = 7.5 stored as 8. Tuerca sold
// nothing and gets zeros.
const char* const kSmallLevels =
    "1/1:15.00000/5.00000/8.00000 2/1:0.00000/0.00000/0.00000 "
    "1/2:4.00000/1.00000/2.00000 4/2:20.00000/5.00000/8.00000";

void FillSmallCompany(const RunEnvironment& env) {
    // This expects the empty database the constructor makes when no generator options are given.
    env.Exec(SmallCompanyScript());
}

std::string SmallCompanyScript() {
    // The text is converted to cp1252 because names such as Devolución and Peña carry accents;
    // TheVersionMessageKeepsTheCompanysName shows a version of 1100 being refused where this 1154
    // goes through.
    return platform::Cp1252(
        "INSERT INTO VERSIONES_DB (VERSION_DB) VALUES (1154);"
        "INSERT INTO CONCEPTOS_IN VALUES (1, 'Venta', 'V', NULL);"
        "INSERT INTO CONCEPTOS_IN VALUES (2, 'Devolución', 'D', NULL);"
        "INSERT INTO ALMACENES VALUES (1, 'Central');"
        "INSERT INTO ALMACENES VALUES (2, 'Norte');"
        "INSERT INTO ALMACENES VALUES (3, 'Sin perfil');"
        "INSERT INTO PERFIL_DIAS_INV_ALMACENES VALUES (101, 1, FALSE, 30, 10, 5);"
        "INSERT INTO PERFIL_DIAS_INV_ALMACENES VALUES (102, 2, FALSE, 20, 5, 3);"
        "INSERT INTO ARTICULOS VALUES (1, 'Tornillo', 'A');"
        "INSERT INTO ARTICULOS VALUES (2, 'Tuerca', 'A');"
        "INSERT INTO ARTICULOS VALUES (3, 'Baja', 'B');"
        "INSERT INTO ARTICULOS VALUES (4, 'Peña', 'A');"
        "INSERT INTO ARTICULOS_ALMACENES VALUES (1, 1);"
        "INSERT INTO ARTICULOS_ALMACENES VALUES (2, 1);"
        "INSERT INTO ARTICULOS_ALMACENES VALUES (3, 1);"
        "INSERT INTO ARTICULOS_ALMACENES VALUES (1, 2);"
        "INSERT INTO ARTICULOS_ALMACENES VALUES (4, 2);"
        "INSERT INTO ARTICULOS_ALMACENES VALUES (4, 3);"
        "INSERT INTO DOCTOS_IN VALUES (1, 1, 1, 'F1', '2024-01-03', 'S');"
        "INSERT INTO DOCTOS_IN_DET VALUES (1, 1, 1, 1, '2024-01-03', 5, 'N');"
        "INSERT INTO DOCTOS_IN VALUES (2, 1, 2, 'F2', '2024-01-04', 'S');"
        "INSERT INTO DOCTOS_IN_DET VALUES (2, 2, 1, 2, '2024-01-04', 2, 'N');"
        "INSERT INTO DOCTOS_IN_DET VALUES (3, 2, 4, 2, '2024-01-04', 10, 'N');");
}

std::string SmallCompanyLog() {
    // The <T> marks stand where Log() blanks the times. Sin perfil has no profile row, so the
    // article Peña, though linked to it, is not processed there.
    return platform::Cp1252(
        "Almacén: Central\r\n Hora de inicio: <T>\r\n"
        " Articulo: Tornillo\r\n VPD: 0.5\t Perfil de días : 30,10,5\r\n"
        " Articulo: Tuerca\r\n VPD: 0\t Perfil de días : 30,10,5\r\n"
        " Hora final: <T>\r\n 3 artículos fueron procesados.\r\n"
        "Almacén: Norte\r\n Hora de inicio: <T>\r\n"
        " Articulo: Tornillo\r\n VPD: 0.2\t Perfil de días : 20,5,3\r\n"
        " Articulo: Peña\r\n VPD: 1\t Perfil de días : 20,5,3\r\n"
        " Hora final: <T>\r\n 2 artículos fueron procesados.\r\n"
        "Almacén: Sin perfil\r\n Hora de inicio: <T>\r\n"
        " Hora final: <T>\r\n 0 artículos fueron procesados.\r\n"
        " 3 almacenes fueron procesados.\r\n");
}

}  // namespace orbisal::test
