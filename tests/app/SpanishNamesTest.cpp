// Runs of the real program with the names Spanish-speaking companies use: accents in the
// company, the folders, the configuration file's name and the password, under UTF-8 locales.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "app/RunEnvironment.h"
#include "config/EncryptKav.h"
#include "db/TestDatabase.h"
#include "platform/Text1252.h"
#include "tools/gendb/CompanyDb.h"

namespace orbisal::test {
namespace {

using platform::Cp1252;

// The name is kept in UTF-8 for file names; EMPRESA and the other text the program reads gets
// Cp1252(kCompany) instead.
const char* const kCompany = "Compañía Ñandú";  // file-system names are UTF-8

// The window of Config()'s defaults, 1 to 10 January 2024, as each locale writes dates.
struct Locale {
    const char* name;
    const char* start;
    const char* end;
};
// Both rows give the same ten-day window: es_MX writes day/month/year and C writes month/day/year.
const Locale kLocales[] = {{"es_MX.UTF-8", "01/01/2024", "10/01/2024"},
                           {"C.UTF-8", "01/01/2024", "01/10/2024"}};

enum class Encoding { Cp1252, Utf8 };

// The configuration as "configuración.txt", in cp1252 as the suite writes it or in UTF-8 as a
// Linux editor does.
std::string SpanishConfig(RunEnvironment& env, const Locale& locale, Encoding encoding,
                          std::map<std::string, std::optional<std::string>> keys) {
    // keys is taken by value, so these overrides never reach the caller's map.
    keys["EMPRESA"] = Cp1252(kCompany);
    keys["FECHA_INI_PER"] = locale.start;
    keys["FECHA_FIN_PER"] = locale.end;
    // Config writes the cp1252 bytes as given and its file is left in place; the text is copied
    // into configuración.txt, converted to UTF-8 for Encoding::Utf8, and later calls overwrite
    // that copy.
    const std::string written = env.Config(keys);
    const std::string path = env.Folder() + "/configuración.txt";
    const std::string text = ReadFile(written);
    WriteFile(path, encoding == Encoding::Utf8 ? platform::Cp1252ToUtf8(text) : text);
    return path;
}

// This looks for a byte from 0xC2 to 0xF4 followed by one from 0x80 to 0xBF. UTF-8 ñ (C3 B1)
// matches, while cp1252 ñ (F1) followed by an ASCII letter does not. The loop stops one byte early
// because a lead byte needs a follower.
bool HasUtf8Sequence(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(text[i + 1]);
        if (a >= 0xC2 && a <= 0xF4 && (b & 0xC0) == 0x80) return true;
    }
    return false;
}

// Leaves a socket file at `path` (closed; the file stays).
void BindSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero, which the zero-initialized address
    // supplies.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    // bind creates the socket file, and closing the descriptor leaves that file in place until it
    // is removed.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

TEST(SpanishNames, AnEmbeddedRunStoresTheLevelsOfTheAsciiRun) {
    // Two locales times two encodings give four runs, each in a fresh environment with accents in
    // the data folder, the company and the log folder.
    for (const Locale& locale : kLocales) {
        for (const Encoding encoding : {Encoding::Cp1252, Encoding::Utf8}) {
            const std::string name =
                std::string(locale.name) + (encoding == Encoding::Utf8 ? " utf-8" : " cp1252");
            RunEnvironment env(nullptr, "datos año", kCompany);
            FillSmallCompany(env);
            env.SetLocale(locale.name);
            env.UseLogFolder("bitácora");
            const std::string config = SpanishConfig(env, locale, encoding, {});
            const auto r = env.Run({config, env.LogFolder()});
            EXPECT_EQ(r.ExitCode, 1) << name << "\n" << env.Log() << r.Out << r.Err;
            EXPECT_EQ(env.Log(), SmallCompanyLog()) << name;
            EXPECT_EQ(env.Levels(), kSmallLevels) << name;
        }
    }
}

TEST(SpanishNames, TheVersionMessageKeepsTheCompanysName) {
    RunEnvironment env(nullptr, "data", "Peñasco");
    // 1100 differs from the 1154 that the small company's script stores, so the run stops with
    // exit 0 and its message.
    env.Exec("INSERT INTO VERSIONES_DB (VERSION_DB) VALUES (1100)");
    const auto r = env.Run({env.Config({{"EMPRESA", Cp1252("Peñasco")}}), env.LogFolder()});
    EXPECT_EQ(r.ExitCode, 0);
    // \xF1 and \xF3 are ñ and ó in cp1252. The literal is split after \xF1 and before "dulo"
    // because a following a or d would be read as more hex digits of the escape. A lone \r
    // separates the two sentences.
    EXPECT_EQ(env.Log(),
              "La base de datos Pe\xF1"
              "asco no es compatible con la versi\xF3n de "
              "este programa.\rConvierta la base de datos por medio del m\xF3"
              "dulo "
              "\"Administraci\xF3n del sistema\".\r\n");
}

TEST(SpanishNames, AnErrorTextOfTheSystemReachesTheLogInCp1252) {
    RunEnvironment env(nullptr, "datos año", kCompany);
    env.SetLocale("es_MX.UTF-8");
    // The company's file is a socket: opening it fails with ENXIO, whose Spanish text has an
    // accent.
    const std::string file = env.DataFolder() + kCompany + ".fdb";
    // The constructor made a real database at this path, and it is removed so the socket can take
    // the name.
    std::filesystem::remove(file);
    BindSocket(file);
    const auto r =
        env.Run({SpanishConfig(env, kLocales[0], Encoding::Cp1252, {}), env.LogFolder()});
    EXPECT_EQ(r.ExitCode, 0);
    const std::string log = env.Log();
    // The system's Spanish error text must arrive converted to cp1252, together with the company
    // name, and no UTF-8 byte pair may appear anywhere in the log.
    EXPECT_NE(log.find(Cp1252("No existe el dispositivo o la dirección")), std::string::npos)
        << log;
    EXPECT_NE(log.find(Cp1252(kCompany)), std::string::npos) << log;
    EXPECT_FALSE(HasUtf8Sequence(log)) << log;
}

TEST(SpanishNames, ANameThatCp1252CannotHoldIsReportedAndNothingIsStored) {
    const struct {
        const char* name;
        const char* dataFolder;  // in the settings file
        const char* logFolder;
        const char* configName;
        const char* message;  // in the log, or on standard output without a log
    } cases[] = {
        {"data folder", "数据", nullptr, nullptr,
         "tiene caracteres que la página de códigos 1252 no puede representar: "},
        {"configuration file", nullptr, nullptr, "配置.txt",
         "No fue posible leer el archivo de configuración.\r\nLa ruta del archivo tiene "
         "caracteres que la página de códigos 1252 no puede representar: "},
        {"log folder", nullptr, "日志", nullptr,
         "La ruta para el archivo log tiene caracteres que la página de códigos 1252 no puede "
         "representar: "},
    };
    // Each case puts exactly one name outside cp1252, and the other names stay at the
    // environment's ASCII defaults.
    for (const auto& c : cases) {
        RunEnvironment env;
        FillSmallCompany(env);
        std::string config = env.Config();
        if (c.dataFolder) {
            // The database is copied into the CJK-named folder and reached through a second
            // connection, Otra, which the configuration selects.
            std::filesystem::create_directories(env.Folder() + "/" + c.dataFolder);
            std::filesystem::copy_file(env.Database(),
                                       env.Folder() + "/" + c.dataFolder + "/EMPRESA.fdb");
            env.AddConnection("Otra", "", 1, env.Folder() + "/" + c.dataFolder + "/");
            config = env.Config({{"CONEXION", "Otra"}});
        }
        if (c.configName) {
            const std::string renamed = env.Folder() + "/" + c.configName;
            std::filesystem::rename(config, renamed);
            config = renamed;
        }
        const std::string logFolder =
            c.logFolder ? env.Folder() + "/" + c.logFolder : env.LogFolder();
        // The log folder is created even under the CJK name, so only the name itself can make the
        // run fail.
        std::filesystem::create_directories(logFolder);
        const auto r = env.Run({config, logFolder});
        EXPECT_EQ(r.ExitCode, 0) << c.name;
        // When the log folder's name is the one that cannot be held, no log can be written, so the
        // message is looked for on standard output.
        const std::string shown = c.logFolder ? r.Out : env.Log();
        EXPECT_NE(shown.find(Cp1252(c.message)), std::string::npos) << c.name << ": " << shown;
        // An empty Levels() means no row was stored.
        EXPECT_EQ(env.Levels(), "") << c.name;
    }
}

// Through the Firebird server on 127.0.0.1: a company with accents in a folder with accents,
// as a user (the suite's role applies) whose password was set as UTF-8.
TEST(SpanishNames, AServerRunStoresTheLevelsOfTheAsciiRun) {
    const ServerInfo* server = TestServer();
    if (server == nullptr) GTEST_SKIP() << "no test server (scripts/fbserver start)";
    ASSERT_FALSE(server->SpanishPassword.empty()) << "scripts/fbserver sets ORBISAL_ES";
    // A folder per process id keeps suites that run at the same time apart on the same server.
    const std::string folder = server->Folder + "/e2e-" + std::to_string(getpid()) + "-spanish/";
    const std::string data = folder + "datos año/";
    std::filesystem::create_directories(data);
    // perms::all (0777) lets the server process, running under its own user, create the database
    // in folders the suite made.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    std::filesystem::permissions(data, std::filesystem::perms::all);
    // The URL reaches the server in cp1252, both the path and the company name.
    const std::string url =
        "inet://" + server->Host + "/" + Cp1252(data) + Cp1252(kCompany) + ".fdb";
    const auto sysdba = tools::DatabaseOptions(url, "SYSDBA", server->Password);
    tools::CreateCompanyDatabase(sysdba, true);
    // The runs below log in as ORBISAL_ES, so the role is granted before any of them.
    tools::GrantRole(sysdba, "ORBISAL_ES");
    {
        auto a = db::firebird::Attachment::Attach(sysdba);
        tools::RunScript(*a, SmallCompanyScript());
        a->Detach();
    }
    // The password is converted to cp1252 before encryption, like the configuration's other text.
    const std::string password =
        config::EncryptTexto(Cp1252(server->SpanishPassword), config::kClave1, config::kClave2);
    const std::string host = server->ConnectionName();
    for (const Locale& locale : kLocales) {
        for (const Encoding encoding : {Encoding::Cp1252, Encoding::Utf8}) {
            const std::string name =
                std::string(locale.name) + (encoding == Encoding::Utf8 ? " utf-8" : " cp1252");
            RunEnvironment env;
            // Type 0 with a host name replaces the embedded Local connection, and the data folder
            // here is a path on the server.
            env.AddConnection("Red", host, 0, data);
            env.SetLocale(locale.name);
            env.UseLogFolder("bitácora");
            const std::string config = SpanishConfig(
                env, locale, encoding,
                {{"CONEXION", "Red"}, {"USER_NAME", "ORBISAL_ES"}, {"PASSWORD", password}});
            const auto r = env.Run({config, env.LogFolder()});
            EXPECT_EQ(r.ExitCode, 1) << name << "\n" << env.Log();
            EXPECT_EQ(env.Log(), SmallCompanyLog()) << name;
            // Levels are read through SYSDBA over the server, because the environment's own
            // database is not the one this run used.
            EXPECT_EQ(QueryLevels(sysdba), kSmallLevels) << name;
            auto a = db::firebird::Attachment::Attach(sysdba);
            // Each pass clears the levels, so the next comparison sees only the rows from that
            // pass's run.
            tools::RunScript(*a, "DELETE FROM NIVELES_ARTICULOS");
            a->Detach();
        }
    }
    // The database is dropped through the server before its folder is removed.
    db::firebird::Attachment::Attach(sysdba)->DropDatabase();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orbisal::test
