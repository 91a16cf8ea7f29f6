// The preview's page at the size of a real catalogue, in Debian's Chromium: a script added to a
// copy of the page scrolls, sorts, filters and opens an article as a planner would, and writes
// what it saw into the document; the figures are checked against the CSV written beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/RunEnvironment.h"
#include "tools/CamposCsv.h"

namespace orbisal::test {
namespace {

// What the planner's script does; its findings go into <pre id="resultado"> as JSON numbers.
const char* const kGuionPrueba = R"(<script>
document.addEventListener('informe-listo', async () => {
  const r = {};
  const $ = id => document.getElementById(id);
  const cuadro = () => new Promise(ok => requestAnimationFrame(() => setTimeout(ok, 0)));
  const filas = () => [...document.querySelectorAll('#articulos tr.fila')];
  const cuenta = () => parseInt($('cuenta').textContent, 10);
  const id = tr => Number(tr.dataset.clave.split('/').pop());
  const poner = (campo, valor, evento) => {
    $(campo).value = valor;
    $(campo).dispatchEvent(new Event(evento));
  };
  const alFinal = async () => {
    $('marco').scrollTop = $('marco').scrollHeight;
    $('marco').dispatchEvent(new Event('scroll'));
    await cuadro(); await cuadro();
  };
  r.total = cuenta();
  r.enDocumento = filas().length;
  await alFinal();
  r.ultimaPos = Number(filas().pop().dataset.pos);
  document.querySelectorAll('#articulos th')[1].click();
  await cuadro();
  r.primerosIds = filas().slice(0, 5).map(id);
  await alFinal();
  r.ultimosIds = filas().slice(-3).map(id);
  poner('filtro', 'tornillo', 'input'); r.porNombre = cuenta(); poner('filtro', '', 'input');
  poner('almacen', '1', 'change'); r.porAlmacen = cuenta(); poner('almacen', '', 'change');
  poner('mostrar', 'cambios', 'change'); r.conCambios = cuenta();
  poner('mostrar', 'omitidos', 'change'); r.omitidos = cuenta();
  poner('mostrar', 'calculados', 'change');
  filas()[0].click();
  for (let k = 0; k < 200 && !document.querySelector('#detalle svg'); ++k) await cuadro();
  r.barras = document.querySelectorAll('#detalle rect').length;
  r.suma = Number($('venta').dataset.suma);
  r.dias = Number($('venta').dataset.dias);
  r.abierto = Number($('detalle').dataset.clave.split('/').pop());
  r.peticiones = performance.getEntriesByType('resource').length;
  const pre = document.createElement('pre');
  pre.id = 'resultado';
  pre.textContent = JSON.stringify(r);
  document.body.appendChild(pre);
});
</script>)";

// Debian's Chromium, or nothing when it is not installed.
std::string Chromium() {
    for (const char* c : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (Exists(c)) return c;
    return {};
}

// The page written by orbisal-informe, opened in headless Chromium with `guion` added before
// its end; the document as it stands once the script has written <pre id="resultado">.
struct Navegador {
    ProcessResult proceso;
    std::string resultado;  // the text of <pre id="resultado">
};

// Keeps the browser's virtual clock still (a message loop is never idle) until the result is
// written: the page's data is inflated on another thread, and a clock that ran on while the
// page waits for it would end the budget before the page is ready on a busy machine.
const char* const kReloj = R"(<script>
(() => {
  const canal = new MessageChannel();
  let vueltas = 0;
  canal.port1.onmessage = () => {
    if (!document.getElementById('resultado') && ++vueltas < 50000000) canal.port2.postMessage(0);
  };
  canal.port2.postMessage(0);
})();
</script>)";

Navegador Abrir(const RunEnvironment& env, const std::string& pagina, const std::string& guion,
                const std::string& ancla = {}) {
    Navegador n;
    const std::string chromium = Chromium();
    if (chromium.empty()) return n;
    const std::string texto = ReadFile(pagina);
    const std::size_t fin = texto.rfind("</body>");
    const std::string copia = env.Folder() + "/prueba.html";
    WriteFile(copia, texto.substr(0, fin) + kReloj + guion + texto.substr(fin));
    auto entorno = env.ChildEnvironment();
    entorno["HOME"] = env.Folder();
    n.proceso =
        RunProcess(chromium,
                   {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--disable-background-networking", "--enable-logging=stderr", "--v=0",
                    "--user-data-dir=" + env.Folder() + "/chromium", "--window-size=1280,900",
                    "--virtual-time-budget=60000", "--dump-dom", "file://" + copia + ancla},
                   "", entorno);
    const std::size_t p = n.proceso.Out.find("<pre id=\"resultado\">");
    if (p != std::string::npos)
        n.resultado = n.proceso.Out.substr(p + 20, n.proceso.Out.find("</pre>", p) - p - 20);
    return n;
}

struct FilaCsv {
    std::string almacen, nombre;
    int id = 0;
    double vpd = 0;
    bool cambia = false;
};

std::vector<FilaCsv> LeerCsv(const std::string& texto) {
    std::vector<FilaCsv> filas;
    std::istringstream in(texto);
    std::string linea;
    std::getline(in, linea);
    while (std::getline(in, linea)) {
        const auto c = CamposCsv(linea);
        FilaCsv f{c[0], c[2], std::stoi(c[1]), std::stod(c[3])};
        f.cambia = c[4].empty() || std::stod(c[4]) != std::stod(c[7]) ||
                   std::stod(c[5]) != std::stod(c[8]) || std::stod(c[6]) != std::stod(c[9]);
        filas.push_back(f);
    }
    return filas;
}

double Numero(const std::string& json, const std::string& clave) {
    const std::regex re("\"" + clave + "\":(-?[0-9.e+-]+)");
    std::smatch m;
    if (!std::regex_search(json, m, re)) return std::nan("");
    return std::stod(m[1]);
}

std::vector<int> Lista(const std::string& json, const std::string& clave) {
    const std::regex re("\"" + clave + "\":\\[([0-9,]*)\\]");
    std::smatch m;
    std::vector<int> out;
    if (!std::regex_search(json, m, re)) return out;
    std::istringstream in(m[1].str());
    for (std::string x; std::getline(in, x, ',');) out.push_back(std::stoi(x));
    return out;
}

// The skipped articles of the summary at the top, warehouse by warehouse.
long OmitidosDelResumen(const std::string& pagina) {
    const std::regex fila("<tr><td class=\"t\">[^<]*</td><td>[0-9]+</td><td>([0-9]+)</td>");
    long total = 0;
    for (std::sregex_iterator it(pagina.begin(), pagina.end(), fila), fin; it != fin; ++it)
        total += std::stol((*it)[1]);
    return total;
}

TEST(Pagina, EveryRowOfALargeCatalogueIsReachableFilteredSortedAndCharted) {
    if (Chromium().empty()) GTEST_SKIP() << "no chromium";
    tools::GenOptions gen;
    gen.Warehouses = 3, gen.Articles = 8300, gen.Days = 35, gen.Seed = 11;
    RunEnvironment env(&gen);
    auto claves = WeeklyConfig();
    claves["PERIODOS"] = "4";
    claves["FECHA_INI_PER"] = "12/02/2024";
    claves["FECHA_FIN_PER"] = "12/29/2024";
    const std::string html = env.Folder() + "/informe.html";
    const auto informe = RunProcess(BinPath("orbisal-informe"), {env.Config(claves), html}, "",
                                    env.ChildEnvironment());
    ASSERT_EQ(informe.ExitCode, 0) << informe.Err;
    const auto csv = LeerCsv(ReadFile(env.Folder() + "/informe.csv"));
    ASSERT_GE(csv.size(), 20000u);
    const std::string pagina = ReadFile(html);

    const Navegador n = Abrir(env, html, kGuionPrueba);
    const auto& r = n.proceso;
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::string& json = n.resultado;
    ASSERT_FALSE(json.empty()) << r.Err;
    EXPECT_EQ(r.Err.find("Uncaught"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find(":CONSOLE("), std::string::npos) << r.Err;

    // Every row is there, the document holds only those in sight, and the last is reached.
    const double total = static_cast<double>(csv.size());
    EXPECT_EQ(Numero(json, "total"), total) << json;
    EXPECT_LT(Numero(json, "enDocumento"), 200) << json;
    EXPECT_EQ(Numero(json, "ultimaPos"), total - 1) << json;
    // Sorted by id, from the first to the last.
    std::vector<int> ids;
    for (const auto& f : csv) ids.push_back(f.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(Lista(json, "primerosIds"), std::vector<int>(ids.begin(), ids.begin() + 5)) << json;
    EXPECT_EQ(Lista(json, "ultimosIds"), std::vector<int>(ids.end() - 3, ids.end())) << json;
    // The filters leave exactly their rows.
    std::vector<std::string> almacenes;
    for (const auto& f : csv)
        if (std::find(almacenes.begin(), almacenes.end(), f.almacen) == almacenes.end())
            almacenes.push_back(f.almacen);
    const auto contar = [&](auto condicion) {
        return static_cast<double>(std::count_if(csv.begin(), csv.end(), condicion));
    };
    EXPECT_EQ(Numero(json, "porNombre"), contar([](const FilaCsv& f) {
                  std::string minusculas = f.nombre;
                  std::transform(minusculas.begin(), minusculas.end(), minusculas.begin(),
                                 ::tolower);
                  return minusculas.find("tornillo") != std::string::npos;
              }))
        << json;
    EXPECT_EQ(Numero(json, "porAlmacen"),
              contar([&](const FilaCsv& f) { return f.almacen == almacenes[1]; }))
        << json;
    EXPECT_EQ(Numero(json, "conCambios"), contar([](const FilaCsv& f) { return f.cambia; }))
        << json;
    EXPECT_EQ(Numero(json, "omitidos"), OmitidosDelResumen(pagina)) << json;
    EXPECT_GT(Numero(json, "omitidos"), 0) << json;
    // The first article by id opens with a bar pair per period, and its periods give its average.
    EXPECT_EQ(Numero(json, "barras"), 2 * 4) << json;
    const int abierto = static_cast<int>(Numero(json, "abierto"));
    const auto it =
        std::find_if(csv.begin(), csv.end(), [&](const FilaCsv& f) { return f.id == abierto; });
    ASSERT_NE(it, csv.end()) << json;
    const double suma = Numero(json, "suma"), dias = Numero(json, "dias");
    EXPECT_NEAR(suma > 0 ? suma / dias : 0, it->vpd, 1e-9 * std::max(1.0, it->vpd)) << json;
    EXPECT_EQ(Numero(json, "peticiones"), 0) << json;
}

// A small page by months with outliers dropped, opened through a link that carries a filter
// and an article: only that article's rows are drawn, its chart is open with each month and its
// working days and the two outliers dimmed (its one month of sales among them), and the page
// asks for nothing outside itself.
TEST(Pagina, ALinkOpensItsFilterAndArticle) {
    if (Chromium().empty()) GTEST_SKIP() << "no chromium";
    RunEnvironment env;
    FillSmallCompany(env);
    const std::map<std::string, std::optional<std::string>> claves = {
        {"TIPO_PERIODO", "M"},           {"PERIODOS", "4"},
        {"FECHA_INI_PER", "11/01/2023"}, {"FECHA_FIN_PER", "02/29/2024"},
        {"ELIMINAR_ATIPICOS", "-1"},     {"PERIODOS_ALTA_VTA", "1"},
        {"PERIODOS_BAJA_VTA", "1"}};
    const std::string html = env.Folder() + "/informe.html";
    ASSERT_EQ(RunProcess(BinPath("orbisal-informe"), {env.Config(claves), html}, "",
                         env.ChildEnvironment())
                  .ExitCode,
              0);
    const std::string page = ReadFile(html);
    EXPECT_EQ(page.find("http://"),
              page.find("http://www.w3.org/2000/svg"));  // only the SVG namespace
    EXPECT_EQ(page.find("https://"), std::string::npos);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);  // the browser may fetch nothing
    const Navegador n = Abrir(env, html, R"(<script>
document.addEventListener('informe-listo', () => {
  const pre = document.createElement('pre');
  pre.id = 'resultado';
  pre.textContent = performance.getEntriesByType('resource').length;
  document.body.appendChild(pre);
});
</script>)",
                              "#filtro=Tornillo&abrir=Central/1");
    const auto& r = n.proceso;
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(n.resultado, "0") << r.Err;
    const std::string& dom = r.Out;
    std::size_t filas = 0;
    for (std::size_t p = 0; (p = dom.find("class=\"fila", p)) != std::string::npos; ++p) ++filas;
    EXPECT_EQ(filas, 2u) << dom;  // Tornillo in Central and in Norte
    EXPECT_EQ(dom.find(">Tuerca</td>"), std::string::npos);
    EXPECT_NE(dom.find("data-clave=\"Central/1\""), std::string::npos) << dom;
    EXPECT_NE(dom.find("<svg"), std::string::npos);
    EXPECT_NE(dom.find("<rect"), std::string::npos);
    // Under each pair of bars its month, November to February, and its working days.
    const std::regex texto("<text[^>]*>([^<]*)</text>");
    std::vector<std::string> etiquetas;
    for (std::sregex_iterator it(dom.begin(), dom.end(), texto), fin; it != fin; ++it)
        etiquetas.push_back((*it)[1]);
    ASSERT_EQ(etiquetas.size(), 8u) << dom;
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(etiquetas[2 * k], std::to_string((10 + k) % 12 + 1)) << dom;
        EXPECT_TRUE(std::regex_match(etiquetas[2 * k + 1], std::regex("[0-9]+d"))) << dom;
    }
    const auto veces = [&](const std::string& que) {
        std::size_t cuantas = 0;
        for (std::size_t p = 0; (p = dom.find(que, p)) != std::string::npos; ++p) ++cuantas;
        return cuantas;
    };
    EXPECT_EQ(veces("class=\"ventas alto\""), 1u) << dom;
    EXPECT_EQ(veces("class=\"ventas bajo\""), 1u) << dom;
    EXPECT_EQ(veces("class=\"ventas\""), 2u) << dom;
    EXPECT_EQ(r.Err.find("Uncaught"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find(":CONSOLE("), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace orbisal::test
