// The read block: the queries and the procedure it carries put together in one statement, its
// inputs and how a read binds them, and the text records its rows carry.
#include "calc/LoteArticulosImpl.h"

#include <algorithm>

#include "platform/Text1252.h"

namespace orbisal::calc {

using namespace detail;

namespace {

using db::firebird::Value;

// The block's test of the procedure's "applies" output, as the calculation reads it.
std::optional<std::string> CondicionAplica(const std::string& tipo) {
    if (tipo == "BOOLEAN") return "APLICA_CALCULO_NIVELES_INV IS TRUE";
    if (tipo.find("CHAR") != std::string::npos || tipo == "DATE" || tipo == "TIME" ||
        tipo == "TIMESTAMP")
        return std::nullopt;
    return "APLICA_CALCULO_NIVELES_INV <> 0";
}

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

// The bytes a character of the name's character set may take: four in a four-byte one.
std::size_t Bytes(const std::string& juego) {
    return juego == "UTF8" || juego == "UNICODE_FSS" ? 4 : 1;
}

// The characters of a row in the name's character set: a quarter in a four-byte one.
std::size_t Caracteres(const TLimitesLote& limites, const std::string& juego) {
    return limites.Fila / Bytes(juego);
}

// The bytes the block gathers records in before they join the row, at least. The engine
// clears a variable's whole declared length each time a record is added to it, so the records
// gather in a short variable, and only that joins the long row. The engine builds a
// concatenation of up to 2,048 bytes in a buffer of its own and a longer one in memory it asks
// for each time: just under that is the least work per record.
constexpr std::size_t kJuntos = 2000;

// When the block reads the stored reorder point: for an article whose profile applies and whose
// delivery days the calculation may read as 0 (null reads so), the one case it keeps that point
// in. A fraction below 1 is taken as possibly 0, whatever the client's rounding; days of a type
// that is not a number leave the point read for every article that applies.
std::string CondicionReorden(const std::string& aplica, const TTextoExacto& entrega) {
    if (entrega.clase == TTextoExacto::Clase::Logico) return aplica;
    return "(" + aplica + ") AND COALESCE(ABS(" + std::string(kPerfil[3]) + "), 0) < 1";
}

}  // namespace

namespace detail {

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
        // The warehouses a count pass counts; the slots beyond them are null, and count nothing.
        for (std::size_t k = 0; k < kAlmacenesPorCuenta; ++k)
            t.emplace(ParametroCuenta(k + 1), [k](const Argumentos& a, Value& v) {
                if (k < a.contar.size())
                    v.SetInt(a.contar[k]);
                else
                    v.SetNull();
            });
        return t;
    }();
    return tabla;
}

}  // namespace detail

void TLoteArticulos::Impl::PrepararLectura(db::TkavDATransaction& t,
                                           const db::TkavDAQuery& articulos,
                                           const db::TkavDAQuery& numArticulos,
                                           db::TkavDAStoredProc& perfil,
                                           const TVentaPromedioDiaria& venta,
                                           const db::TkavDAQuery& puntoReorden) {
    const Sentencias s = Describirlas(t, articulos, numArticulos, perfil, venta, puntoReorden,
                                      limites.AlmacenesPorCuenta);
    const auto aplicaEn =
        std::find(s.llamada.salidas.begin(), s.llamada.salidas.end(), "APLICA_CALCULO_NIVELES_INV");
    const std::string& tipoAplica =
        s.llamada.tiposSalida[static_cast<std::size_t>(aplicaEn - s.llamada.salidas.begin())];
    const std::optional<std::string> aplica = CondicionAplica(tipoAplica);
    if (!aplica)
        NoSePuede(s.llamada.sentencia, "da la salida APLICA_CALCULO_NIVELES_INV de tipo " +
                                           tipoAplica + ", que un bloque no lee como sí o no");
    lector.tipos.columnaPeriodo = venta.ColumnaPeriodo() ? venta.ColumnaPeriodo() : "";
    lector.flujo = TFlujoLectura(Expresiones(s, *aplica, lector.tipos.columnaPeriodo),
                                 Texto(s.articulos.tiposSalida[1]).first);
    Tipos(s);
    TDisenoBloque bloque;
    Entradas(bloque, s);
    Salidas(bloque, s);
    const std::string cuerpo = Cuerpo(bloque, s);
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
        lector.tipos.perfil[j] =
            exacto(s.llamada, kPerfil[j],
                   s.llamada.tiposSalida[static_cast<std::size_t>(en - s.llamada.salidas.begin())],
                   "la salida");
    }
    lector.tipos.reorden =
        exacto(s.reorden, "PUNTO_REORDEN", s.reorden.tiposSalida[0], "la columna");
    // The year and the period travel as one whole number.
    const std::size_t periodo = lector.tipos.columnaPeriodo == "MES" ? 2 : 3;
    for (const std::size_t columna : {std::size_t{1}, periodo})
        if (exacto(s.ventas, kColumnasVentas[columna], s.ventas.tiposSalida[columna], "la columna")
                .clase != TTextoExacto::Clase::Entero)
            NoSePuede(kVentas, std::string("da la columna ") + kColumnasVentas[columna] +
                                   " de tipo " + s.ventas.tiposSalida[columna] +
                                   ", que el bloque no lleva como entero");
    lector.tipos.unidades = exacto(s.ventas, "UNIDADES", s.ventas.tiposSalida[4], "la columna");
    lector.tipos.unidadesJuegos =
        exacto(s.juegos, "UNIDADES", s.juegos.tiposSalida[4], "la columna");
    const auto [largo, juego] = Texto(s.articulos.tiposSalida[1]);
    // A row holds at least the longest record twice: the records gathered, and the
    // row they join.
    const std::size_t caracteres = Caracteres(limites, juego);
    if (juego.empty() || largo > limites.NombreMaximo || caracteres < 2 * lector.flujo.Maximo())
        NoSePuede(kArticulos, "da la columna NOMBRE de tipo " + s.articulos.tiposSalida[1] +
                                  ", que el bloque no lleva como texto");
    if (Texto(s.ventas.tiposSalida[0]).second.empty())
        NoSePuede(kVentas, "da la columna NATURALEZA_CONCEPTO de tipo " + s.ventas.tiposSalida[0] +
                               ", no de texto");
}

