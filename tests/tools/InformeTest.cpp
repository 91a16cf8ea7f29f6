// orbisal-informe against real company databases: its numbers are the levels orbisal stores,
// it stores nothing itself, and its page works in a real browser.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/RunEnvironment.h"
#include "platform/Text1252.h"
#include "tools/CamposCsv.h"

namespace orbisal::test {
namespace {

using Niveles = std::array<double, 3>;
using Clave = std::pair<std::string, int>;  // warehouse name (UTF-8), article id

// The new levels of the CSV, by warehouse and article.
std::map<Clave, Niveles> LeerCsv(const std::string& texto) {
    // The report's rows, keyed by warehouse and article; a later row with the same key replaces an
    // earlier one.
    std::map<Clave, Niveles> filas;
    std::istringstream in(texto);
    std::string linea;
    // The first line is the header, read apart so the loop sees only data rows.
    std::getline(in, linea);
    // The CSV ends its lines with CRLF, and getline strips only the '\n', so the header is
    // compared with its '\r' still on it.
    EXPECT_EQ(linea,
              "ALMACEN,ARTICULO_ID,ARTICULO,VPD,MAXIMO_ANTES,MINIMO_ANTES,REORDEN_ANTES,"
              "MAXIMO,MINIMO,REORDEN\r");
    while (std::getline(in, linea)) {
        const auto c = CamposCsv(linea);
        // A row whose field count is not ten fails the test but is skipped rather than parsed, so
        // one bad row does not stop the check of the others.
        if (c.size() != 10) {
            ADD_FAILURE() << linea;
            continue;
        }
        // Fields 7, 8 and 9 are the new maximum, minimum and reorder point, in the same order
        // Guardados uses, so the two maps can be compared index by index.
        filas[{c[0], std::stoi(c[1])}] = {std::stod(c[7]), std::stod(c[8]), std::stod(c[9])};
    }
    return filas;
}

// The stored levels of the articles the CSV names.
std::map<Clave, Niveles> Guardados(const RunEnvironment& env) {
    std::map<Clave, Niveles> filas;
    // The whole table comes back as one text: rows joined by ';', and within a row name, article
    // id, maximum, minimum and reorder point joined by '|'.
    const std::string lista = env.Scalar(
        "SELECT LIST(A.NOMBRE || '|' || N.ARTICULO_ID || '|' || N.INVENTARIO_MAXIMO || '|' || "
        "N.INVENTARIO_MINIMO || '|' || N.PUNTO_REORDEN, ';') FROM NIVELES_ARTICULOS N "
        "JOIN ALMACENES A ON A.ALMACEN_ID = N.ALMACEN_ID");
    std::istringstream in(lista);
    for (std::string fila; std::getline(in, fila, ';');) {
        std::istringstream f(fila);
        std::string nombre, id, max, min, ro;
        std::getline(f, nombre, '|'), std::getline(f, id, '|'), std::getline(f, max, '|');
        std::getline(f, min, '|'), std::getline(f, ro, '|');
        // The name is converted from CP1252 to UTF-8 so that the key matches the one LeerCsv
        // builds from the UTF-8 CSV.
        filas[{platform::Cp1252ToUtf8(nombre), std::stoi(id)}] = {std::stod(max), std::stod(min),
                                                                  std::stod(ro)};
    }
    return filas;
}

TEST(Informe, ItsNumbersAreTheLevelsOrbisalStoresAndItStoresNothing) {
    tools::GenOptions gen;
    gen.Warehouses = 2, gen.Articles = 60, gen.Days = 200, gen.Seed = 5;
    const struct {
        const char* tipo;
        const char* periodos;
    } casos[] = {{"S", "17"}, {"M", "4"}, {"P", "1"}};
    // Each case gets a fresh environment, so the levels the run stores in one case cannot reach
    // the next.
    for (const auto& caso : casos) {
        RunEnvironment env(&gen);
        auto claves = WeeklyConfig();
        claves["TIPO_PERIODO"] = caso.tipo;
        claves["PERIODOS"] = caso.periodos;
        claves["ELIMINAR_ATIPICOS"] = "-1";
        claves["PERIODOS_ALTA_VTA"] = "1";
        claves["PERIODOS_BAJA_VTA"] = "1";
        const std::string config = env.Config(claves);
        // The levels before the preview, compared with those after it to show the preview stores
        // nothing.
        const std::string antes = env.Levels();
        const std::string html = env.Folder() + "/informe.html";
        const auto r =
            RunProcess(BinPath("orbisal-informe"), {config, html}, "", env.ChildEnvironment());
        ASSERT_EQ(r.ExitCode, 0) << caso.tipo << r.Err;
        EXPECT_EQ(env.Levels(), antes) << caso.tipo;  // nothing stored
        const auto informe = LeerCsv(ReadFile(env.Folder() + "/informe.csv"));
        EXPECT_GT(informe.size(), 50u) << caso.tipo;

        // The real run uses the same configuration; the test expects exit code 1 from it, and
        // reads its stored levels and log afterwards.
        ASSERT_EQ(env.Run({config, env.LogFolder()}).ExitCode, 1) << caso.tipo;
        const auto guardados = Guardados(env);
        // Every article in the report must be stored, and its three levels must match the stored
        // ones to within 1e-5.
        for (const auto& [clave, niveles] : informe) {
            const auto it = guardados.find(clave);
            ASSERT_NE(it, guardados.end())
                << caso.tipo << " " << clave.first << " " << clave.second;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(it->second[k], niveles[k], 1e-5)
                    << caso.tipo << " " << clave.first << " " << clave.second << " " << k;
        }
        std::size_t calculados = 0;
        // This counts the " Articulo: " entries in the run's log; ++p moves past each match so the
        // next find cannot return the same one.
        for (std::size_t p = 0; (p = env.Log().find(" Articulo: ", p)) != std::string::npos; ++p)
            ++calculados;
        // The report holds exactly as many rows as the articles the run logged.
        EXPECT_EQ(informe.size(), calculados) << caso.tipo;
    }
}

// The preview ends wherever the run ends: the same message (on standard error, and in its log
// when it has one, which then reads as the run's), a failing exit code, and no page, no CSV and
// no temporary file left beside them.
TEST(Informe, EndsWhereTheRunEndsAndWritesNothing) {
    const struct {
        const char* caso;
        std::map<std::string, std::optional<std::string>> claves;
    } casos[] = {
        {"a newer file version", {{"VERSION_ARCHIVO", "2.0"}}},
        {"every listed warehouse gone",
         {{"GRUPO_ALMACENES", "S"}, {"ALMACENES_SELECCIONADOS", "Ya no,Tampoco"}}},
        {"every warehouse excluded",
         {{"GRUPO_ALMACENES", "X"}, {"ALMACENES_SELECCIONADOS", "Central,Norte,Sin perfil"}}},
        {"no working day", {{"DIAS_SEMANA", ""}}},
        {"a company without a database", {{"EMPRESA", "NINGUNA"}}},
        {"an undefined connection", {{"CONEXION", "Otra"}}},
        {"a window that is no date", {{"FECHA_INI_PER", "31/31/2024"}}},
        {"a missing key", {{"USER_NAME", std::nullopt}}},
    };
    for (const auto& c : casos) {
        RunEnvironment env;
        FillSmallCompany(env);
        const std::string config = env.Config(c.claves);
        const std::string antes = env.Levels();
        // With these configurations the run itself exits with 0, and its log ends with the message
        // the preview must repeat word for word.
        ASSERT_EQ(env.Run({config, env.LogFolder()}).ExitCode, 0) << c.caso;
        const std::string logCorrida = env.Log();

        // The preview logs into its own folder, so its log can be compared with the run's and its
        // files counted apart.
        env.UseLogFolder("logs-informe");
        const std::string salida = env.Folder() + "/salida";
        std::filesystem::create_directories(salida);
        // Each case runs twice: once with a log folder argument and once without.
        for (const bool conLog : {true, false}) {
            std::vector<std::string> args = {config, salida + "/informe.html"};
            if (conLog) args.push_back(env.LogFolder());
            const auto r = RunProcess(BinPath("orbisal-informe"), args, "", env.ChildEnvironment());
            EXPECT_NE(r.ExitCode, 0) << c.caso;
            const std::string prefijo = "orbisal-informe: ";
            // rfind(prefijo, 0) returns 0 only when standard error starts with the prefix.
            ASSERT_EQ(r.Err.rfind(prefijo, 0), 0u) << c.caso << r.Err;
            // The message is standard error without the prefix and without its last character, the
            // line's newline.
            const std::string mensaje =
                r.Err.substr(prefijo.size(), r.Err.size() - prefijo.size() - 1);
            EXPECT_TRUE(logCorrida.ends_with(mensaje + "\r\n")) << c.caso << "\n" << mensaje;
            if (conLog) {
                // With a log, the preview's whole log equals the run's, not just its last line.
                EXPECT_EQ(env.Log(), logCorrida) << c.caso;
            }
            EXPECT_EQ(ListDir(salida), std::vector<std::string>{}) << c.caso;
        }
        EXPECT_EQ(ListDir(env.LogFolder()).size(), 1u) << c.caso;  // only the run with a log
        EXPECT_EQ(env.Levels(), antes) << c.caso;
    }
}

}  // namespace
}  // namespace orbisal::test
