// The read block of a warehouse and the write block of a batch of articles.
#include "calc/LoteArticulos.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "calc/DisenoBloque.h"
#include "calc/TextoExacto.h"
#include "db/DAErrors.h"
#include "db/DAIBCParams.h"
#include "db/firebird/ParamScanner.h"
#include "db/firebird/Values.h"
#include "platform/Text1252.h"

namespace orbisal::calc {
namespace {

using db::firebird::Value;

// Raised inside the preparation with the reason it stops; Preparar returns it as a value.
struct SinLotes {
    TMotivoSinLotes motivo;
};

[[noreturn]] void NoSePuede(const std::string& sentencia, const std::string& razon) {
    throw SinLotes{{sentencia, platform::Cp1252(razon)}};
}

// A name from the database as the log may show it: no control characters.
std::string Mostrable(std::string nombre) {
    for (char& c : nombre)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return nombre;
}

const char* const kVentas = "la consulta de ventas";
const char* const kJuegos = "la consulta de ventas de juegos";
const char* const kReorden = "la consulta del punto de reorden";
const char* const kArticulos = "la consulta de artículos";
const char* const kNumArticulos = "la consulta del número de artículos";
const char* const kLectura = "el bloque de lectura";
const char* const kEscritura = "el bloque de escritura";

// A statement of the article-by-article path as the engine describes it.
struct Descrito {
    std::string sentencia;  // its name in the reasons
    std::string texto;
    std::vector<std::string> entradas, tiposEntrada;  // marker names and types, in order
    std::vector<std::string> salidas, tiposSalida;    // column names and types
};

// Runs `preparar`; a refusal of the server is a reason of `sentencia`, with the server's
// messages on one line.
template <class F>
auto Preparando(const std::string& sentencia, F preparar) {
    try {
        return preparar();
    } catch (const db::EFirebirdError& e) {
        std::string mensajes = e.Messages().empty() ? e.Message() : "";
        for (const std::string& m : e.Messages()) mensajes += (mensajes.empty() ? "" : "; ") + m;
        throw SinLotes{
            {sentencia, platform::Cp1252("no se pudo preparar: ") + Mostrable(mensajes)}};
    }
}

// Prepares the text in the transaction. A block's text has no named placeholders to turn into
// markers (`marcadores` false): its ":NAME"s are its own variables.
void PrepararTexto(db::TkavDASQL& sql, db::TkavDATransaction& t, const std::string& texto,
                   const std::string& sentencia, bool marcadores = false) {
    if (!marcadores) sql.ParamCheck = false;
    sql.SetDatabase(t.DefaultDatabase());
    sql.SetTransaction(&t);
    sql.SQL.Clear();
    sql.SQL.Add(texto);
    Preparando(sentencia, [&] { sql.Prepare(); });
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
    } catch (const std::exception&) {
        // the server's refusal: the same, where the refusal names its query
    }
    descritas.clear();
    for (const Consulta& c : consultas)
        descritas.push_back(Describir(t, c.texto, c.sentencia, "la columna"));
    return descritas;
}

// A procedure's call as its component prepared it: through a server every statement prepared
// again is one more request.
Descrito DescribirLlamada(db::TkavDAStoredProc& procedimiento) {
    const std::string nombre = procedimiento.StoredProcName();
    return Preparando(nombre, [&] {
        const std::string llamada = procedimiento.CallText();
        return Describir(procedimiento.Statement(), llamada, nombre, "la salida");
    });
}

// The block's test of the procedure's "applies" output, as the calculation reads it.
std::optional<std::string> CondicionAplica(const std::string& tipo) {
    if (tipo == "BOOLEAN") return "APLICA_CALCULO_NIVELES_INV IS TRUE";
    if (tipo.find("CHAR") != std::string::npos || tipo == "DATE" || tipo == "TIME" ||
        tipo == "TIMESTAMP")
        return std::nullopt;
    return "APLICA_CALCULO_NIVELES_INV <> 0";
}

// The names of the profile procedure's outputs that the calculation reads.
const char* const kPerfil[] = {"PERFIL_DIAS_INV_ID", "DIAS_INVENTARIO_MAX", "DIAS_INVENTARIO_MIN",
                               "DIAS_ENTREGA_PROM", "APLICA_CALCULO_NIVELES_INV"};
const char* const kColumnasVentas[] = {"NATURALEZA_CONCEPTO", "ANIO", "MES", "SEMANA", "UNIDADES"};
const char* const kNiveles[] = {"V_ALMACEN_ID", "V_ARTICULO_ID", "V_INVENTARIO_MAXIMO",
                                "V_INVENTARIO_MINIMO", "V_PUNTO_REORDEN"};
// Articles a write request stores at most, the characters of its records (in parts, as long as
// a text input may be), and its typed slots for the levels whose text would not be exact. A
// request of whole-number levels of up to six digits holds this many articles.
constexpr std::size_t kPorEscritura = 3000;
constexpr std::size_t kRegistros = 28000;  // in each of kPartes inputs: 64 KB is a message's most
constexpr std::size_t kPartes = 2;
constexpr std::size_t kTipados = 128;

// The read's rows carry a stream of text records of up to this many characters each: a
// Firebird 3 client fetches at least ten rows a request, whatever their length, so that long
// rows bring the most per request (about ten times what rows of typed columns bring).
constexpr std::size_t kFila = 32000;
// The longest article name the stream carries, in characters.
constexpr std::size_t kNombreMaximo = 2000;

// The length a text type declares ("VARCHAR(100) CHARACTER SET ISO8859_1" gives 100), and its
// character set ("ISO8859_1"); 0 and empty for another type.
std::pair<std::size_t, std::string> Texto(const std::string& tipo) {
    const std::size_t abre = tipo.find('(');
    const std::size_t juego = tipo.find(" CHARACTER SET ");
    if ((tipo.rfind("CHAR(", 0) != 0 && tipo.rfind("VARCHAR(", 0) != 0) ||
        juego == std::string::npos)
        return {0, {}};
    return {std::stoul(tipo.substr(abre + 1)), tipo.substr(juego + 15)};
}

// What a read binds its inputs from.
struct Argumentos {
    std::int32_t almacenId, perfilAlmacenId;
    const TVentaPromedioDiaria& venta;
};
using Asignador = std::function<void(const Argumentos&, Value&)>;

// Every input a read block may have, by name, with how a read sets it: the parameters of the
// queries it carries and the warehouse's profile. A block input without an entry here cannot be
// set, and the block is not used.
const std::map<std::string, Asignador>& Asignadores() {
    static const std::map<std::string, Asignador> tabla = [] {
        std::map<std::string, Asignador> t = {
            {"ALMACEN_ID", [](const Argumentos& a, Value& v) { v.SetInt(a.almacenId); }},
            {"FECHA_INI_CALC",
             [](const Argumentos& a, Value& v) {
                 v.SetDateTime({a.venta.FechaIni(), 0});
             }},
            {"FECHA_FIN_CALC",
             [](const Argumentos& a, Value& v) {
                 v.SetDateTime({a.venta.FechaFin(), 0});
             }},
            {"APLICA_VTS_TRASPASOS",
             [](const Argumentos& a, Value& v) { v.SetBool(a.venta.AplicaVtsTraspasos); }},
            {"V_PERFIL_DIAS_INV_ALM_ID",
             [](const Argumentos& a, Value& v) { v.SetInt(a.perfilAlmacenId); }},
        };
        return t;
    }();
    return tabla;
}

}  // namespace

