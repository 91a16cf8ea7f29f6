/*
 * Tests the program's helpers directly and then the built `orbisal` binary (plus the other
 * programs' --help and --version) run as a child process. The helpers cover the log's file name,
 * the choice of warehouses by group mode, the message listing ignored warehouses and the copy of
 * period settings into capture parameters. The `Program` fixture gives each test two fresh
 * temporary folders: `dir` for configuration files and `logs` for the log folder passed on the
 * command line. Each child runs with LC_ALL=C.UTF-8, so its output does not depend on the
 * machine's locale.
 */
#include "app/Orbisal.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "config/EncryptKav.h"
#include "platform/Text1252.h"

namespace orbisal::app {
namespace {

using platform::Cp1252;
using platform::TStringList;

TEST(RutaLog, NamesTheFileAfterTheLocalMinute) {
    // Seconds are dropped from the name: 09:05:59 gives the minute 0905.
    const auto at = platform::EncodeDateTime(2024, 1, 31, 9, 5, 59);
    EXPECT_EQ(RutaLog("/var/log/orbisal", at), "/var/log/orbisal/calculo_20240131_0905.log");
    EXPECT_EQ(RutaLog("/var/log/orbisal/", at), "/var/log/orbisal/calculo_20240131_0905.log");
    // Only a trailing '/' is recognised; a trailing backslash is kept and a '/' is still added. An
    // empty folder gives an empty path, not a name in the current folder.
    EXPECT_EQ(RutaLog("logs\\", at), "logs\\/calculo_20240131_0905.log");
    EXPECT_EQ(RutaLog("", at), "");
}

TEST(ElegirAlmacenes, ChoosesByGroupMode) {
    // The Cp1252 names check that matching ignores case beyond ASCII: "SUR PEÑA" picks "Sur Peña".
    const TStringList nombres{"Central", "Norte", Cp1252("Sur Peña")};
    const struct {
        const char* grupo;
        TStringList seleccionados;
        std::vector<std::string> almacenes;
        std::string ignorados;
        std::string error;
    } cases[] = {
        {"S", {"norte", "Central", "norte"}, {"norte", "Central", "norte"}, "", ""},
        {"S", {Cp1252("SUR PEÑA"), "Este"}, {Cp1252("SUR PEÑA")}, "  Este", ""},
        {"S", {"A", "B"}, {}, "  A\r\n  B", ""},
        {"T", {}, {"Central", "Norte", Cp1252("Sur Peña")}, "", ""},
        {"X", {"NORTE", "Inexistente"}, {"Central", Cp1252("Sur Peña")}, "", ""},
        {"X",
         {"central", "norte", Cp1252("sur peña")},
         {},
         "",
         "No es posible iniciar el proceso.\r\nSe seleccionaron todas los almacenes en la lista."},
        {"Q", {"Central"}, {}, "", ""},
    };
    for (const auto& c : cases) {
        const auto e = ElegirAlmacenes(c.grupo, c.seleccionados, nombres);
        EXPECT_EQ(e.Almacenes.Items(), c.almacenes) << c.grupo;
        EXPECT_EQ(e.Ignorados, c.ignorados) << c.grupo;
        EXPECT_EQ(e.Error.value_or(""), c.error) << c.grupo;
        // `Seleccion` is true exactly when at least one warehouse was chosen.
        EXPECT_EQ(e.Seleccion, !c.almacenes.empty()) << c.grupo;
    }
}

// With no warehouses registered, modes T and X stop with an error. Mode S does not; it reports
// every selected name as ignored.
TEST(ElegirAlmacenes, WithoutWarehousesModesTAndXEnd) {
    const std::string sin = Cp1252(
        "No fue posible iniciar el proceso.\r\nAún no se registran almacenes en el sistema.");
    EXPECT_EQ(ElegirAlmacenes("T", {}, {}).Error, sin);
    EXPECT_EQ(ElegirAlmacenes("X", {"A"}, {}).Error, sin);
    const auto s = ElegirAlmacenes("S", {"A"}, {});
    EXPECT_FALSE(s.Error);
    EXPECT_EQ(s.Ignorados, "  A");
}

TEST(MensajeIgnorados, ListsTheNamesBetweenFixedTexts) {
    // The names follow the fixed text, and the message always ends in CRLF.
    EXPECT_EQ(MensajeIgnorados("  A\r\n  B"),
              Cp1252("El proceso ignoró los siguientes almacenes debido a que ya no existen en\r\n"
                     "en el sistema.\r\n  A\r\n  B\r\n"));
}

TEST(LlenarParametros, CopiesThePeriodSettingsInOrder) {
    config::TkavArchivoConfigCalcNivInv c;
    c.TipoPeriodo = "M";
    c.Periodos = 12;
    c.DiasSemana = {"1", "2"};
    // True is written as -1 and false as 0.
    c.EliminarAtipicos = true;
    c.PeriodosAltaVta = 2;
    c.PeriodosBajaVta = -1;
    c.FechaIniPer = "01/01/2024";
    c.FechaFinPer = "31/12/2024";
    config::TkavParametrosCaptura p;
    // Success gives no message. The keys come out in a fixed order under their own names
    // (PeriodosAltaVta becomes PERIODOS_ALTOS), and the weekdays are not written at all.
    ASSERT_FALSE(LlenarParametros(c, p));
    EXPECT_EQ(p.GetTexto(),
              "TIPO_PERIODO=M\r\nPERIODOS=12\r\nELIMINAR_ATIPICOS=-1\r\nPERIODOS_ALTOS=2\r\n"
              "PERIODOS_BAJOS=-1\r\nFECHA_INI_PER=01/01/2024\r\nFECHA_FIN_PER=31/12/2024\r\n");
    c.EliminarAtipicos = false;
    config::TkavParametrosCaptura q;
    LlenarParametros(c, q);
    EXPECT_EQ(q.GetParam("ELIMINAR_ATIPICOS"), "0");
    // With no weekdays the call returns the error text instead, even on a `q` that is already
    // filled.
    c.DiasSemana.Clear();
    EXPECT_EQ(LlenarParametros(c, q),
              "No fue posible iniciar el proceso.\r\nNo se seleccionaron dias laborales .");
}

// The program as a user runs it, up to the configuration reading.
class Program : public ::testing::Test {
protected:
    test::ProcessResult Run(const std::vector<std::string>& args) {
        return test::RunProcess(test::BinPath("orbisal"), args, "", {{"LC_ALL", "C.UTF-8"}});
    }
    std::string OnlyLog() { return OnlyLog(logs); }
    // Exactly one file is expected. When there is none, an empty text is returned so the test goes
    // on to its other checks.
    static std::string OnlyLog(const test::TempDir& folder) {
        const auto names = test::ListDir(folder.Path());
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? std::string() : test::ReadFile(folder / names[0]);
    }
    // Writes a complete configuration with the password encrypted under the program's two keys,
    // and returns the file's path. Only the version changes between calls.
    std::string Config(const std::string& version) {
        const std::string password =
            config::EncryptTexto("secreto", config::kClave1, config::kClave2);
        test::WriteFile(dir / "c.txt", "VERSION_ARCHIVO=" + version +
                                           "\r\nCONEXION=Local\r\nEMPRESA=ACME\r\nUSER_NAME=U\r\n"
                                           "GRUPO_ALMACENES=T\r\nTIPO_PERIODO=S\r\nPERIODOS=4\r\n"
                                           "DIAS_SEMANA=1\r\nELIMINAR_ATIPICOS=0\r\n"
                                           "PERIODOS_ALTA_VTA=0\r\nPERIODOS_BAJA_VTA=0\r\n"
                                           "PASSWORD=" +
                                           password + "\r\n");
        return dir / "c.txt";
    }
    test::TempDir dir, logs;
};

// Zero or three arguments print the usage on standard output and still exit with code 0.
TEST_F(Program, PrintsTheUsageForAWrongArgumentCount) {
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b", "c"}}) {
        const auto r = Run(args);
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Out,
                  "Parametros incorrectos.\n\n"
                  "uso: orbisal.exe <archivo de configuracion> [<ruta para archivo log>]\n");
    }
}

