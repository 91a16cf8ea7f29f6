// The two blocks of a batch of articles.
#include "calc/LoteArticulos.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "db/DAErrors.h"
#include "db/DAIBCParams.h"
#include "db/firebird/ParamScanner.h"
#include "db/firebird/Values.h"

namespace orbisal::calc {
namespace {

using db::firebird::Value;

// A statement of the article-by-article path as the engine describes it.
struct Descrito {
    std::string texto;
    std::vector<std::string> entradas, tiposEntrada;  // marker names and types, in order
    std::vector<std::string> salidas, tiposSalida;    // column names and types
};

Descrito Describir(db::TkavDATransaction& transaction, const std::string& texto) {
    db::TkavDASQL sql;
    sql.SetDatabase(transaction.DefaultDatabase());
    sql.SetTransaction(&transaction);
    sql.SQL.Add(texto);
    sql.Prepare();
    const db::firebird::Statement& st = sql.Statement();
    Descrito d{texto, db::firebird::ScanParams(texto).Names, {}, {}, {}};
    for (unsigned i = 0; i < st.InputCount(); ++i) d.tiposEntrada.push_back(st.InputTypeName(i));
    for (unsigned i = 0; i < st.ColumnCount(); ++i) {
        d.salidas.push_back(st.ColumnName(i));
        d.tiposSalida.push_back(st.ColumnTypeName(i));
    }
    return d;
}

bool Declarables(const std::vector<std::string>& tipos) {
    return std::none_of(tipos.begin(), tipos.end(), [](const auto& t) { return t.empty(); });
}

bool EsIdentificador(const std::string& nombre) {
    return !nombre.empty() && std::all_of(nombre.begin(), nombre.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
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
const char* const kVentas[] = {"NATURALEZA_CONCEPTO", "ANIO", "MES", "SEMANA", "UNIDADES"};
const char* const kNiveles[] = {"V_ALMACEN_ID", "V_ARTICULO_ID", "V_INVENTARIO_MAXIMO",
                                "V_INVENTARIO_MINIMO", "V_PUNTO_REORDEN"};

// Sales rows travel kGrupo to a block row. Every row the engine hands over has a cost of its
// own, and every column of it another, unused slots included: eight rows to a block row is
// where the two balance for a few tens of rows per article.
constexpr std::size_t kGrupo = 8;

std::string Nombre(const std::string& prefijo, std::size_t i) {
    return prefijo + std::to_string(i + 1);
}

// The names the read block declares itself.
std::set<std::string> NombresPropios() {
    std::set<std::string> nombres = {"K_",
                                     "C_",
                                     "LEIDO_",
                                     "I_",
                                     "N_",
                                     "CV_",
                                     "CJ_",
                                     "PUNTO_REORDEN_",
                                     "V_ARTICULO_ID",
                                     "V_PERFIL_DIAS_INV_ALM_ID"};
    for (std::size_t k = 0; k < TLoteArticulos::kTamano; ++k) nombres.insert(Nombre("A_", k));
    for (std::size_t f = 0; f < kGrupo; ++f)
        for (const char* c : {"NAT_", "ANIO_", "PER_", "UV_", "UJ_"}) nombres.insert(Nombre(c, f));
    for (const char* c : {"X_ANIO_", "X_MES_", "X_SEMANA_"}) nombres.insert(c);
    return nombres;
}

}  // namespace

struct TLoteArticulos::Impl {
    // The per-article statements a read block carries, and the parameters they share.
    struct Sentencias {
        Descrito llamada, ventas, juegos, reorden;
        std::map<std::string, std::string> parametros;  // name, type
        std::string TipoEntrada(const char* nombre) const {
            const auto it = std::find(llamada.entradas.begin(), llamada.entradas.end(), nombre);
            return llamada.tiposEntrada[static_cast<std::size_t>(it - llamada.entradas.begin())];
        }
    };

    db::TkavDASQL lectura, escritura;
    std::vector<std::string> entradasLectura;  // the read block's value names, in marker order
    std::vector<std::size_t> perfilIndices;    // of kPerfil among the procedure's outputs
    // The read block's columns: K_, C_, LEIDO_, the procedure's outputs, PUNTO_REORDEN_, then
    // kGrupo slots of the sales columns the calculation reads.
    static constexpr std::size_t kPerfilColumna = 3;
    std::size_t reordenColumna = 0, columnasFila = 0;
    // The period column read with ANIO ("MES" or "SEMANA"); empty when neither is read.
    std::string periodo;

    bool PrepararLectura(db::TkavDATransaction& t, db::TkavDAStoredProc& perfil,
                         const TVentaPromedioDiaria& venta, const db::TkavDAQuery& puntoReorden);
    static std::optional<Sentencias> Describirlas(db::TkavDATransaction& t,
                                                  db::TkavDAStoredProc& perfil,
                                                  const TVentaPromedioDiaria& venta,
                                                  const db::TkavDAQuery& puntoReorden);
    std::string Entradas(const Sentencias& s);
    std::string Salidas(const Sentencias& s);
    std::string Cuerpo(const Sentencias& s, const std::string& aplica) const;
    bool PrepararEscritura(db::TkavDATransaction& t, db::TkavDAStoredProc& niveles);
    void Preparar(db::TkavDASQL& sql, db::TkavDATransaction& t, const std::string& texto);
    std::vector<std::string> ColumnasFila(const Descrito& ventas, const Descrito& juegos) const;
    std::string Agrupar(const std::string& cursor, const char* unidades,
                        const std::string& despues) const;
    void LeerFilas(std::int64_t filas, std::vector<TVenta>& destino, bool juegos) const;
};

TLoteArticulos::TLoteArticulos() : impl_(std::make_unique<Impl>()) {}
TLoteArticulos::~TLoteArticulos() = default;

bool TLoteArticulos::Preparar(db::TkavDATransaction& t, db::TkavDAStoredProc& perfil,
                              db::TkavDAStoredProc& niveles, const TVentaPromedioDiaria& venta,
                              const db::TkavDAQuery& puntoReorden) {
    try {
        return impl_->PrepararLectura(t, perfil, venta, puntoReorden) &&
               impl_->PrepararEscritura(t, niveles);
    } catch (const db::EFirebirdError&) {
        return false;  // a block this server does not take: article by article
    }
}

void TLoteArticulos::Impl::Preparar(db::TkavDASQL& sql, db::TkavDATransaction& t,
                                    const std::string& texto) {
    sql.ParamCheck = false;
    sql.SetDatabase(t.DefaultDatabase());
    sql.SetTransaction(&t);
    sql.SQL.Clear();
    sql.SQL.Add(texto);
    sql.Prepare();
}

// The declarations of one slot's columns, in order: what the calculation reads of a sales row
// (the nature; the year and the period column for weeks or months), then the units of each
// query, which may differ in type.
std::vector<std::string> TLoteArticulos::Impl::ColumnasFila(const Descrito& ventas,
                                                            const Descrito& juegos) const {
    std::vector<std::string> tipos = {"NAT_ " + ventas.tiposSalida[0]};
    if (!periodo.empty()) {
        tipos.push_back("ANIO_ " + ventas.tiposSalida[1]);
        tipos.push_back("PER_ " + ventas.tiposSalida[periodo == "MES" ? 2 : 3]);
    }
    tipos.push_back("UV_ " + ventas.tiposSalida[4]);
    tipos.push_back("UJ_ " + juegos.tiposSalida[4]);
    return tipos;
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

// The four per-article statements of the read, described, when a block can carry them: each
// type declarable, the procedure called with the two inputs it is given, the columns the
// calculation reads, the two sales queries alike but for their units.
std::optional<TLoteArticulos::Impl::Sentencias> TLoteArticulos::Impl::Describirlas(
    db::TkavDATransaction& t, db::TkavDAStoredProc& perfil, const TVentaPromedioDiaria& venta,
    const db::TkavDAQuery& puntoReorden) {
    Sentencias s{Describir(t, perfil.CallText()),
                 Describir(t, venta.QryVentas().StatementText()),
                 Describir(t, venta.QryVentasJuegos().StatementText()),
                 Describir(t, puntoReorden.StatementText()),
                 {}};
    for (const Descrito* d : {&s.llamada, &s.ventas, &s.juegos, &s.reorden})
        if (!Declarables(d->tiposEntrada) || !Declarables(d->tiposSalida)) return std::nullopt;
    if (std::set<std::string>(s.llamada.entradas.begin(), s.llamada.entradas.end()) !=
            std::set<std::string>{"V_PERFIL_DIAS_INV_ALM_ID", "V_ARTICULO_ID"} ||
        s.llamada.entradas.size() != 2)
        return std::nullopt;
    const std::vector<std::string> columnas(std::begin(kVentas), std::end(kVentas));
    if (s.ventas.salidas != columnas || s.juegos.salidas != columnas ||
        s.reorden.salidas != std::vector<std::string>{"PUNTO_REORDEN"})
        return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i)
        if (s.ventas.tiposSalida[i] != s.juegos.tiposSalida[i]) return std::nullopt;
    // The queries' parameters become the block's, each name once with one type.
    const std::set<std::string> conocidos = {"ALMACEN_ID", "ARTICULO_ID", "FECHA_INI_CALC",
                                             "FECHA_FIN_CALC", "APLICA_VTS_TRASPASOS"};
    for (const Descrito* d : {&s.ventas, &s.juegos, &s.reorden}) {
        for (std::size_t i = 0; i < d->entradas.size(); ++i) {
            if (!conocidos.contains(d->entradas[i])) return std::nullopt;
            const auto [it, nuevo] = s.parametros.emplace(d->entradas[i], d->tiposEntrada[i]);
            if (!nuevo && it->second != d->tiposEntrada[i]) return std::nullopt;
        }
    }
    if (!s.parametros.contains("ARTICULO_ID")) return std::nullopt;
    // The procedure's outputs become the block's columns under their own names.
    std::set<std::string> usados = NombresPropios();
    usados.insert(conocidos.begin(), conocidos.end());
    for (const auto& nombre : s.llamada.salidas)
        if (!EsIdentificador(nombre) || !usados.insert(nombre).second) return std::nullopt;
    return s;
}

bool TLoteArticulos::Impl::PrepararLectura(db::TkavDATransaction& t, db::TkavDAStoredProc& perfil,
                                           const TVentaPromedioDiaria& venta,
                                           const db::TkavDAQuery& puntoReorden) {
    const std::optional<Sentencias> s = Describirlas(t, perfil, venta, puntoReorden);
    if (!s) return false;
    perfilIndices.clear();
    for (const char* nombre : kPerfil) {
        const auto it = std::find(s->llamada.salidas.begin(), s->llamada.salidas.end(), nombre);
        if (it == s->llamada.salidas.end()) return false;
        perfilIndices.push_back(static_cast<std::size_t>(it - s->llamada.salidas.begin()));
    }
    const std::optional<std::string> aplica =
        CondicionAplica(s->llamada.tiposSalida[perfilIndices[4]]);
    if (!aplica) return false;
    periodo = venta.ColumnaPeriodo() ? venta.ColumnaPeriodo() : "";
    Preparar(lectura, t, Entradas(*s) + Salidas(*s) + Cuerpo(*s, *aplica));
    return true;
}

// The block's inputs: the queries' parameters but the article, the profile of the warehouse,
// the number of articles and one slot per article.
std::string TLoteArticulos::Impl::Entradas(const Sentencias& s) {
    std::string sql = "EXECUTE BLOCK (\n";
    entradasLectura.clear();
    for (const auto& [nombre, tipo] : s.parametros) {
        if (nombre == "ARTICULO_ID") continue;
        sql += "  " + nombre + " " + tipo + " = ?,\n";
        entradasLectura.push_back(nombre);
    }
    sql += "  V_PERFIL_DIAS_INV_ALM_ID " + s.TipoEntrada("V_PERFIL_DIAS_INV_ALM_ID") +
           " = ?,\n  N_ INTEGER = ?";
    entradasLectura.push_back("V_PERFIL_DIAS_INV_ALM_ID");
    entradasLectura.push_back("N_");
    for (std::size_t k = 0; k < kTamano; ++k) {
        sql += ",\n  " + Nombre("A_", k) + " " + s.TipoEntrada("V_ARTICULO_ID") + " = ?";
        entradasLectura.push_back("A_");
    }
    return sql + ")\n";
}

// The block's columns: K_, C_, LEIDO_, the procedure's outputs, the stored reorder point, then
// kGrupo slots of the sales columns.
std::string TLoteArticulos::Impl::Salidas(const Sentencias& s) {
    std::string sql = "RETURNS (K_ SMALLINT, C_ SMALLINT, LEIDO_ SMALLINT";
    for (std::size_t i = 0; i < s.llamada.salidas.size(); ++i)
        sql += ", " + s.llamada.salidas[i] + " " + s.llamada.tiposSalida[i];
    sql += ", PUNTO_REORDEN_ " + s.reorden.tiposSalida[0];
    reordenColumna = kPerfilColumna + s.llamada.salidas.size();
    const std::vector<std::string> fila = ColumnasFila(s.ventas, s.juegos);
    columnasFila = fila.size();
    for (std::size_t f = 0; f < kGrupo; ++f) {
        for (const std::string& columna : fila) {
            const std::size_t espacio = columna.find(' ');
            sql += ", " + Nombre(columna.substr(0, espacio), f) + columna.substr(espacio);
        }
    }
    return sql + ")\n";
}

// Per article: the profile procedure; when it applies, the stored reorder point (its first
// row) and both sales queries. An article's first block row is its profile's, with its first
// sales rows if it has any (K_ = 0); then its further sales rows (1) and kit sales rows (2).
std::string TLoteArticulos::Impl::Cuerpo(const Sentencias& s, const std::string& aplica) const {
    std::string sql =
        "AS\nDECLARE I_ INTEGER = 0;\nDECLARE ARTICULO_ID " + s.parametros.at("ARTICULO_ID") +
        ";\nDECLARE V_ARTICULO_ID " + s.TipoEntrada("V_ARTICULO_ID") + ";\nDECLARE X_ANIO_ " +
        s.ventas.tiposSalida[1] + ";\nDECLARE X_MES_ " + s.ventas.tiposSalida[2] +
        ";\nDECLARE X_SEMANA_ " + s.ventas.tiposSalida[3] + ";\nDECLARE CV_ CURSOR FOR (" +
        s.ventas.texto + ");\nDECLARE CJ_ CURSOR FOR (" + s.juegos.texto + ");\nBEGIN\n";
    sql += "  WHILE (I_ < N_) DO\n  BEGIN\n    I_ = I_ + 1;\n    V_ARTICULO_ID = CASE I_";
    for (std::size_t k = 0; k < kTamano; ++k)
        sql += " WHEN " + std::to_string(k + 1) + " THEN :" + Nombre("A_", k);
    sql += " END;\n    ARTICULO_ID = V_ARTICULO_ID;\n    " + s.llamada.texto +
           "\n    RETURNING_VALUES ";
    for (std::size_t i = 0; i < s.llamada.salidas.size(); ++i)
        sql += (i ? ", :" : ":") + s.llamada.salidas[i];
    return sql + ";\n    K_ = 0;\n    C_ = 0;\n    LEIDO_ = 0;\n    PUNTO_REORDEN_ = NULL;\n" +
           "    IF (" + aplica + ") THEN\n    BEGIN\n      LEIDO_ = 1;\n      FOR " +
           s.reorden.texto + "\n      INTO :PUNTO_REORDEN_ DO LEAVE;\n" +
           Agrupar("CV_", "UV_", "        K_ = 1;\n") +
           "      IF (C_ > 0 OR K_ = 0) THEN SUSPEND;\n      K_ = 2;\n" +
           Agrupar("CJ_", "UJ_", "") +
           "      IF (C_ > 0) THEN SUSPEND;\n    END\n    ELSE\n      SUSPEND;\n  END\nEND";
}

bool TLoteArticulos::Impl::PrepararEscritura(db::TkavDATransaction& t,
                                             db::TkavDAStoredProc& niveles) {
    const Descrito llamada = Describir(t, niveles.CallText());
    if (!Declarables(llamada.tiposEntrada)) return false;
    if (std::set<std::string>(llamada.entradas.begin(), llamada.entradas.end()) !=
            std::set<std::string>(std::begin(kNiveles), std::end(kNiveles)) ||
        llamada.entradas.size() != std::size(kNiveles))
        return false;
    std::map<std::string, std::string> tipo;
    for (std::size_t i = 0; i < llamada.entradas.size(); ++i)
        tipo[llamada.entradas[i]] = llamada.tiposEntrada[i];
    std::string sql = "EXECUTE BLOCK (V_ALMACEN_ID " + tipo["V_ALMACEN_ID"] + " = ?";
    for (std::size_t k = 1; k <= kTamano; ++k) {
        const std::string n = std::to_string(k);
        sql += ",\n  ART_" + n + " " + tipo["V_ARTICULO_ID"] + " = ?, MAX_" + n + " " +
               tipo["V_INVENTARIO_MAXIMO"] + " = ?, MIN_" + n + " " + tipo["V_INVENTARIO_MINIMO"] +
               " = ?, RO_" + n + " " + tipo["V_PUNTO_REORDEN"] + " = ?";
    }
    sql += ")\nAS\n";
    for (const char* nombre : kNiveles)
        if (std::string(nombre) != "V_ALMACEN_ID")
            sql += "DECLARE " + std::string(nombre) + " " + tipo[nombre] + ";\n";
    sql += "BEGIN\n";
    for (std::size_t k = 1; k <= kTamano; ++k) {
        const std::string n = std::to_string(k);
        sql += "  IF (ART_" + n + " IS NOT NULL) THEN\n  BEGIN\n    V_ARTICULO_ID = :ART_" + n +
               ";\n    V_INVENTARIO_MAXIMO = :MAX_" + n + ";\n    V_INVENTARIO_MINIMO = :MIN_" + n +
               ";\n    V_PUNTO_REORDEN = :RO_" + n + ";\n    " + llamada.texto + ";\n  END\n";
    }
    sql += "END";
    Preparar(escritura, t, sql);
    return true;
}

std::vector<TDatosArticulo> TLoteArticulos::Leer(std::int32_t almacenId,
                                                 std::int32_t perfilAlmacenId,
                                                 const TVentaPromedioDiaria& venta,
                                                 const std::vector<std::int32_t>& articulos) {
    Impl& d = *impl_;
    db::TkavDAParams& p = d.lectura.Params();
    for (std::size_t i = 0, a = 0; i < d.entradasLectura.size(); ++i) {
        Value& v = p.Items(static_cast<std::int32_t>(i)).Value();  // markers in order
        const std::string& nombre = d.entradasLectura[i];
        if (nombre == "ALMACEN_ID") {
            v.SetInt(almacenId);
        } else if (nombre == "FECHA_INI_CALC") {
            v.SetDateTime({venta.FechaIni(), 0});
        } else if (nombre == "FECHA_FIN_CALC") {
            v.SetDateTime({venta.FechaFin(), 0});
        } else if (nombre == "APLICA_VTS_TRASPASOS") {
            v.SetBool(venta.AplicaVtsTraspasos);
        } else if (nombre == "V_PERFIL_DIAS_INV_ALM_ID") {
            v.SetInt(perfilAlmacenId);
        } else if (nombre == "N_") {
            v.SetInt(static_cast<std::int64_t>(articulos.size()));
        } else if (a < articulos.size()) {
            v.SetInt(articulos[a++]);
        } else {
            v.SetNull();
        }
    }
    d.lectura.Execute();
    const db::firebird::Statement& st = d.lectura.Statement();
    std::vector<TDatosArticulo> datos;
    datos.reserve(articulos.size());
    Value k, c, leido;
    while (d.lectura.Fetch()) {
        st.GetValue(0, k);
        st.GetValue(1, c);
        if (k.i == 0) {
            TDatosArticulo& a = datos.emplace_back();
            Value* perfil[] = {&a.PerfilDiasInvId, &a.DiasInvMax, &a.DiasInvMin, &a.DiasEntregaProm,
                               &a.Aplica};
            for (std::size_t j = 0; j < 5; ++j)
                st.GetValue(static_cast<unsigned>(Impl::kPerfilColumna + d.perfilIndices[j]),
                            *perfil[j]);
            st.GetValue(static_cast<unsigned>(d.reordenColumna), a.PuntoReorden);
            // The block and the calculation must agree on which articles apply.
            st.GetValue(2, leido);
            if ((leido.i == 1) != db::firebird::ValueAsBoolean(a.Aplica))
                throw db::EDatabaseError("The batch read disagrees on an article's profile");
        } else if (datos.empty()) {
            throw db::EDatabaseError("The batch read gave rows out of order");
        }
        if (c.i < 0 || c.i > static_cast<std::int64_t>(kGrupo))
            throw db::EDatabaseError("The batch read gave a group of another size");
        d.LeerFilas(c.i, k.i == 2 ? datos.back().Juegos : datos.back().Ventas, k.i == 2);
    }
    d.lectura.CloseCursor();
    if (datos.size() != articulos.size())
        throw db::EDatabaseError("The batch read gave another number of articles");
    return datos;
}

// The first `filas` slots of the current block row, read as the calculation reads a sales
// row: the nature, the year and period for weeks or months, the units.
void TLoteArticulos::Impl::LeerFilas(std::int64_t filas, std::vector<TVenta>& destino,
                                     bool juegos) const {
    const db::firebird::Statement& st = lectura.Statement();
    Value x;
    for (std::int64_t f = 0; f < filas; ++f) {
        unsigned columna =
            static_cast<unsigned>(reordenColumna + 1 + static_cast<std::size_t>(f) * columnasFila);
        TVenta v;
        st.GetValue(columna++, x);
        v.Entrada = db::firebird::ValueAsString(x) == "E";
        if (!periodo.empty()) {
            st.GetValue(columna++, x);
            v.Anio = db::ValueAsInteger(x, "ANIO");
            st.GetValue(columna++, x);
            (periodo == "MES" ? v.Mes : v.Semana) = db::ValueAsInteger(x, periodo);
        }
        st.GetValue(columna + (juegos ? 1 : 0), x);
        v.Unidades = db::firebird::ValueAsFloat(x);
        destino.push_back(v);
    }
}

void TLoteArticulos::Escribir(std::int32_t almacenId, const std::vector<TNivelArticulo>& niveles) {
    Impl& d = *impl_;
    db::TkavDAParams& p = d.escritura.Params();
    p.Items(0).Value().SetInt(almacenId);  // markers in order: the warehouse, then 4 per slot
    for (std::size_t k = 0; k < kTamano; ++k) {
        Value* slot[4];
        for (std::size_t j = 0; j < 4; ++j)
            slot[j] = &p.Items(static_cast<std::int32_t>(1 + k * 4 + j)).Value();
        if (k >= niveles.size()) {
            for (Value* v : slot) v->SetNull();
            continue;
        }
        const TNivelArticulo& n = niveles[k];
        slot[0]->SetInt(n.ArticuloId);
        slot[1]->SetFloat(n.Niveles.InvMaximo);
        slot[2]->SetFloat(n.Niveles.InvMinimo);
        slot[3]->SetFloat(n.Niveles.PuntoReorden);
    }
    d.escritura.Execute();
}

}  // namespace orbisal::calc