std::string TMotivoSinLotes::Mensaje() const {
    return platform::Cp1252(" Se calcula artículo por artículo, sin lotes, porque ") + Sentencia +
           " " + Razon + ".";
}

struct TLoteArticulos::Impl {
    // The per-article statements a read block carries, and the parameters they share.
    struct Sentencias {
        Descrito llamada, ventas, juegos, reorden, articulos, numArticulos;
        std::map<std::string, std::string> parametros;  // name, type
        std::string TipoEntrada(const char* nombre) const {
            const auto it = std::find(llamada.entradas.begin(), llamada.entradas.end(), nombre);
            return llamada.tiposEntrada[static_cast<std::size_t>(it - llamada.entradas.begin())];
        }
    };
    // How the client rebuilds each field of the stream: the profile's outputs, the stored reorder
    // point, a sales row's year and period and the units of each query.
    struct Campos {
        TTextoExacto perfil[std::size(kPerfil)], reorden, anio, periodo, unidades, unidadesJuegos;
    };

    db::TkavDASQL lectura, escritura;
    std::vector<const Asignador*> asignadores;  // one per input of the read block, in order
    std::size_t columnaK = 0, columnaNumArticulos = 0, columnaTexto = 0;
    // Characters of a row of the stream, and of the records of an article gathered before they
    // join the row (each record added copies what it is added to: small pieces stay cheap).
    std::size_t limite = 0, porArticulo = 0;
    Campos campos;
    // The period column read with ANIO ("MES" or "SEMANA"); empty when neither is read.
    std::string periodo;
    // The write block's markers: the warehouse's, the records', then four per typed slot.
    std::size_t almacenEscritura = 0;
    std::array<std::size_t, kPartes> registrosEscritura{};
    std::vector<std::array<std::size_t, 4>> slotsEscritura;
    // The pending write: its records, the levels of its typed slots, its article count.
    std::array<std::string, kPartes> registros;
    std::vector<TNivelArticulo> tipados;
    std::size_t pendientes = 0;
    // The stream: the text of the row being read and where its next record starts.
    std::string fila;
    std::size_t posicion = 0;
    // The read has given its last row: the engine refuses a fetch after that.
    bool terminada = false;

