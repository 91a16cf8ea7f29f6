// orbisal-informe against real company databases: its numbers are the levels orbisal stores,
// it stores nothing itself, and its page works in a real browser.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "app/RunEnvironment.h"
#include "platform/Text1252.h"

namespace orbisal::test {
namespace {

using Niveles = std::array<double, 3>;
using Clave = std::pair<std::string, int>;  // warehouse name (UTF-8), article id

std::vector<std::string> Campos(const std::string& linea) {
    std::vector<std::string> campos(1);
    bool comillas = false;
    for (std::size_t i = 0; i < linea.size(); ++i) {
        const char c = linea[i];
        if (c == '"') {
            if (comillas && i + 1 < linea.size() && linea[i + 1] == '"') {
                campos.back() += '"';
                ++i;
            } else {
                comillas = !comillas;
            }
        } else if (c == ',' && !comillas) {
            campos.emplace_back();
        } else if (c != '\r') {
            campos.back() += c;
        }
    }
    return campos;
}

// The new levels of the CSV, by warehouse and article.
std::map<Clave, Niveles> LeerCsv(const std::string& texto) {
    std::map<Clave, Niveles> filas;
    std::istringstream in(texto);
    std::string linea;
    std::getline(in, linea);
    EXPECT_EQ(linea,
              "ALMACEN,ARTICULO_ID,ARTICULO,VPD,MAXIMO_ANTES,MINIMO_ANTES,REORDEN_ANTES,"
              "MAXIMO,MINIMO,REORDEN\r");
    while (std::getline(in, linea)) {
        const auto c = Campos(linea);
        if (c.size() != 10) {
            ADD_FAILURE() << linea;
            continue;
        }
        filas[{c[0], std::stoi(c[1])}] = {std::stod(c[7]), std::stod(c[8]), std::stod(c[9])};
    }
    return filas;
}

// The stored levels of the articles the CSV names.
std::map<Clave, Niveles> Guardados(const RunEnvironment& env) {
    std::map<Clave, Niveles> filas;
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
    for (const auto& caso : casos) {
        RunEnvironment env(&gen);
        auto claves = WeeklyConfig();
        claves["TIPO_PERIODO"] = caso.tipo;
        claves["PERIODOS"] = caso.periodos;
        claves["ELIMINAR_ATIPICOS"] = "-1";
        claves["PERIODOS_ALTA_VTA"] = "1";
        claves["PERIODOS_BAJA_VTA"] = "1";
        const std::string config = env.Config(claves);
        const std::string antes = env.Levels();
        const std::string html = env.Folder() + "/informe.html";
        const auto r =
            RunProcess(BinPath("orbisal-informe"), {config, html}, "", env.ChildEnvironment());
        ASSERT_EQ(r.ExitCode, 0) << caso.tipo << r.Err;
        EXPECT_EQ(env.Levels(), antes) << caso.tipo;  // nothing stored
        const auto informe = LeerCsv(ReadFile(env.Folder() + "/informe.csv"));
        EXPECT_GT(informe.size(), 50u) << caso.tipo;

        ASSERT_EQ(env.Run({config, env.LogFolder()}).ExitCode, 1) << caso.tipo;
        const auto guardados = Guardados(env);
        for (const auto& [clave, niveles] : informe) {
            const auto it = guardados.find(clave);
            ASSERT_NE(it, guardados.end())
                << caso.tipo << " " << clave.first << " " << clave.second;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(it->second[k], niveles[k], 1e-5)
                    << caso.tipo << " " << clave.first << " " << clave.second << " " << k;
        }
        std::size_t calculados = 0;
        for (std::size_t p = 0; (p = env.Log().find(" Articulo: ", p)) != std::string::npos; ++p)
            ++calculados;
        EXPECT_EQ(informe.size(), calculados) << caso.tipo;
    }
}

// The page in Debian's Chromium, headless: it loads without a console error, a filter by name
// leaves only that article's rows, and opening an article draws its chart.
TEST(Informe, ThePageWorksInABrowser) {
    std::string chromium;
    for (const char* c : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (Exists(c)) chromium = c;
    if (chromium.empty()) GTEST_SKIP() << "no chromium";
    RunEnvironment env;
    FillSmallCompany(env);
    const std::string html = env.Folder() + "/informe.html";
    ASSERT_EQ(
        RunProcess(BinPath("orbisal-informe"), {env.Config(), html}, "", env.ChildEnvironment())
            .ExitCode,
        0);
    const std::string page = ReadFile(html);
    EXPECT_EQ(page.find("http://"),
              page.find("http://www.w3.org/2000/svg"));  // only the SVG namespace
    EXPECT_EQ(page.find("https://"), std::string::npos);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);  // the browser may fetch nothing
    auto env2 = env.ChildEnvironment();
    env2["HOME"] = env.Folder();
    const auto r = RunProcess(
        chromium,
        {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--enable-logging=stderr",
         "--v=0", "--user-data-dir=" + env.Folder() + "/chromium", "--virtual-time-budget=3000",
         "--dump-dom", "file://" + html + "#filtro=Tornillo&abrir=Central/1"},
        "", env2);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::string& dom = r.Out;
    std::size_t filas = 0;
    for (std::size_t p = 0; (p = dom.find("class=\"fila", p)) != std::string::npos; ++p) ++filas;
    EXPECT_EQ(filas, 2u) << dom;  // Tornillo in Central and in Norte
    EXPECT_EQ(dom.find("<td class=\"t\">Tuerca</td>"), std::string::npos);
    EXPECT_NE(dom.find("class=\"detalle\""), std::string::npos) << dom;
    EXPECT_NE(dom.find("<svg"), std::string::npos);
    EXPECT_NE(dom.find("<rect"), std::string::npos);
    EXPECT_EQ(r.Err.find("Uncaught"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find(":CONSOLE("), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace orbisal::test