// The block's columns: K_, the article counts (the first row's, K_ = 3) and the stream (the
// other rows', K_ = 4), in the name's character set; and the variables a row is built in.
void TLoteArticulos::Impl::Salidas(TDisenoBloque& bloque, const Sentencias& s) {
    const std::string juego = Texto(s.articulos.tiposSalida[1]).second;
    columnaK = bloque.Salida("K_", "SMALLINT");
    columnasNumArticulos.clear();
    for (std::size_t k = 0; k < s.numArticulos.salidas.size(); ++k)
        columnasNumArticulos.push_back(
            bloque.Salida(s.numArticulos.salidas[k], s.numArticulos.tiposSalida[k]));
    // The records gathered and a row, together at most the limits' Fila characters. The
    // records gathered hold the longest record twice where a row leaves room for that (Tipos
    // made sure a row holds it twice), and are no longer than a row, which takes them whole.
    const std::size_t caracteres = Caracteres(limites, juego);
    porArticulo =
        std::min(std::max(2 * lector.flujo.Maximo(), kJuntos / Bytes(juego)), caracteres / 2);
    limite = caracteres - porArticulo;
    columnaTexto =
        bloque.Salida("T_", "VARCHAR(" + std::to_string(limite) + ") CHARACTER SET " + juego);
    bloque.Variable("A_", "VARCHAR(" + std::to_string(porArticulo) + ") CHARACTER SET " + juego,
                    "''");
    // A sales record, as its query writes it.
    const TFlujoLectura& flujo = lector.flujo;
    bloque.Variable("R_", "VARCHAR(" +
                              std::to_string(std::max(flujo.venta.Maximo(), flujo.juego.Maximo())) +
                              ") CHARACTER SET " + juego);
}

// How the block writes the stream's conditions and a sales record's fields, the latter from the
// columns of the sales row (kFila). The nature as the calculation reads it: its text, without
// the blanks that pad a CHAR. A one-character nature is a return exactly when its code is "E"'s;
// a longer one, when it is one character once a CHAR's padding is gone.
TExpresionesLectura TLoteArticulos::Impl::Expresiones(const Sentencias& s,
                                                      const std::string& aplica,
                                                      const std::string& periodo) {
    const std::string columna = std::string(kFila) + ".";
    const std::string& tipoNat = s.ventas.tiposSalida[0];
    const std::string natural = columna + kColumnasVentas[0];
    const std::string nat =
        tipoNat.rfind("CHAR(", 0) == 0 ? "TRIM(TRAILING FROM " + natural + ")" : natural;
    TExpresionesLectura e;
    e.aplica = aplica;
    e.entrada = Texto(tipoNat).first == 1
                    ? "ASCII_VAL(" + natural + ") = 69"
                    : "OCTET_LENGTH(" + nat + ") = 1 AND ASCII_VAL(" + nat + ") = 69";
    if (!periodo.empty())
        e.anioPeriodo = ComoTexto(columna + kColumnasVentas[1] + " * 100 + " + columna + periodo);
    e.unidades = e.unidadesJuegos = columna + kColumnasVentas[4];
    return e;
}