    void PrepararLectura(db::TkavDATransaction& t, const db::TkavDAQuery& articulos,
                         const db::TkavDAQuery& numArticulos, db::TkavDAStoredProc& perfil,
                         const TVentaPromedioDiaria& venta, const db::TkavDAQuery& puntoReorden);
    static Sentencias Describirlas(db::TkavDATransaction& t, const db::TkavDAQuery& articulos,
                                   const db::TkavDAQuery& numArticulos,
                                   db::TkavDAStoredProc& perfil, const TVentaPromedioDiaria& venta,
                                   const db::TkavDAQuery& puntoReorden);
    void Entradas(TDisenoBloque& bloque, const Sentencias& s);
    void Salidas(TDisenoBloque& bloque, const Sentencias& s);
    std::string Cuerpo(TDisenoBloque& bloque, const Sentencias& s, const std::string& aplica) const;
    void PrepararEscritura(db::TkavDATransaction& t, db::TkavDAStoredProc& niveles);
    std::string TextoEscritura(const Descrito& llamada, std::map<std::string, std::string>& tipo);
    void Tipos(const Sentencias& s);
    // The part of the pending records a record of `largo` characters goes to: the last one
    // begun, or the next; none when neither holds it.
    std::optional<std::size_t> Parte(std::size_t largo) const {
        std::size_t k = 0;
        while (k + 1 < kPartes && !registros[k + 1].empty()) ++k;
        if (registros[k].size() + largo <= kRegistros) return k;
        if (k + 1 < kPartes) return k + 1;
        return std::nullopt;
    }
    std::int64_t Entero(std::size_t columna) const;
    char Siguiente();
    std::string_view Hasta(char fin);
    void Cabecera(TArticuloLeido& a);
    void Venta(TArticuloLeido& a);
};

TLoteArticulos::TLoteArticulos() : impl_(std::make_unique<Impl>()) {}
TLoteArticulos::~TLoteArticulos() = default;

std::optional<TMotivoSinLotes> TLoteArticulos::Preparar(
    db::TkavDATransaction& t, const db::TkavDAQuery& articulos, const db::TkavDAQuery& numArticulos,
    db::TkavDAStoredProc& perfil, db::TkavDAStoredProc& niveles, const TVentaPromedioDiaria& venta,
    const db::TkavDAQuery& puntoReorden) {
    try {
        impl_->PrepararLectura(t, articulos, numArticulos, perfil, venta, puntoReorden);
        impl_->PrepararEscritura(t, niveles);
        return std::nullopt;
    } catch (const SinLotes& e) {
        return e.motivo;
    } catch (const ENombreBloque& e) {
        const std::string sentencia = e.Origen().empty() ? kLectura : e.Origen();
        const std::string nombre = Mostrable(e.Nombre());
        return TMotivoSinLotes{
            sentencia,
            platform::Cp1252(e.Repetido() ? "da el nombre " + nombre + ", que el bloque ya usa"
                                          : "da el nombre " + nombre +
                                                ", que un bloque no puede escribir "
                                                "sin comillas")};
    }
}

