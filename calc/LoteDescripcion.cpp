// The statements a block carries, as the engine describes them: their markers and columns,
// with the types a block declares, and why one cannot be carried.
#include "calc/LoteArticulosImpl.h"

#include <algorithm>
#include <set>

#include "db/DAErrors.h"
#include "db/firebird/ParamScanner.h"
#include "platform/Text1252.h"

namespace orbisal::calc {

using namespace detail;

namespace {

// Runs `preparar`; a refusal of the server is a reason of `sentencia`, with the server's
// messages on one line.
template <class F>
auto Preparando(const std::string& sentencia, F preparar) {
    try {
        return preparar();
    } catch (const db::EFirebirdError& e) {
        if (e.ErrorCode() == db::kCancelled) throw;  // a stop, not a refusal
        std::string mensajes = e.Messages().empty() ? e.Message() : "";
        for (const std::string& m : e.Messages()) mensajes += (mensajes.empty() ? "" : "; ") + m;
        throw SinLotes{{platform::Cp1252(sentencia),
                        platform::Cp1252("no se pudo preparar: ") + Mostrable(mensajes)}};
    }
}

// Described from its prepared statement, with every type declarable in a block.
// Its markers and columns are those of `st` from the given positions on (all of them unless
// told: a statement described inside another has only some).
Descrito Describir(const db::firebird::Statement& st, const std::string& texto,
                   const std::string& sentencia, const char* columna, unsigned primeraEntrada = 0,
                   unsigned primeraColumna = 0, unsigned columnas = ~0u) {
    Descrito d{sentencia, texto, db::firebird::ScanParams(texto).Names, {}, {}, {}};
    const bool todo = columnas == ~0u;
    const auto entradas = static_cast<unsigned>(todo ? st.InputCount() : d.entradas.size());
    if (primeraEntrada + entradas > st.InputCount() || primeraColumna > st.ColumnCount() ||
        entradas > d.entradas.size())
        NoSePuede(sentencia, "tiene otros parámetros que los de su texto");
    for (unsigned i = 0; i < entradas; ++i) {
        d.tiposEntrada.push_back(st.InputTypeName(primeraEntrada + i));
        if (d.tiposEntrada.back().empty())
            NoSePuede(sentencia, "recibe el parámetro " + Mostrable(d.entradas[i]) +
                                     ", de un tipo que un bloque no declara");
    }
    for (unsigned i = 0; i < std::min(columnas, st.ColumnCount() - primeraColumna); ++i) {
        d.salidas.push_back(st.ColumnName(primeraColumna + i));
        d.tiposSalida.push_back(st.ColumnTypeName(primeraColumna + i));
        if (d.tiposSalida.back().empty())
            NoSePuede(sentencia, std::string("da ") + columna + " " + Mostrable(d.salidas.back()) +
                                     ", de un tipo que un bloque no declara");
    }
    return d;
}

Descrito Describir(db::TkavDATransaction& transaction, const std::string& texto,
                   const std::string& sentencia, const char* columna) {
    db::TkavDASQL sql;
    PrepararTexto(sql, transaction, texto, sentencia, true);
    return Describir(sql.Statement(), texto, sentencia, columna);
}

// A query the read block carries, with the columns it must give.
struct Consulta {
    std::string texto;
    const char* sentencia;
    std::vector<std::string> columnas;
};

// The queries described together, in one request: one statement that joins them all as derived
// tables has their markers and their columns, one query's after the other's. When that
// statement is refused, or gives other columns than those expected, each is described alone,
// which says which query and why.
std::vector<Descrito> DescribirJuntas(db::TkavDATransaction& t,
                                      const std::vector<Consulta>& consultas) {
    std::string texto = "SELECT * FROM ";
    for (std::size_t i = 0; i < consultas.size(); ++i)
        texto += (i ? " CROSS JOIN (" : "(") + consultas[i].texto + ") Q" + std::to_string(i) + "_";
    std::vector<Descrito> descritas;
    try {
        db::TkavDASQL sql;
        PrepararTexto(sql, t, texto, kLectura, true);
        unsigned entrada = 0, columna = 0;
        for (const Consulta& c : consultas) {
            const auto n = static_cast<unsigned>(c.columnas.size());
            descritas.push_back(Describir(sql.Statement(), c.texto, c.sentencia, "la columna",
                                          entrada, columna, n));
            if (descritas.back().salidas != c.columnas) throw SinLotes{};
            entrada += static_cast<unsigned>(descritas.back().entradas.size());
            columna += n;
        }
        if (entrada == sql.Statement().InputCount() && columna == sql.Statement().ColumnCount())
            return descritas;
    } catch (const SinLotes&) {
        // refused, or a type a block cannot declare: each is described alone below
    } catch (const db::EFirebirdError& e) {
        // the server's refusal: the same, where the refusal names its query; a stop is no
        // refusal
        if (e.ErrorCode() == db::kCancelled) throw;
    }
    descritas.clear();
    for (const Consulta& c : consultas)
        descritas.push_back(Describir(t, c.texto, c.sentencia, "la columna"));
    return descritas;
}

}  // namespace

namespace detail {

[[noreturn]] void NoSePuede(const std::string& sentencia, const std::string& razon) {
    // The statements' names are this file's Spanish ("la consulta de artículos"): the log's
    // encoding, as the reason's.
    throw SinLotes{{platform::Cp1252(sentencia), platform::Cp1252(razon)}};
}

std::string Mostrable(std::string nombre) {
    return platform::VisibleText(nombre);
}

void PrepararTexto(db::TkavDASQL& sql, db::TkavDATransaction& t, const std::string& texto,
                   const std::string& sentencia, bool marcadores) {
    if (!marcadores) sql.ParamCheck = false;
    sql.SetDatabase(t.DefaultDatabase());
    sql.SetTransaction(&t);
    sql.SQL.Clear();
    sql.SQL.Add(texto);
    Preparando(sentencia, [&] { sql.Prepare(); });
}

Descrito DescribirLlamada(db::TkavDAStoredProc& procedimiento) {
    const std::string nombre = procedimiento.StoredProcName();
    return Preparando(nombre, [&] {
        const std::string llamada = procedimiento.CallText();
        return Describir(procedimiento.Statement(), llamada, nombre, "la salida");
    });
}

}  // namespace detail

// The statements of the read, described, when a block can carry them: the article list and its
// count, the procedure called with the two inputs it is given, the columns the calculation
// reads, the two sales queries alike but for their units, each query parameter one a read can
// set.
TLoteArticulos::Impl::Sentencias TLoteArticulos::Impl::Describirlas(
    db::TkavDATransaction& t, const db::TkavDAQuery& articulos, const db::TkavDAQuery& numArticulos,
    db::TkavDAStoredProc& perfil, const TVentaPromedioDiaria& venta,
    const db::TkavDAQuery& puntoReorden, std::size_t almacenesPorCuenta) {
    const std::string procedimiento = perfil.StoredProcName();
    std::vector<std::string> cuentas;
    for (std::size_t k = 1; k <= almacenesPorCuenta; ++k) cuentas.push_back(ColumnaCuenta(k));
    Sentencias s{DescribirLlamada(perfil), {}, {}, {}, {}, {}, {}};
    const std::vector<std::string> ventas(std::begin(kColumnasVentas), std::end(kColumnasVentas));
    std::vector<Descrito> consultas =
        DescribirJuntas(t, {{venta.QryVentas().StatementText(), kVentas, ventas},
                            {venta.QryVentasJuegos().StatementText(), kJuegos, ventas},
                            {puntoReorden.StatementText(), kReorden, {"PUNTO_REORDEN"}},
                            {articulos.StatementText(), kArticulos, {"ARTICULO_ID", "NOMBRE"}},
                            {numArticulos.StatementText(), kNumArticulos, cuentas}});
    s.ventas = std::move(consultas[0]), s.juegos = std::move(consultas[1]);
    s.reorden = std::move(consultas[2]), s.articulos = std::move(consultas[3]);
    s.numArticulos = std::move(consultas[4]);
    if (std::set<std::string>(s.llamada.entradas.begin(), s.llamada.entradas.end()) !=
            std::set<std::string>{"V_PERFIL_DIAS_INV_ALM_ID", "V_ARTICULO_ID"} ||
        s.llamada.entradas.size() != 2)
        NoSePuede(procedimiento, "no recibe exactamente V_PERFIL_DIAS_INV_ALM_ID y V_ARTICULO_ID");
    const std::vector<std::string> columnas(std::begin(kColumnasVentas), std::end(kColumnasVentas));
    for (const Descrito* d : {&s.ventas, &s.juegos})
        if (d->salidas != columnas)
            NoSePuede(d->sentencia,
                      "no da las columnas NATURALEZA_CONCEPTO, ANIO, MES, SEMANA y UNIDADES");
    if (s.reorden.salidas != std::vector<std::string>{"PUNTO_REORDEN"})
        NoSePuede(kReorden, "no da solo la columna PUNTO_REORDEN");
    if (s.articulos.salidas != std::vector<std::string>{"ARTICULO_ID", "NOMBRE"})
        NoSePuede(kArticulos, "no da solo las columnas ARTICULO_ID y NOMBRE");
    // The block hands the article to the procedure and the queries as the engine converts it;
    // the calculation reads it as a 32-bit integer first. The two agree for these types only.
    if (s.articulos.tiposSalida[0] != "INTEGER" && s.articulos.tiposSalida[0] != "SMALLINT")
        NoSePuede(kArticulos, "da la columna ARTICULO_ID de tipo " + s.articulos.tiposSalida[0] +
                                  ", no entero");
    if (s.numArticulos.salidas != cuentas)
        NoSePuede(kNumArticulos, "no da solo las columnas NUM_ARTS_1 a " + cuentas.back());
    for (std::size_t i = 0; i < 4; ++i)
        if (s.ventas.tiposSalida[i] != s.juegos.tiposSalida[i])
            NoSePuede(kJuegos,
                      "da la columna " + columnas[i] + " de otro tipo que la consulta de ventas");
    // The queries' parameters become the block's inputs, each name once with one type; the
    // article is the block's own variable.
    for (const Descrito* d : {&s.ventas, &s.juegos, &s.reorden, &s.articulos, &s.numArticulos}) {
        for (std::size_t i = 0; i < d->entradas.size(); ++i) {
            const std::string& nombre = d->entradas[i];
            if (nombre != "ARTICULO_ID" && !Asignadores().contains(nombre))
                NoSePuede(d->sentencia, "recibe el parámetro " + Mostrable(nombre) +
                                            ", que el bloque no sabe asignar");
            const auto [it, nuevo] = s.parametros.emplace(nombre, d->tiposEntrada[i]);
            if (!nuevo && it->second != d->tiposEntrada[i])
                NoSePuede(d->sentencia,
                          "recibe el parámetro " + nombre + " con otro tipo que otra consulta");
        }
    }
    if (!s.parametros.contains("ARTICULO_ID"))
        NoSePuede(kVentas, "no recibe el parámetro ARTICULO_ID");
    for (const char* nombre : kPerfil)
        if (std::find(s.llamada.salidas.begin(), s.llamada.salidas.end(), nombre) ==
            s.llamada.salidas.end())
            NoSePuede(procedimiento, std::string("no da la salida ") + nombre);
    return s;
}

}  // namespace orbisal::calc
