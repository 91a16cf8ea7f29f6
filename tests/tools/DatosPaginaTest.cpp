// The page's data read back by the description its meta carries, apart from the writer's
// code: every column type and its extremes, names with accents, missing levels, several
// blocks, and series at each scale, binary included, with their outliers.
#include "tools/informe/DatosPagina.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "TestSupport.h"
#include "tools/LectorDatos.h"
#include "tools/informe/Pagina.h"

namespace orbisal::test {
namespace {

using tools::TFilaPagina;
using tools::TPeriodoPagina;
using TDescarte = TPeriodoPagina::TDescarte;

// With 19 cases, blocks of 4 rows give (19 + 3) / 4 = 5 blocks, the last one partial.
constexpr std::size_t kFilasPorBloque = 4;
// The expected value of an earlier-level column for a row that has no earlier levels.
const double kNaN = std::nan("");

// A value with `e` decimals, whole at scale e and at no smaller one (e = 0: a whole number).
double ConDecimales(int e) {
    // e = 1 gives -3.7, e = 3 gives -3.007; e = 0 gives -37.
    return e == 0 ? -37
                  : std::stod("-3." + std::string(static_cast<std::size_t>(e - 1), '0') + "7");
}

// One test case: a row to write and the figures the page must give back for it.
struct Caso {
    std::string que;
    std::uint16_t almacen;
    std::int32_t articulo;
    std::string nombre, utf8;  // cp1252 as the database has it; what the page shows
    // calculado and conAntes set the estado flags; conAntes also decides whether the row has
    // earlier levels.
    bool calculado, conAntes;
    std::vector<TPeriodoPagina> periodos;  // none: no series
    double escala = 0;                     // the scale its series should take; -1: binary
};

std::vector<TPeriodoPagina> Serie(double ventas, double juegos) {
    // Three periods, one for each kind of outlier; the first carries the figures under test.
    return {
        {ventas, juegos, TDescarte::Alto}, {3, 0, TDescarte::Conservado}, {0, 1, TDescarte::Bajo}};
}

std::vector<Caso> Casos() {
    std::vector<Caso> casos = {
        {"calculated, with levels before, an accent", 0, 1, "Tornillo ni\xF1o", "Tornillo niño",
         true, true, Serie(-3, 12), 0},
        {"skipped, no levels before",
         1,
         2,
         "Caf\xE9 \xBD \x80 \xAB"
         "x\xBB",
         "Café ½ € «x»",
         false,
         false,
         {}},
        {"the same article in another warehouse", 1, 1, "Tornillo ni\xF1o", "Tornillo niño", true,
         false, Serie(0, 0), 0},
        {"skipped, with levels before", 0, 3, "", "", false, true, {}},
        {"the extremes of each integer column", 65535, std::numeric_limits<std::int32_t>::min(),
         "\xD1"
         "and\xFA",
         "Ñandú", true, true, Serie(1, 2), 0},
        {"the largest article id", 0, std::numeric_limits<std::int32_t>::max(), "x", "x", true,
         true, Serie(-(0x1p52 - 1), 0x1p52 - 1), 0},
        {"a whole number past what the script's varint holds exactly", 0, 4, "y", "y", true, false,
         Serie(-(0x1p52 + 1), 0), -1},
        {"a third", 0, 5, "z", "z", true, false, Serie(1.0 / 3, 0), -1},
        {"calculated without an evaluation", 0, 6, "w", "w", true, false, {}},
    };
    // Ten more cases, articles 101 to 110 in warehouse 1, with scales 1 to 10 and conAntes
    // alternating.
    for (int e = 1; e <= 10; ++e)
        casos.push_back({"scale " + std::to_string(e), 1, 100 + e, "e" + std::to_string(e),
                         "e" + std::to_string(e), true, e % 2 == 0, Serie(ConDecimales(e), 1),
                         double(e)});
    return casos;
}

// The row the writer gets for case k; its other figures differ from row to row.
TFilaPagina Fila(const Caso& c, std::size_t k) {
    // The row index makes each row's figures differ, so a row read back in the wrong place fails.
    const double x = static_cast<double>(k);
    TFilaPagina f;
    f.Almacen = c.almacen;
    f.Articulo = c.articulo;
    f.Nombre = c.nombre;
    f.Calculado = c.calculado;
    if (c.conAntes) f.Antes = calc::TNiveles{x + 0.5, -x - 0.25, 1e300};
    f.VPD = x + 1.0 / 3;
    // Odd rows get -0.0 so that a lost sign shows up; 1e-310 is subnormal.
    f.DiasMax = 3 * x, f.DiasMin = k % 2 ? -0.0 : x, f.DiasEntrega = 1e-310;
    // The largest double checks that extremes survive as well as ordinary figures.
    f.Niveles = {10 * x + 0.1, -x, std::numeric_limits<double>::max()};
    f.Dias = 7 * x;
    // Points into the case's own vector, so the case must outlive the writer's use of the row.
    f.Periodos = c.periodos.empty() ? nullptr : &c.periodos;
    return f;
}

// Equal to the bit: NaN is NaN, -0 is not 0.
bool Igual(double a, double b) {
    // NaN is tested apart because NaN bit patterns need not match; the bit comparison tells -0
    // from 0.
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The figure each plain column holds; estado and serie are checked on their own.
const std::map<std::string, std::function<double(const TFilaPagina&)>> kColumnas = {
    {"almacen", [](const TFilaPagina& f) { return double(f.Almacen); }},
    {"articulo", [](const TFilaPagina& f) { return double(f.Articulo); }},
    {"vpd", [](const TFilaPagina& f) { return f.VPD; }},
    {"diasMax", [](const TFilaPagina& f) { return f.DiasMax; }},
    {"diasMin", [](const TFilaPagina& f) { return f.DiasMin; }},
    {"diasEntrega", [](const TFilaPagina& f) { return f.DiasEntrega; }},
    {"antesMax", [](const TFilaPagina& f) { return f.Antes ? f.Antes->InvMaximo : kNaN; }},
    {"antesMin", [](const TFilaPagina& f) { return f.Antes ? f.Antes->InvMinimo : kNaN; }},
    {"antesReorden", [](const TFilaPagina& f) { return f.Antes ? f.Antes->PuntoReorden : kNaN; }},
    {"maximo", [](const TFilaPagina& f) { return f.Niveles.InvMaximo; }},
    {"minimo", [](const TFilaPagina& f) { return f.Niveles.InvMinimo; }},
    {"reorden", [](const TFilaPagina& f) { return f.Niveles.PuntoReorden; }},
    {"dias", [](const TFilaPagina& f) { return f.Dias; }},
};

// The cases written as a page, and what the test's reader makes of it.
struct Escrito {
    // Declared before leida and filled before the constructor body runs, so the series pointers
    // Fila takes stay valid while the page is written.
    std::vector<Caso> casos = Casos();
    TPaginaLeida leida;

    Escrito() {
        tools::TDatosPagina datos(kFilasPorBloque);
        for (std::size_t k = 0; k < casos.size(); ++k) datos.Agregar(Fila(casos[k], k));
        // Terminar runs before Meta, Tabla and Series are read.
        datos.Terminar();
        tools::TContenidoPagina c;
        // The first warehouse name is given as cp1252 bytes and is expected back as UTF-8. The
        // period with nullopt days stands for a period without a day count.
        c.Meta = datos.Meta({"Almac\xE9n Central", "Norte"},
                            {{202451, 22}, {202452, std::nullopt}, {202501, 0}});
        TempDir dir;
        // The page exists at its path only after Commit, which must succeed before it is read
        // back.
        platform::FileReplacement pagina(dir / "informe.html");
        tools::EscribirPagina(pagina, c, datos.Tabla(), datos.Series());
        EXPECT_TRUE(pagina.Commit());
        leida = LeerPagina(ReadFile(dir / "informe.html"));
    }
    const nlohmann::json& Diseno() const { return leida.Meta.at("diseno"); }
    // A numeric code the description defines, e.g. the value estado uses for "calculated".
    double Valor(const char* grupo, const char* nombre) const {
        return Diseno().at(grupo).at(nombre).get<double>();
    }
};

TEST(DatosPagina, MetaGivesTheRunsWarehousesPeriodsAndCounts) {
    const Escrito e;
    const auto& m = e.leida.Meta;
    EXPECT_EQ(m.at("almacenes"), nlohmann::json({"Almacén Central", "Norte"}));
    const double sinDias = e.Valor("sin", "dias");
    // The week number is the key's last two digits: 202451 gives 51, 202501 gives 1. A period with
    // no days carries the description's "sin" value.
    EXPECT_EQ(m.at("periodos"), nlohmann::json::parse(R"([{"clave":202451,"numero":51,"dias":22},
        {"clave":202452,"numero":52,"dias":)" + std::to_string(int(sinDias)) +
                                                      R"(},
        {"clave":202501,"numero":1,"dias":0}])"));
    EXPECT_EQ(m.at("filas").get<std::size_t>(), e.casos.size());
}

// Block after block to the end of the stream: each row's columns as they went in, each name
// once, in the block of its article's first row.
TEST(DatosPagina, TheTableReadsBackRowForRowByTheDescription) {
    const Escrito e;
    const std::string_view tabla = e.leida.Tabla;
    const double calculado = e.Valor("estado", "calculado"),
                 conAntes = e.Valor("estado", "conAntes");
    // LeerRegistro advances p past each record it reads.
    std::size_t p = 0, fila = 0, bloques = 0;
    std::set<double> nombrados;
    while (p < tabla.size()) {
        const TLeido bloque = LeerRegistro(e.Diseno(), "bloque", tabla, p);
        ++bloques;
        const auto& filas = bloque.at("columnas");
        ASSERT_GT(filas.size(), 0u);
        std::set<double> nuevos;
        // The articles in this block not named in an earlier block; e.g. rows 0 to 3 hold articles
        // 1, 2, 1 and 3, so the first block names 1, 2 and 3.
        for (std::size_t k = 0; k < filas.size(); ++k)
            if (!nombrados.count(e.casos.at(fila + k).articulo))
                nuevos.insert(e.casos[fila + k].articulo);
        std::set<double> conNombre;
        for (const auto& a : bloque.at("articulos")) {
            const double id = Numero(a.at("articulo"));
            conNombre.insert(id);
            // Cases with the same article share a name, so each match checks the same text.
            for (const auto& c : e.casos)
                if (c.articulo == id) {
                    EXPECT_EQ(std::get<std::string>(a.at("nombre")), c.utf8) << c.que;
                }
        }
        EXPECT_EQ(conNombre, nuevos) << "block " << bloques;
        nombrados.insert(nuevos.begin(), nuevos.end());

        for (const auto& r : filas) {
            const Caso& c = e.casos.at(fila);
            const TFilaPagina f = Fila(c, fila++);
            std::set<std::string> columnas;
            for (const auto& [nombre, valor] : r) columnas.insert(nombre);
            // estado and serie are removed first, so only the plain columns remain to match
            // kColumnas one to one.
            EXPECT_EQ(columnas.erase("estado") + columnas.erase("serie"), 2u);
            for (const auto& [nombre, valor] : kColumnas) {
                EXPECT_EQ(columnas.erase(nombre), 1u) << nombre;
                EXPECT_TRUE(Igual(Numero(r.at(nombre)), valor(f)))
                    << c.que << ": " << nombre << " " << Numero(r.at(nombre)) << " != " << valor(f);
            }
            EXPECT_TRUE(columnas.empty()) << c.que << ": a column the test does not know";
            // estado is the sum of the codes for each flag the row has, or 0 when it has neither.
            EXPECT_EQ(Numero(r.at("estado")),
                      (c.calculado ? calculado : 0) + (c.conAntes ? conAntes : 0))
                << c.que;
            // Rows with a series hold an offset here, which the series test checks.
            if (c.periodos.empty()) {
                EXPECT_EQ(Numero(r.at("serie")), e.Valor("sin", "serie")) << c.que;
            }
        }
    }
    EXPECT_EQ(p, tabla.size());
    EXPECT_EQ(fila, e.casos.size());
    // Rounding up: 19 rows in blocks of 4 give 5 blocks.
    EXPECT_EQ(bloques, (e.casos.size() + kFilasPorBloque - 1) / kFilasPorBloque);
}

// Each series at its row's offset, one after another: the least exact scale (binary for what
// no scale holds exactly), its periods to the bit, its outliers as the description names them.
TEST(DatosPagina, EachSeriesReadsBackAtItsScale) {
    const Escrito e;
    const std::string_view series = e.leida.Series;
    const double binaria = e.Valor("escala", "binaria");
    const std::map<TDescarte, double> descartes = {
        {TDescarte::Alto, e.Valor("descarte", "alto")},
        {TDescarte::Bajo, e.Valor("descarte", "bajo")},
        {TDescarte::Conservado, e.Valor("descarte", "conservado")}};
    std::set<double> escalas;
    std::size_t p = 0, fila = 0;
    // Reads every block into one list of rows, in order, with its own position q.
    const auto filas = [&] {
        std::vector<TRegistroLeido> todas;
        std::size_t q = 0;
        while (q < e.leida.Tabla.size()) {
            const TLeido bloque = LeerRegistro(e.Diseno(), "bloque", e.leida.Tabla, q);
            for (const auto& r : bloque.at("columnas")) todas.push_back(r);
        }
        return todas;
    }();
    for (const Caso& c : e.casos) {
        const auto& r = filas.at(fila++);
        if (c.periodos.empty()) continue;
        // Each series starts where the previous one ended, so the row's serie column must equal
        // the current byte position.
        EXPECT_EQ(Numero(r.at("serie")), double(p)) << c.que;  // one after another
        const TLeido serie = LeerRegistro(e.Diseno(), "serie", series, p);
        const double escala = Numero(serie.at("cabecera").at(0).at("escala"));
        // Values that no decimal scale holds exactly, such as 1/3 or 2^52 + 1, must take the
        // binary form.
        EXPECT_EQ(escala, c.escala < 0 ? binaria : c.escala) << c.que;
        escalas.insert(escala);
        const auto& periodos = serie.at("periodos");
        const auto& descartados = serie.at("descartes");
        ASSERT_EQ(periodos.size(), c.periodos.size()) << c.que;
        ASSERT_EQ(descartados.size(), c.periodos.size()) << c.que;
        for (std::size_t k = 0; k < periodos.size(); ++k) {
            EXPECT_TRUE(Igual(Numero(periodos[k].at("ventas")), c.periodos[k].Ventas))
                << c.que << " " << k;
            EXPECT_TRUE(Igual(Numero(periodos[k].at("juegos")), c.periodos[k].Juegos))
                << c.que << " " << k;
            EXPECT_EQ(Numero(descartados[k].at("descarte")), descartes.at(c.periodos[k].Descarte))
                << c.que << " " << k;
        }
    }
    // The whole series stream must be used up, with nothing left after the last series.
    EXPECT_EQ(p, series.size());
    std::set<double> todas = {binaria};
    // Every scale from 0 to the description's maximum, plus the binary one, must be used by some
    // case.
    for (int k = 0; k <= e.Valor("escala", "maxima"); ++k) todas.insert(k);
    EXPECT_EQ(escalas, todas);
}

}  // namespace
}  // namespace orbisal::test