// The statements of the read, described, when a block can carry them: the article list and its
// count, the procedure called with the two inputs it is given, the columns the calculation
// reads, the two sales queries alike but for their units, each query parameter one a read can
// set.
TLoteArticulos::Impl::Sentencias TLoteArticulos::Impl::Describirlas(
    db::TkavDATransaction& t, const db::TkavDAQuery& articulos, const db::TkavDAQuery& numArticulos,
    db::TkavDAStoredProc& perfil, const TVentaPromedioDiaria& venta,
    const db::TkavDAQuery& puntoReorden) {
    const std::string procedimiento = perfil.StoredProcName();
    Sentencias s{DescribirLlamada(perfil), {}, {}, {}, {}, {}, {}};
    const std::vector<std::string> ventas(std::begin(kColumnasVentas), std::end(kColumnasVentas));
    std::vector<Descrito> consultas =
        DescribirJuntas(t, {{venta.QryVentas().StatementText(), kVentas, ventas},
                            {venta.QryVentasJuegos().StatementText(), kJuegos, ventas},
                            {puntoReorden.StatementText(), kReorden, {"PUNTO_REORDEN"}},
                            {articulos.StatementText(), kArticulos, {"ARTICULO_ID", "NOMBRE"}},
                            {numArticulos.StatementText(), kNumArticulos, {"NUM_ARTS"}}});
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
    if (s.numArticulos.salidas != std::vector<std::string>{"NUM_ARTS"})
        NoSePuede(kNumArticulos, "no da solo la columna NUM_ARTS");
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

void TLoteArticulos::Impl::PrepararLectura(db::TkavDATransaction& t,
                                           const db::TkavDAQuery& articulos,
                                           const db::TkavDAQuery& numArticulos,
                                           db::TkavDAStoredProc& perfil,
                                           const TVentaPromedioDiaria& venta,
                                           const db::TkavDAQuery& puntoReorden) {
    const Sentencias s = Describirlas(t, articulos, numArticulos, perfil, venta, puntoReorden);
    const auto aplicaEn =
        std::find(s.llamada.salidas.begin(), s.llamada.salidas.end(), "APLICA_CALCULO_NIVELES_INV");
    const std::string& tipoAplica =
        s.llamada.tiposSalida[static_cast<std::size_t>(aplicaEn - s.llamada.salidas.begin())];
    const std::optional<std::string> aplica = CondicionAplica(tipoAplica);
    if (!aplica)
        NoSePuede(s.llamada.sentencia, "da la salida APLICA_CALCULO_NIVELES_INV de tipo " +
                                           tipoAplica + ", que un bloque no lee como sí o no");
    periodo = venta.ColumnaPeriodo() ? venta.ColumnaPeriodo() : "";
    Tipos(s);
    TDisenoBloque bloque;
    Entradas(bloque, s);
    Salidas(bloque, s);
    const std::string cuerpo = Cuerpo(bloque, s, *aplica);
    PrepararTexto(lectura, t, bloque.Texto(cuerpo), kLectura);
}

// The block's inputs: the queries' parameters but the article, and the profile of the
// warehouse; each bound by its entry of Asignadores.
void TLoteArticulos::Impl::Entradas(TDisenoBloque& bloque, const Sentencias& s) {
    for (const auto& [nombre, tipo] : s.parametros)
        if (nombre != "ARTICULO_ID") bloque.Entrada(nombre, tipo, s.ventas.sentencia);
    bloque.Entrada("V_PERFIL_DIAS_INV_ALM_ID", s.TipoEntrada("V_PERFIL_DIAS_INV_ALM_ID"));
    asignadores.clear();
    for (const std::string& nombre : bloque.Entradas()) {
        const auto it = Asignadores().find(nombre);
        if (it == Asignadores().end())
            NoSePuede(kLectura, "tiene la entrada " + nombre + ", que nadie asigna");
        asignadores.push_back(&it->second);
    }
}

// How each field of the stream comes back: only types whose text is exact travel as text.
void TLoteArticulos::Impl::Tipos(const Sentencias& s) {
    const auto exacto = [](const Descrito& d, const std::string& salida, const std::string& tipo,
                           const char* que) {
        const std::optional<TTextoExacto> t = TextoExacto(tipo);
        if (!t)
            NoSePuede(d.sentencia, std::string("da ") + que + " " + Mostrable(salida) +
                                       " de tipo " + tipo +
                                       ", que el bloque no lleva exacto como texto");
        return *t;
    };
    for (std::size_t j = 0; j < std::size(kPerfil); ++j) {
        const auto en = std::find(s.llamada.salidas.begin(), s.llamada.salidas.end(), kPerfil[j]);
        campos.perfil[j] =
            exacto(s.llamada, kPerfil[j],
                   s.llamada.tiposSalida[static_cast<std::size_t>(en - s.llamada.salidas.begin())],
                   "la salida");
    }
    campos.reorden = exacto(s.reorden, "PUNTO_REORDEN", s.reorden.tiposSalida[0], "la columna");
    campos.anio = exacto(s.ventas, "ANIO", s.ventas.tiposSalida[1], "la columna");
    const std::size_t columnaPeriodo = periodo == "MES" ? 2 : 3;
    campos.periodo = exacto(s.ventas, kColumnasVentas[columnaPeriodo],
                            s.ventas.tiposSalida[columnaPeriodo], "la columna");
    campos.unidades = exacto(s.ventas, "UNIDADES", s.ventas.tiposSalida[4], "la columna");
    campos.unidadesJuegos = exacto(s.juegos, "UNIDADES", s.juegos.tiposSalida[4], "la columna");
    const auto [largo, juego] = Texto(s.articulos.tiposSalida[1]);
    if (juego.empty() || largo > kNombreMaximo)
        NoSePuede(kArticulos, "da la columna NOMBRE de tipo " + s.articulos.tiposSalida[1] +
                                  ", que el bloque no lleva como texto");
    if (Texto(s.ventas.tiposSalida[0]).second.empty())
        NoSePuede(kVentas, "da la columna NATURALEZA_CONCEPTO de tipo " + s.ventas.tiposSalida[0] +
                               ", no de texto");
}

// The block's columns: K_, the article count (the first row's, K_ = 3) and the stream (the
// other rows', K_ = 4), in the name's character set.
void TLoteArticulos::Impl::Salidas(TDisenoBloque& bloque, const Sentencias& s) {
    const auto [largo, juego] = Texto(s.articulos.tiposSalida[1]);
    const bool ancho = juego == "UTF8" || juego == "UNICODE_FSS";
    columnaK = bloque.Salida("K_", "SMALLINT");
    columnaNumArticulos = bloque.Salida("NUM_ARTS_", s.numArticulos.tiposSalida[0]);
    // A record, an article's records and a row, each declared long enough for the next step's
    // concatenation: a row and an article's records together are at most kFila characters.
    porArticulo = largo + 3000;
    limite = (ancho ? kFila / 4 : kFila) - porArticulo;
    columnaTexto =
        bloque.Salida("T_", "VARCHAR(" + std::to_string(limite) + ") CHARACTER SET " + juego);
    bloque.Variable("A_", "VARCHAR(" + std::to_string(porArticulo) + ") CHARACTER SET " + juego,
                    "''");
    bloque.Variable("R_", "VARCHAR(" + std::to_string(largo + 1000) + ") CHARACTER SET " + juego);
}

// First a row with the article count. Then the stream, per article of the article query in
// its order: a header record with the article, its name, the profile procedure's outputs and,
// when its profile applies, the stored reorder point (its first row); then, when it applies,
// a record per sales row of each query. A record goes to the next row when it does not fit in
// this one, so that none is ever split.
//   A<id>,<name's length>:<name>,<5 profile outputs>,<1: applies, else 0>,<reorder point>;
//   V|J E|S <year>/<period>/<units>;    (V: own sales, J: kits'; E: a return)
std::string TLoteArticulos::Impl::Cuerpo(TDisenoBloque& bloque, const Sentencias& s,
                                         const std::string& aplica) const {
    bloque.Variable("ARTICULO_ID", s.parametros.at("ARTICULO_ID"));
    bloque.Variable("V_ARTICULO_ID", s.TipoEntrada("V_ARTICULO_ID"));
    bloque.Variable("ARTICULO_", s.articulos.tiposSalida[0]);
    bloque.Variable("NOMBRE_", s.articulos.tiposSalida[1]);
    bloque.Variable("PUNTO_REORDEN_", s.reorden.tiposSalida[0]);
    bloque.Variable("L_", "CHAR(1)");
    for (std::size_t i = 0; i < s.llamada.salidas.size(); ++i)
        bloque.Variable(s.llamada.salidas[i], s.llamada.tiposSalida[i], {}, s.llamada.sentencia);
    const char* const ventas[] = {"NAT_", "ANIO_", "MES_", "SEMANA_", "UV_"};
    for (std::size_t i = 0; i < std::size(ventas); ++i)
        bloque.Variable(ventas[i], s.ventas.tiposSalida[i]);
    bloque.Variable("UJ_", s.juegos.tiposSalida[4]);
    // As the calculation reads the nature: its text, without the blanks that pad a CHAR.
    // A one-character nature is "E" exactly when its code is; a longer one, when it is one
    // character once a CHAR's padding is gone.
    const std::string& tipoNat = s.ventas.tiposSalida[0];
    const std::string nat = tipoNat.rfind("CHAR(", 0) == 0 ? "TRIM(TRAILING FROM NAT_)" : "NAT_";
    const std::string entrada =
        Texto(tipoNat).first == 1 ? "ASCII_VAL(NAT_) = 69"
                                  : "OCTET_LENGTH(" + nat + ") = 1 AND ASCII_VAL(" + nat + ") = 69";
    const std::string anio = periodo.empty() ? "'~'" : ComoTexto("ANIO_");
    const std::string per = periodo.empty() ? "'~'" : ComoTexto(periodo + "_");
    // The article's records join the row, which goes first when they do not fit in it.
    const auto volcar = [&](const std::string& sangria) {
        return sangria + "IF (CHAR_LENGTH(T_) + CHAR_LENGTH(A_) > " + std::to_string(limite) +
               ") THEN\n" + sangria + "BEGIN\n" + sangria + "  SUSPEND;\n" + sangria +
               "  T_ = '';\n" + sangria + "END\n" + sangria + "T_ = T_ || A_;\n" + sangria +
               "A_ = '';\n";
    };
    // A record joins the article's, which go to the row first when they are full.
    const auto anadir = [&](const std::string& sangria) {
        return sangria + "IF (CHAR_LENGTH(A_) + CHAR_LENGTH(R_) > " + std::to_string(porArticulo) +
               ") THEN\n" + sangria + "BEGIN\n" + volcar(sangria + "  ") + sangria + "END\n" +
               sangria + "A_ = A_ || R_;\n";
    };
    const auto venta = [&](const Descrito& d, const char* marca, const char* unidades) {
        return "      FOR " + d.texto +
               "\n      INTO :NAT_, :ANIO_, :MES_, :SEMANA_, :" + unidades +
               " DO\n      BEGIN\n        R_ = '" + marca + "' || IIF(" + entrada +
               ", 'E', 'S') || " + anio + " || '/' || " + per + " || '/' || " +
               ComoTexto(unidades) + " || ';';\n" + anadir("        ") + "      END\n";
    };
    std::string sql = "BEGIN\n  K_ = 3;\n  FOR " + s.numArticulos.texto +
                      "\n  INTO :NUM_ARTS_ DO LEAVE;\n  SUSPEND;\n  NUM_ARTS_ = NULL;\n" +
                      "  K_ = 4;\n  T_ = '';\n  FOR " + s.articulos.texto +
                      "\n  INTO :ARTICULO_, :NOMBRE_ DO\n  BEGIN\n" +
                      "    V_ARTICULO_ID = ARTICULO_;\n    ARTICULO_ID = ARTICULO_;\n    " +
                      s.llamada.texto + "\n    RETURNING_VALUES ";
    for (std::size_t i = 0; i < s.llamada.salidas.size(); ++i)
        sql += (i ? ", :" : ":") + s.llamada.salidas[i];
    sql += ";\n    PUNTO_REORDEN_ = NULL;\n    L_ = '0';\n    IF (" + aplica +
           ") THEN\n    BEGIN\n      L_ = '1';\n      FOR " + s.reorden.texto +
           "\n      INTO :PUNTO_REORDEN_ DO LEAVE;\n    END\n" + "    R_ = 'A' || " +
           ComoTexto("ARTICULO_") + " || ',' || CHAR_LENGTH(COALESCE(NOMBRE_, '')) || ':' || " +
           "COALESCE(NOMBRE_, '')";
    for (const char* salida : kPerfil) sql += " || ',' || " + ComoTexto(salida);
    sql += " || ',' || L_ || ',' || " + ComoTexto("PUNTO_REORDEN_") + " || ';';\n" +
           anadir("    ") + "    IF (" + aplica + ") THEN\n    BEGIN\n" +
           venta(s.ventas, "V", "UV_") + venta(s.juegos, "J", "UJ_") + "    END\n" +
           volcar("    ") + "  END\n  IF (T_ <> '') THEN\n    SUSPEND;\nEND";
    return sql;
}

// The write block, built around the procedure's call as its component prepared it.
void TLoteArticulos::Impl::PrepararEscritura(db::TkavDATransaction& t,
                                             db::TkavDAStoredProc& niveles) {
    const Descrito llamada = DescribirLlamada(niveles);
    if (std::set<std::string>(llamada.entradas.begin(), llamada.entradas.end()) !=
            std::set<std::string>(std::begin(kNiveles), std::end(kNiveles)) ||
        llamada.entradas.size() != std::size(kNiveles))
        NoSePuede(llamada.sentencia,
                  "no recibe exactamente V_ALMACEN_ID, V_ARTICULO_ID, "
                  "V_INVENTARIO_MAXIMO, V_INVENTARIO_MINIMO y V_PUNTO_REORDEN");
    std::map<std::string, std::string> tipo;
    for (std::size_t i = 0; i < llamada.entradas.size(); ++i)
        tipo[llamada.entradas[i]] = llamada.tiposEntrada[i];
    PrepararTexto(escritura, t, TextoEscritura(llamada, tipo), kEscritura);
}

// The write block: the warehouse, the records of the articles whose levels are whole numbers
// (their text is exact), "<article>,<maximum>,<minimum>,<reorder point>;", and kTipados typed
// slots for the others, each named by a record "#<slot>;" at its article's place. A
// sub-procedure calls the procedure, so that each call is a few words.
std::string TLoteArticulos::Impl::TextoEscritura(const Descrito& llamada,
                                                 std::map<std::string, std::string>& tipo) {
    TDisenoBloque bloque;
    almacenEscritura = bloque.Entrada("W_", tipo["V_ALMACEN_ID"]);
    const std::string registro = "VARCHAR(" + std::to_string(kRegistros) + ") CHARACTER SET ASCII";
    std::string partes;
    for (std::size_t k = 0; k < kPartes; ++k) {
        const std::string nombre = "P" + std::to_string(k + 1) + "_";
        registrosEscritura[k] = bloque.Entrada(nombre, registro);
        partes += " WHEN " + std::to_string(k + 1) + " THEN " + nombre;
    }
    bloque.Variable("P_", registro);
    bloque.Variable("K_", "INTEGER", "0");
    slotsEscritura.clear();
    std::string parametros;
    for (const char* nombre : kNiveles)
        parametros += (parametros.empty() ? "" : ", ") + std::string(nombre) + " " + tipo[nombre];
    bloque.Subprocedimiento(
        "G_", parametros,
        "BEGIN\n  IF (V_ARTICULO_ID IS NOT NULL) THEN\n    " + llamada.texto + ";\nEND");
    bloque.Variable("I_", "INTEGER", "1");
    bloque.Variable("J_", "INTEGER");
    bloque.Variable("S_", "INTEGER");
    bloque.Variable("A_", tipo["V_ARTICULO_ID"]);
    bloque.Variable("X_", tipo["V_INVENTARIO_MAXIMO"]);
    bloque.Variable("N_", tipo["V_INVENTARIO_MINIMO"]);
    bloque.Variable("R_", tipo["V_PUNTO_REORDEN"]);
    std::string llamadas;
    for (std::size_t k = 0; k < kTipados; ++k) {
        const std::string n = std::to_string(k + 1);
        slotsEscritura.push_back({bloque.Entrada("A" + n, tipo["V_ARTICULO_ID"]),
                                  bloque.Entrada("X" + n, tipo["V_INVENTARIO_MAXIMO"]),
                                  bloque.Entrada("N" + n, tipo["V_INVENTARIO_MINIMO"]),
                                  bloque.Entrada("R" + n, tipo["V_PUNTO_REORDEN"])});
        llamadas += "      IF (S_ = " + n + ") THEN EXECUTE PROCEDURE G_(:W_, :A" + n + ", :X" + n +
                    ", :N" + n + ", :R" + n + ");\n";
    }
    const auto campo = [](const char* variable, char fin) {
        return std::string("      J_ = POSITION('") + fin + "', P_, I_);\n      " + variable +
               " = SUBSTRING(P_ FROM I_ FOR J_ - I_);\n      I_ = J_ + 1;\n";
    };
    return bloque.Texto(
        "BEGIN\n  WHILE (K_ < " + std::to_string(kPartes) + ") DO\n  BEGIN\n  K_ = K_ + 1;\n" +
        "  P_ = CASE K_" + partes + " END;\n  I_ = 1;\n" +
        "  WHILE (I_ <= CHAR_LENGTH(P_)) DO\n  BEGIN\n"
        "    IF (SUBSTRING(P_ FROM I_ FOR 1) = '#') THEN\n    BEGIN\n      I_ = I_ + 1;\n" +
        campo("S_", ';') + llamadas + "    END\n    ELSE\n    BEGIN\n" + campo("A_", ',') +
        campo("X_", ',') + campo("N_", ',') + campo("R_", ';') +
        "      EXECUTE PROCEDURE G_(:W_, :A_, :X_, :N_, :R_);\n    END\n  END\n  END\nEND");
}

std::int32_t TLoteArticulos::Abrir(std::int32_t almacenId, std::int32_t perfilAlmacenId,
                                   const TVentaPromedioDiaria& venta) {
    Impl& d = *impl_;
    db::TkavDAParams& p = d.lectura.Params();
    const Argumentos argumentos{almacenId, perfilAlmacenId, venta};
    for (std::size_t i = 0; i < d.asignadores.size(); ++i)
        (*d.asignadores[i])(argumentos, p.Items(static_cast<std::int32_t>(i)).Value());
    d.fila.clear();
    d.posicion = 0;
    d.terminada = false;
    d.lectura.Execute();
    if (!d.lectura.Fetch() || d.Entero(d.columnaK) != 3)
        throw db::EDatabaseError("The batch read gave rows out of order");
    // As the article-by-article path reads NUM_ARTS: a 64-bit integer, then its range.
    const std::int64_t n = d.Entero(d.columnaNumArticulos);
    if (n < INT32_MIN || n > INT32_MAX)
        throw db::EDatabaseError("Value of field NUM_ARTS out of the integer range");
    return static_cast<std::int32_t>(n);
}

std::int64_t TLoteArticulos::Impl::Entero(std::size_t columna) const {
    return db::firebird::ValueAsLargeInt(
        lectura.Statement().GetValue(static_cast<unsigned>(columna)));
}

// The kind of the stream's next record ('A', 'V' or 'J'), fetching the next row when this one
// is done; 0 at the end.
char TLoteArticulos::Impl::Siguiente() {
    while (posicion >= fila.size()) {
        if (terminada || !lectura.Fetch()) {
            terminada = true;
            return 0;
        }
        const db::firebird::Value t =
            lectura.Statement().GetValue(static_cast<unsigned>(columnaTexto));
        if (Entero(columnaK) != 4 || t.IsNull() || db::firebird::ValueAsString(t).empty())
            throw db::EDatabaseError("The batch read gave rows out of order");
        fila = db::firebird::ValueAsString(t);
        posicion = 0;
    }
    return fila[posicion];
}

// The text from here to the next `fin`, which is passed.
std::string_view TLoteArticulos::Impl::Hasta(char fin) {
    const std::size_t en = fila.find(fin, posicion);
    if (en == std::string::npos) throw db::EDatabaseError("The batch read gave a broken record");
    const std::string_view campo = std::string_view(fila).substr(posicion, en - posicion);
    posicion = en + 1;
    return campo;
}

// A header record: the article, its name, its profile and its stored reorder point.
void TLoteArticulos::Impl::Cabecera(TArticuloLeido& a) {
    ++posicion;  // 'A'
    const db::firebird::Value id = DeTexto({}, Hasta(','));
    const std::int64_t largo = DeTexto({}, Hasta(':')).i;
    if (largo < 0 || posicion + static_cast<std::size_t>(largo) >= fila.size())
        throw db::EDatabaseError("The batch read gave a broken record");
    a = {};
    a.Id = static_cast<std::int32_t>(db::firebird::ValueAsLargeInt(id));
    a.Nombre = fila.substr(posicion, static_cast<std::size_t>(largo));
    posicion += static_cast<std::size_t>(largo);
    if (fila[posicion++] != ',') throw db::EDatabaseError("The batch read gave a broken record");
    db::firebird::Value* perfil[] = {&a.Datos.PerfilDiasInvId, &a.Datos.DiasInvMax,
                                     &a.Datos.DiasInvMin, &a.Datos.DiasEntregaProm,
                                     &a.Datos.Aplica};
    for (std::size_t j = 0; j < std::size(perfil); ++j)
        *perfil[j] = DeTexto(campos.perfil[j], Hasta(','));
    const std::string_view leido = Hasta(',');
    a.Datos.PuntoReorden = DeTexto(campos.reorden, Hasta(';'));
    // The block and the calculation must agree on which articles apply.
    if ((leido == "1") != db::firebird::ValueAsBoolean(a.Datos.Aplica))
        throw db::EDatabaseError("The batch read disagrees on an article's profile");
}

// A sales record, read as the calculation reads a sales row: the nature, the year and period
// for weeks or months, the units.
void TLoteArticulos::Impl::Venta(TArticuloLeido& a) {
    const bool juego = fila[posicion] == 'J';
    if (posicion + 2 >= fila.size())
        throw db::EDatabaseError("The batch read gave a broken record");
    TVenta v;
    v.Entrada = fila[posicion + 1] == 'E';
    posicion += 2;
    const db::firebird::Value anio = DeTexto(campos.anio, Hasta('/'));
    const db::firebird::Value per = DeTexto(campos.periodo, Hasta('/'));
    if (!periodo.empty()) {
        v.Anio = db::ValueAsInteger(anio, "ANIO");
        (periodo == "MES" ? v.Mes : v.Semana) = db::ValueAsInteger(per, periodo);
    }
    v.Unidades = db::firebird::ValueAsFloat(
        DeTexto(juego ? campos.unidadesJuegos : campos.unidades, Hasta(';')));
    (juego ? a.Datos.Juegos : a.Datos.Ventas).push_back(v);
}

bool TLoteArticulos::Siguiente(TArticuloLeido& a) {
    Impl& d = *impl_;
    const char tipo = d.Siguiente();
    if (tipo == 0) return false;
    if (tipo != 'A') throw db::EDatabaseError("The batch read gave rows out of order");
    d.Cabecera(a);
    for (char t = d.Siguiente(); t == 'V' || t == 'J'; t = d.Siguiente()) d.Venta(a);
    return true;
}

void TLoteArticulos::Cerrar() noexcept {
    Descartar();
    impl_->fila.clear();
    impl_->posicion = 0;
    impl_->terminada = true;
    impl_->lectura.CloseCursor();
}

std::size_t TLoteArticulos::Capacidad() const noexcept {
    return kPorEscritura;
}

namespace {

// The text of a level that is a whole number a double holds exactly, as the engine reads it
// back; none for another (a fraction, a negative zero, one beyond 2^53).
std::optional<std::string> TextoEntero(double v) {
    if (!(std::abs(v) < 9007199254740992.0) || v != std::trunc(v) || (v == 0 && std::signbit(v)))
        return std::nullopt;
    char texto[24];
    const auto [fin, error] =
        std::to_chars(texto, texto + sizeof texto, static_cast<std::int64_t>(v));
    return std::string(texto, fin);
}

// The record of an article whose levels are whole numbers; none for another.
std::optional<std::string> Registro(const TNivelArticulo& n) {
    std::string r = std::to_string(n.ArticuloId);
    for (const double v : {n.Niveles.InvMaximo, n.Niveles.InvMinimo, n.Niveles.PuntoReorden}) {
        const std::optional<std::string> texto = TextoEntero(v);
        if (!texto) return std::nullopt;
        r += "," + *texto;
    }
    return r + ";";
}

}  // namespace

bool TLoteArticulos::Cabe(const TNivelArticulo& nivel) const {
    const Impl& d = *impl_;
    if (d.pendientes >= kPorEscritura) return false;
    const std::optional<std::string> r = Registro(nivel);
    const std::size_t largo = r ? r->size() : std::to_string(d.tipados.size() + 1).size() + 2;
    return d.Parte(largo) && (r || d.tipados.size() < kTipados);
}

void TLoteArticulos::Anadir(const TNivelArticulo& nivel) {
    Impl& d = *impl_;
    std::optional<std::string> r = Registro(nivel);
    if (!r) {
        d.tipados.push_back(nivel);
        r = "#" + std::to_string(d.tipados.size()) + ";";
    }
    d.registros.at(d.Parte(r->size()).value()) += *r;
    ++d.pendientes;
}

void TLoteArticulos::Escribir(std::int32_t almacenId) {
    Impl& d = *impl_;
    if (d.pendientes == 0) return;
    db::TkavDAParams& p = d.escritura.Params();
    const auto marcador = [&](std::size_t i) -> Value& {
        return p.Items(static_cast<std::int32_t>(i)).Value();
    };
    marcador(d.almacenEscritura).SetInt(almacenId);
    for (std::size_t k = 0; k < kPartes; ++k)
        marcador(d.registrosEscritura[k]).SetText(d.registros[k]);
    for (std::size_t k = 0; k < d.slotsEscritura.size(); ++k) {
        const auto& slot = d.slotsEscritura[k];
        if (k >= d.tipados.size()) {
            for (std::size_t m : slot) marcador(m).SetNull();
            continue;
        }
        const TNivelArticulo& n = d.tipados[k];
        marcador(slot[0]).SetInt(n.ArticuloId);
        marcador(slot[1]).SetFloat(n.Niveles.InvMaximo);
        marcador(slot[2]).SetFloat(n.Niveles.InvMinimo);
        marcador(slot[3]).SetFloat(n.Niveles.PuntoReorden);
    }
    Descartar();
    d.escritura.Execute();
}

void TLoteArticulos::Descartar() noexcept {
    for (std::string& parte : impl_->registros) parte.clear();
    impl_->tipados.clear();
    impl_->pendientes = 0;
}

}  // namespace orbisal::calc