// First a row with the article counts, when the read asks for them (its first warehouse to
// count is not null). Then
// the stream (TFlujoLectura), its records gathered up to about 2,000 bytes at a time and joined
// to the row, which goes first when they do not fit in it, so that no record is ever split; an
// article's records may end one row and begin the next.
std::string TLoteArticulos::Impl::Cuerpo(TDisenoBloque& bloque, const Sentencias& s) const {
    const TFlujoLectura& flujo = lector.flujo;
    bloque.Variable("ARTICULO_ID", s.parametros.at("ARTICULO_ID"));
    bloque.Variable("V_ARTICULO_ID", s.TipoEntrada("V_ARTICULO_ID"));
    bloque.Variable("ARTICULO_", s.articulos.tiposSalida[0]);
    bloque.Variable("NOMBRE_", s.articulos.tiposSalida[1]);
    bloque.Variable("PUNTO_REORDEN_", s.reorden.tiposSalida[0]);
    for (std::size_t i = 0; i < s.llamada.salidas.size(); ++i)
        bloque.Variable(s.llamada.salidas[i], s.llamada.tiposSalida[i], {}, s.llamada.sentencia);
    // The records gathered join the row, which goes first when they do not fit in it.
    const auto volcar = [&](const std::string& sangria) {
        return sangria + "IF (CHAR_LENGTH(T_) + CHAR_LENGTH(A_) > " + std::to_string(limite) +
               ") THEN\n" + sangria + "BEGIN\n" + sangria + "  SUSPEND;\n" + sangria +
               "  T_ = '';\n" + sangria + "END\n" + sangria + "T_ = T_ || A_;\n" + sangria +
               "A_ = '';\n";
    };
    // A record (`texto`) joins those gathered, which go to the row first when the longest record
    // of its kind might not fit after them. The header is written in place, in parentheses, so
    // that its pieces join one another before they join the records gathered (each
    // concatenation with those would copy them all).
    const auto anadir = [&](const TRegistroFlujo& registro, const std::string& texto,
                            const std::string& sangria) {
        return sangria + "IF (CHAR_LENGTH(A_) > " +
               std::to_string(porArticulo - registro.Maximo()) + ") THEN\n" + sangria + "BEGIN\n" +
               volcar(sangria + "  ") + sangria + "END\n" + sangria + "A_ = A_ || " + texto + ";\n";
    };
    // A sales query's rows come as their records, written by the query over its own rows: the
    // engine then hands the loop one value a row instead of the five columns. The query is
    // unchanged inside, so its rows come in its own order.
    const auto venta = [&](const Descrito& d, const TRegistroFlujo& registro) {
        return "      FOR SELECT " + registro.Escritura() + "\n      FROM (" + d.texto + "\n) " +
               kFila + "\n      INTO :R_ DO\n      BEGIN\n" + anadir(registro, "R_", "        ") +
               "      END\n";
    };
    std::string contadas, nulas;
    for (const std::string& columna : s.numArticulos.salidas) {
        contadas += (contadas.empty() ? ":" : ", :") + columna;
        nulas += "  " + columna + " = NULL;\n";
    }
    std::string sql = "BEGIN\n  K_ = 3;\n  IF (" + ParametroCuenta(1) +
                      " IS NOT NULL) THEN\n    FOR " + s.numArticulos.texto + "\n    INTO " +
                      contadas + " DO LEAVE;\n  SUSPEND;\n" + nulas +
                      "  K_ = 4;\n  T_ = '';\n  FOR " + s.articulos.texto +
                      "\n  INTO :ARTICULO_, :NOMBRE_ DO\n  BEGIN\n" +
                      "    V_ARTICULO_ID = ARTICULO_;\n    ARTICULO_ID = ARTICULO_;\n    " +
                      s.llamada.texto + "\n    RETURNING_VALUES ";
    for (std::size_t i = 0; i < s.llamada.salidas.size(); ++i)
        sql += (i ? ", :" : ":") + s.llamada.salidas[i];
    const std::string& aplica = flujo.cabecera.Sql(flujo.aplica);
    sql += ";\n    PUNTO_REORDEN_ = NULL;\n    IF (" +
           CondicionReorden(aplica, lector.tipos.perfil[3]) + ") THEN\n      FOR " +
           s.reorden.texto + "\n      INTO :PUNTO_REORDEN_ DO LEAVE;\n" +
           anadir(flujo.cabecera, "(" + flujo.cabecera.Escritura() + ")", "    ") + "    IF (" +
           aplica + ") THEN\n    BEGIN\n" + venta(s.ventas, flujo.venta) +
           venta(s.juegos, flujo.juego) + "    END\n" + "  END\n" + volcar("  ") +
           "  IF (T_ <> '') THEN\n    SUSPEND;\nEND";
    return sql;
}

}  // namespace orbisal::calc