// Every program answers --help and --version as GNU programs do, wherever the option stands,
// and does nothing else: no log, no run.
TEST_F(Program, EveryProgramAnswersHelpAndVersion) {
    const struct {
        const char* programa;
        const char* uso;
    } programas[] = {{"orbisal", "uso: orbisal "},
                     {"orbisal-informe", "uso: orbisal-informe "},
                     {"orbisal-cifrar", "uso: orbisal-cifrar "},
                     {"orbisal-gendb", "usage: orbisal-gendb "},
                     {"orbisal-run", "uso: orbisal-run "}};
    for (const auto& p : programas) {
        // Only `orbisal` follows its name directly with a space; the other programs add "
        // (orbisal) ".
        const std::string version =
            std::string(p.programa) + (p.programa == std::string("orbisal") ? " " : " (orbisal) ");
        // The second argument list puts --version after a real configuration path, showing that
        // the option wins wherever it stands.
        for (const auto& args : {std::vector<std::string>{"--version"},
                                 std::vector<std::string>{Config("1.0"), "--version"}}) {
            const auto r =
                test::RunProcess(test::BinPath(p.programa), args, "", {{"LC_ALL", "C.UTF-8"}});
            EXPECT_EQ(r.ExitCode, 0) << p.programa;
            // Position 0 means the output starts with the expected text. The next check finds the
            // only newline at the very end, so the output is a single line.
            EXPECT_EQ(r.Out.rfind(version, 0), 0u) << p.programa << r.Out;
            EXPECT_EQ(r.Out.find('\n'), r.Out.size() - 1) << p.programa << r.Out;
        }
        const auto r =
            test::RunProcess(test::BinPath(p.programa), {"--help"}, "", {{"LC_ALL", "C.UTF-8"}});
        EXPECT_EQ(r.ExitCode, 0) << p.programa;
        EXPECT_EQ(r.Out.rfind(p.uso, 0), 0u) << p.programa << r.Out;
        EXPECT_NE(r.Out.find("--version"), std::string::npos) << p.programa;
    }
    // No program wrote a log while answering these options.
    EXPECT_EQ(test::ListDir(logs.Path()).size(), 0u);
}

