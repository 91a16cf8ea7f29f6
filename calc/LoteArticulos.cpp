// The read block of a warehouse and the write block of a batch of articles.
#include "calc/LoteArticulos.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>

#include "calc/DisenoBloque.h"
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
Descrito Describir(const db::firebird::Statement& st, const std::string& texto,
                   const std::string& sentencia, const char* columna) {
    Descrito d{sentencia, texto, db::firebird::ScanParams(texto).Names, {}, {}, {}};
    for (unsigned i = 0; i < st.InputCount(); ++i) {
        d.tiposEntrada.push_back(st.InputTypeName(i));
        if (d.tiposEntrada.back().empty())
            NoSePuede(sentencia, "recibe el parámetro " + Mostrable(d.entradas[i]) +
                                     ", de un tipo que un bloque no declara");
    }
    for (unsigned i = 0; i < st.ColumnCount(); ++i) {
        d.salidas.push_back(st.ColumnName(i));
        d.tiposSalida.push_back(st.ColumnTypeName(i));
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
// Sales rows travel kGrupo to a block row. Every row the engine hands over has a cost of its
// own, and every column of it another, unused slots included: eight rows to a block row is
// where the two balance for a few tens of rows per article.
constexpr std::size_t kGrupo = 8;

std::string Nombre(const std::string& prefijo, std::size_t i) {
    return prefijo + std::to_string(i + 1);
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
    // The columns of one slot of sales rows; the year and the period only for weeks or months.
    struct Ranura {
        std::size_t naturaleza = 0, anio = 0, periodo = 0, unidades = 0, unidadesJuegos = 0;
    };
    // The columns a read takes an article's profile from.
    struct ColumnasPerfil {
        std::size_t k = 0, c = 0, leido = 0, reorden = 0, numArticulos = 0, articulo = 0,
                    nombre = 0;
        std::size_t perfil[std::size(kPerfil)] = {};
    };

    db::TkavDASQL lectura, escritura;
    std::vector<const Asignador*> asignadores;  // one per input of the read block, in order
    ColumnasPerfil columnas;
    std::vector<Ranura> ranuras;
    // The period column read with ANIO ("MES" or "SEMANA"); empty when neither is read.
    std::string periodo;
    // The write block's markers: the warehouse's, then four per slot.
    std::size_t almacenEscritura = 0;
    std::vector<std::array<std::size_t, 4>> slotsEscritura;
    // The read's buffer holds an article's first row that Siguiente has not taken yet.
    bool filaPendiente = false;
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
    std::string TextoEscritura(const Descrito& llamada, std::map<std::string, std::string>& tipo,
                               std::size_t slotsTexto, bool marcar);
    std::int64_t Entero(std::size_t columna) const;
    std::string Agrupar(const std::string& cursor, const char* unidades,
                        const std::string& despues) const;
    void LeerFilas(std::int64_t filas, std::vector<TVenta>& destino, bool juegos) const;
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

// Fetches the cursor's rows kGrupo at a time into the slots, one block row per full group and
// one for the rest; C_ counts a row's sales rows. The year and period columns the calculation
// does not read go to variables of their own. `despues` runs after each block row.
std::string TLoteArticulos::Impl::Agrupar(const std::string& cursor, const char* unidades,
                                          const std::string& despues) const {
    std::string sql = "      OPEN " + cursor + ";\n      WHILE (TRUE) DO\n      BEGIN\n";
    for (std::size_t f = 0; f < kGrupo; ++f) {
        sql += "        FETCH " + cursor + " INTO :" + Nombre("NAT_", f) +
               ", :" + (periodo.empty() ? "X_ANIO_" : Nombre("ANIO_", f)) +
               ", :" + (periodo == "MES" ? Nombre("PER_", f) : "X_MES_") +
               ", :" + (periodo == "SEMANA" ? Nombre("PER_", f) : "X_SEMANA_") +
               ", :" + Nombre(unidades, f) + ";\n        IF (ROW_COUNT = 0) THEN\n        BEGIN\n" +
               "          C_ = " + std::to_string(f) + ";\n          LEAVE;\n        END\n";
    }
    return sql + "        C_ = " + std::to_string(kGrupo) + ";\n        SUSPEND;\n" + despues +
           "      END\n      CLOSE " + cursor + ";\n";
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
    Sentencias s{DescribirLlamada(perfil),
                 Describir(t, venta.QryVentas().StatementText(), kVentas, "la columna"),
                 Describir(t, venta.QryVentasJuegos().StatementText(), kJuegos, "la columna"),
                 Describir(t, puntoReorden.StatementText(), kReorden, "la columna"),
                 Describir(t, articulos.StatementText(), kArticulos, "la columna"),
                 Describir(t, numArticulos.StatementText(), kNumArticulos, "la columna"),
                 {}};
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

// The block's columns: K_, C_, LEIDO_, the article count, the article and its name, the
// procedure's outputs under their own names, the stored reorder point, then kGrupo slots of the
// sales columns the calculation reads: the nature, the year and the period for weeks or months,
// then the units of each query (which may differ in type).
void TLoteArticulos::Impl::Salidas(TDisenoBloque& bloque, const Sentencias& s) {
    columnas.k = bloque.Salida("K_", "SMALLINT");
    columnas.c = bloque.Salida("C_", "SMALLINT");
    columnas.leido = bloque.Salida("LEIDO_", "SMALLINT");
    columnas.numArticulos = bloque.Salida("NUM_ARTS_", s.numArticulos.tiposSalida[0]);
    columnas.articulo = bloque.Salida("ARTICULO_", s.articulos.tiposSalida[0]);
    columnas.nombre = bloque.Salida("NOMBRE_", s.articulos.tiposSalida[1]);
    for (std::size_t i = 0; i < s.llamada.salidas.size(); ++i)
        bloque.Salida(s.llamada.salidas[i], s.llamada.tiposSalida[i], s.llamada.sentencia);
    for (std::size_t j = 0; j < std::size(kPerfil); ++j)
        columnas.perfil[j] = bloque.Columna(kPerfil[j]);
    columnas.reorden = bloque.Salida("PUNTO_REORDEN_", s.reorden.tiposSalida[0]);
    ranuras.assign(kGrupo, {});
    for (std::size_t f = 0; f < kGrupo; ++f) {
        Ranura& r = ranuras[f];
        r.naturaleza = bloque.Salida(Nombre("NAT_", f), s.ventas.tiposSalida[0]);
        if (!periodo.empty()) {
            r.anio = bloque.Salida(Nombre("ANIO_", f), s.ventas.tiposSalida[1]);
            r.periodo =
                bloque.Salida(Nombre("PER_", f), s.ventas.tiposSalida[periodo == "MES" ? 2 : 3]);
        }
        r.unidades = bloque.Salida(Nombre("UV_", f), s.ventas.tiposSalida[4]);
        r.unidadesJuegos = bloque.Salida(Nombre("UJ_", f), s.juegos.tiposSalida[4]);
    }
}

// First a row with the article count (K_ = 3). Then per article of the article query, in its
// order: the profile procedure; when it applies, the stored reorder point (its first row) and
// both sales queries. An article's first block row is its profile's, with its first sales rows
// if it has any (K_ = 0); then its further sales rows (1) and kit sales rows (2), which carry
// no name or profile: nulls cost nothing on the wire.
std::string TLoteArticulos::Impl::Cuerpo(TDisenoBloque& bloque, const Sentencias& s,
                                         const std::string& aplica) const {
    bloque.Variable("ARTICULO_ID", s.parametros.at("ARTICULO_ID"));
    bloque.Variable("V_ARTICULO_ID", s.TipoEntrada("V_ARTICULO_ID"));
    bloque.Variable("X_ANIO_", s.ventas.tiposSalida[1]);
    bloque.Variable("X_MES_", s.ventas.tiposSalida[2]);
    bloque.Variable("X_SEMANA_", s.ventas.tiposSalida[3]);
    bloque.Cursor("CV_", s.ventas.texto);
    bloque.Cursor("CJ_", s.juegos.texto);
    std::string vaciar = "        NOMBRE_ = NULL;\n        PUNTO_REORDEN_ = NULL;\n";
    for (const std::string& salida : s.llamada.salidas)
        vaciar += "        " + salida + " = NULL;\n";
    std::string sql = "BEGIN\n  K_ = 3;\n  C_ = 0;\n  FOR " + s.numArticulos.texto +
                      "\n  INTO :NUM_ARTS_ DO LEAVE;\n  SUSPEND;\n  NUM_ARTS_ = NULL;\n  FOR " +
                      s.articulos.texto + "\n  INTO :ARTICULO_, :NOMBRE_ DO\n  BEGIN\n" +
                      "    V_ARTICULO_ID = ARTICULO_;\n    ARTICULO_ID = ARTICULO_;\n    " +
                      s.llamada.texto + "\n    RETURNING_VALUES ";
    for (std::size_t i = 0; i < s.llamada.salidas.size(); ++i)
        sql += (i ? ", :" : ":") + s.llamada.salidas[i];
    return sql + ";\n    K_ = 0;\n    C_ = 0;\n    LEIDO_ = 0;\n    PUNTO_REORDEN_ = NULL;\n" +
           "    IF (" + aplica + ") THEN\n    BEGIN\n      LEIDO_ = 1;\n      FOR " +
           s.reorden.texto + "\n      INTO :PUNTO_REORDEN_ DO LEAVE;\n" +
           Agrupar("CV_", "UV_", "        K_ = 1;\n" + vaciar) +
           "      IF (C_ > 0 OR K_ = 0) THEN SUSPEND;\n      K_ = 2;\n" + vaciar.substr(2) +
           Agrupar("CJ_", "UJ_", "") +
           "      IF (C_ > 0) THEN SUSPEND;\n    END\n    ELSE\n      SUSPEND;\n  END\nEND";
}

// The write block: the warehouse, then per slot the article and its three levels; a slot with
// no article stores nothing. Its slots are as many as its text can hold.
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
    // The most slots whose text fits: the text grows with the slots, so the count is searched.
    std::size_t cabe = 1, noCabe = 2;
    while (TextoEscritura(llamada, tipo, noCabe, false).size() <= kTextoMaximo) noCabe *= 2;
    while (noCabe - cabe > 1) {
        const std::size_t medio = (cabe + noCabe) / 2;
        (TextoEscritura(llamada, tipo, medio, false).size() <= kTextoMaximo ? cabe : noCabe) =
            medio;
    }
    PrepararTexto(escritura, t, TextoEscritura(llamada, tipo, cabe, true), kEscritura);
}

// The write block's text with `slotsTexto` slots: a sub-procedure that calls the procedure for
// an article that is there, called once per slot (a few words a slot, so that the text holds
// more). `marcar` keeps the markers' positions.
std::string TLoteArticulos::Impl::TextoEscritura(const Descrito& llamada,
                                                 std::map<std::string, std::string>& tipo,
                                                 std::size_t slotsTexto, bool marcar) {
    TDisenoBloque bloque;
    const std::size_t almacen = bloque.Entrada("W_", tipo["V_ALMACEN_ID"]);
    std::vector<std::array<std::size_t, 4>> slots;
    std::string parametros;
    for (const char* nombre : kNiveles)
        parametros += (parametros.empty() ? "" : ", ") + std::string(nombre) + " " + tipo[nombre];
    bloque.Subprocedimiento(
        "G_", parametros,
        "BEGIN\n  IF (V_ARTICULO_ID IS NOT NULL) THEN\n    " + llamada.texto + ";\nEND");
    std::string sql = "BEGIN\n";
    for (std::size_t k = 0; k < slotsTexto; ++k) {
        const std::string n = std::to_string(k + 1);
        slots.push_back({bloque.Entrada("A" + n, tipo["V_ARTICULO_ID"]),
                         bloque.Entrada("X" + n, tipo["V_INVENTARIO_MAXIMO"]),
                         bloque.Entrada("N" + n, tipo["V_INVENTARIO_MINIMO"]),
                         bloque.Entrada("R" + n, tipo["V_PUNTO_REORDEN"])});
        sql += "EXECUTE PROCEDURE G_(:W_, :A" + n + ", :X" + n + ", :N" + n + ", :R" + n + ");\n";
    }
    if (marcar) {
        almacenEscritura = almacen;
        slotsEscritura = std::move(slots);
    }
    return bloque.Texto(sql + "END");
}

std::int32_t TLoteArticulos::Abrir(std::int32_t almacenId, std::int32_t perfilAlmacenId,
                                   const TVentaPromedioDiaria& venta) {
    Impl& d = *impl_;
    db::TkavDAParams& p = d.lectura.Params();
    const Argumentos argumentos{almacenId, perfilAlmacenId, venta};
    for (std::size_t i = 0; i < d.asignadores.size(); ++i)
        (*d.asignadores[i])(argumentos, p.Items(static_cast<std::int32_t>(i)).Value());
    d.filaPendiente = false;
    d.terminada = false;
    d.lectura.Execute();
    if (!d.lectura.Fetch() || d.Entero(d.columnas.k) != 3)
        throw db::EDatabaseError("The batch read gave rows out of order");
    // As the article-by-article path reads NUM_ARTS: a 64-bit integer, then its range.
    const std::int64_t n = d.Entero(d.columnas.numArticulos);
    if (n < INT32_MIN || n > INT32_MAX)
        throw db::EDatabaseError("Value of field NUM_ARTS out of the integer range");
    return static_cast<std::int32_t>(n);
}

std::int64_t TLoteArticulos::Impl::Entero(std::size_t columna) const {
    return db::firebird::ValueAsLargeInt(
        lectura.Statement().GetValue(static_cast<unsigned>(columna)));
}

bool TLoteArticulos::Siguiente(TArticuloLeido& a) {
    Impl& d = *impl_;
    if (d.terminada || (!d.filaPendiente && !d.lectura.Fetch())) return false;
    d.filaPendiente = false;
    const db::firebird::Statement& st = d.lectura.Statement();
    const auto columna = [](std::size_t c) { return static_cast<unsigned>(c); };
    if (d.Entero(d.columnas.k) != 0)
        throw db::EDatabaseError("The batch read gave rows out of order");
    a = {};
    a.Id = static_cast<std::int32_t>(d.Entero(d.columnas.articulo));
    a.Nombre = db::firebird::ValueAsString(st.GetValue(columna(d.columnas.nombre)));
    Value* perfil[] = {&a.Datos.PerfilDiasInvId, &a.Datos.DiasInvMax, &a.Datos.DiasInvMin,
                       &a.Datos.DiasEntregaProm, &a.Datos.Aplica};
    for (std::size_t j = 0; j < std::size(perfil); ++j)
        st.GetValue(columna(d.columnas.perfil[j]), *perfil[j]);
    st.GetValue(columna(d.columnas.reorden), a.Datos.PuntoReorden);
    // The block and the calculation must agree on which articles apply.
    if ((d.Entero(d.columnas.leido) == 1) != db::firebird::ValueAsBoolean(a.Datos.Aplica))
        throw db::EDatabaseError("The batch read disagrees on an article's profile");
    for (std::int64_t k = 0;; k = d.Entero(d.columnas.k)) {
        const std::int64_t c = d.Entero(d.columnas.c);
        if (c < 0 || c > static_cast<std::int64_t>(kGrupo))
            throw db::EDatabaseError("The batch read gave a group of another size");
        d.LeerFilas(c, k == 2 ? a.Datos.Juegos : a.Datos.Ventas, k == 2);
        if (!d.lectura.Fetch()) {
            d.terminada = true;
            break;
        }
        if (d.Entero(d.columnas.k) == 0) {
            d.filaPendiente = true;
            break;
        }
    }
    return true;
}

void TLoteArticulos::Cerrar() noexcept {
    impl_->filaPendiente = false;
    impl_->terminada = true;
    impl_->lectura.CloseCursor();
}

// The first `filas` slots of the current block row, read as the calculation reads a sales
// row: the nature, the year and period for weeks or months, the units.
void TLoteArticulos::Impl::LeerFilas(std::int64_t filas, std::vector<TVenta>& destino,
                                     bool juegos) const {
    const db::firebird::Statement& st = lectura.Statement();
    Value x;
    for (std::int64_t f = 0; f < filas; ++f) {
        const Ranura& r = ranuras[static_cast<std::size_t>(f)];
        TVenta v;
        st.GetValue(static_cast<unsigned>(r.naturaleza), x);
        v.Entrada = db::firebird::ValueAsString(x) == "E";
        if (!periodo.empty()) {
            st.GetValue(static_cast<unsigned>(r.anio), x);
            v.Anio = db::ValueAsInteger(x, "ANIO");
            st.GetValue(static_cast<unsigned>(r.periodo), x);
            (periodo == "MES" ? v.Mes : v.Semana) = db::ValueAsInteger(x, periodo);
        }
        st.GetValue(static_cast<unsigned>(juegos ? r.unidadesJuegos : r.unidades), x);
        v.Unidades = db::firebird::ValueAsFloat(x);
        destino.push_back(v);
    }
}

std::size_t TLoteArticulos::Capacidad() const noexcept {
    return impl_->slotsEscritura.size();
}

void TLoteArticulos::Escribir(std::int32_t almacenId, const std::vector<TNivelArticulo>& niveles) {
    Impl& d = *impl_;
    if (niveles.size() > d.slotsEscritura.size())
        throw db::EDatabaseError("More levels than the write block carries");
    db::TkavDAParams& p = d.escritura.Params();
    const auto marcador = [&](std::size_t i) -> Value& {
        return p.Items(static_cast<std::int32_t>(i)).Value();
    };
    marcador(d.almacenEscritura).SetInt(almacenId);
    for (std::size_t k = 0; k < d.slotsEscritura.size(); ++k) {
        const auto& slot = d.slotsEscritura[k];
        if (k >= niveles.size()) {
            for (std::size_t m : slot) marcador(m).SetNull();
            continue;
        }
        const TNivelArticulo& n = niveles[k];
        marcador(slot[0]).SetInt(n.ArticuloId);
        marcador(slot[1]).SetFloat(n.Niveles.InvMaximo);
        marcador(slot[2]).SetFloat(n.Niveles.InvMinimo);
        marcador(slot[3]).SetFloat(n.Niveles.PuntoReorden);
    }
    d.escritura.Execute();
}

}  // namespace orbisal::calc