// The log folder does not exist, so the error goes to standard output. It names the path tried,
// including the start of the log file name.
TEST_F(Program, ReportsALogThatCannotBeCreatedOnStandardOutput) {
    const auto r = Run({dir / "c.txt", dir / "no/existe"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out.rfind("Error al tratar de crear: " + dir.Path() + "/no/existe/calculo_", 0), 0u)
        << r.Out;
}

// A missing configuration file is reported in the log (Cp1252, CRLF), and standard output stays
// empty.
TEST_F(Program, LogsTheConfigurationMessages) {
    const std::string missing = Cp1252(
        "No fue posible leer el archivo de configuración.\r\n"
        "Verifique que el archivo exista en el directorio especificado.\r\n");
    auto r = Run({dir / "nada.txt", logs.Path() + "/"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(OnlyLog(), missing);
    EXPECT_EQ(r.Out, "");

    test::TempDir other;  // a folder of its own: the two runs may start in different minutes
    // Version "1.00" is rejected, while "1.0" is accepted elsewhere in these tests.
    r = Run({Config("1.00"), other.Path()});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(OnlyLog(other),
              Cp1252("No fue posible leer el archivo de configuración.\r\n"
                     "La versión del archivo de configuración no es compatible con la "
                     "versión actual del programa.\r\n"));
}

TEST_F(Program, WithoutALogFolderTheLogGoesToStandardOutput) {
    test::WriteFile(dir / "bad.txt",
                    "VERSION_ARCHIVO=1.0\r\nCONEXION=L\r\nEMPRESA=E\r\n"
                    "USER_NAME=U\r\nGRUPO_ALMACENES=T\r\nPERIODOS=muchos\r\n");
    // With no log argument, or an empty one, the log text goes to standard output, here the
    // integer conversion error for PERIODOS.
    for (const auto& args : {std::vector<std::string>{dir / "bad.txt"},
                             std::vector<std::string>{dir / "bad.txt", ""}}) {
        const auto r = Run(args);
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Out, "'muchos' is not a valid integer value\r\n");
    }
}

TEST_F(Program, NeverLogsThePassword) {
    const std::string path = Config("1.0");
    const std::string before = test::ReadFile(path);
    const auto r = Run({path, logs.Path()});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(OnlyLog().find("secreto"), std::string::npos);
    EXPECT_EQ(r.Out.find("secreto"), std::string::npos);
    // The run leaves the configuration file byte for byte as it was.
    EXPECT_EQ(test::ReadFile(path), before);
}

}  // namespace
}  // namespace orbisal::app
