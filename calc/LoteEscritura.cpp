// The write block and its pending request: the articles' levels gathered as text records or in
// typed slots, and stored in one request.
#include "calc/LoteArticulosImpl.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <set>

#include "db/DAIBCParams.h"

namespace orbisal::calc {

using namespace detail;

namespace {

using db::firebird::Value;

const char* const kNiveles[] = {"V_ALMACEN_ID", "V_ARTICULO_ID", "V_INVENTARIO_MAXIMO",
                                "V_INVENTARIO_MINIMO", "V_PUNTO_REORDEN"};

}  // namespace

TFlujoEscritura::TFlujoEscritura() {
    for (std::size_t k = 0; k < kCampos; ++k) variables[k] = kNiveles[k + 1];
}

TFlujoEscritura::Campos TFlujoEscritura::Tipado(std::size_t slot) {
    return {kMarca + std::to_string(slot), {}, {}, {}};
}

std::size_t TFlujoEscritura::Ancho(const Campos& campos) {
    std::size_t ancho = 1;
    for (const std::string& c : campos) ancho = std::max(ancho, c.size());
    return ancho;
}

void TFlujoEscritura::Escribir(std::string& texto, const Campos& campos, std::size_t ancho) {
    if (campos[0].starts_with(kMarca)) {
        texto.append(campos[0]).append(kCampos * ancho - campos[0].size(), ' ');
        return;
    }
    for (const std::string& c : campos) texto.append(ancho - c.size(), ' ').append(c);
}

std::string TFlujoEscritura::EsTipado(const std::string& texto) {
    return texto + " STARTING WITH '" + kMarca + "'";
}

std::string TFlujoEscritura::LecturaSlot(const std::string& texto, const std::string& ancho) const {
    return slot + " = SUBSTRING(" + texto + " FROM 2 FOR " + ancho + " - 1);\n";
}

std::string TFlujoEscritura::Lectura(const std::string& texto, const std::string& ancho,
                                     const std::array<std::string, kCampos>& posiciones,
                                     const std::string& sangria) const {
    std::string sql;
    for (std::size_t k = 0; k < kCampos; ++k)
        sql += sangria + variables[k] + " = SUBSTRING(" + texto + " FROM " + posiciones[k] +
               " FOR " + ancho + ");\n";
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

// The write block: the warehouse (named as the procedure's input), the request's field width,
// the records of the articles whose levels are whole numbers (their text is exact), and as many
// typed slots as the limits say for the others, each named by a record at its article's place
// (TFlujoEscritura). A record's levels are read into variables named as the procedure's inputs,
// and a typed slot's levels into the same variables, picked by the slot's number; one call, as
// the component prepared it, then takes them straight.
std::string TLoteArticulos::Impl::TextoEscritura(const Descrito& llamada,
                                                 std::map<std::string, std::string>& tipo) {
    const TFlujoEscritura& f = flujoEscritura;
    TDisenoBloque bloque;
    almacenEscritura = bloque.Entrada(kNiveles[0], tipo[kNiveles[0]]);
    anchoEscritura = bloque.Entrada("W_", "INTEGER");
    const std::string registro =
        "VARCHAR(" + std::to_string(limites.Registros) + ") CHARACTER SET ASCII";
    std::string partes;
    registrosEscritura.clear();
    for (std::size_t k = 0; k < limites.Partes; ++k) {
        const std::string nombre = "P" + std::to_string(k + 1) + "_";
        registrosEscritura.push_back(bloque.Entrada(nombre, registro));
        partes += " WHEN " + std::to_string(k + 1) + " THEN " + nombre;
    }
    bloque.Variable("P_", registro);
    bloque.Variable("K_", "INTEGER", "0");
    slotsEscritura.clear();
    bloque.Variable("I_", "INTEGER", "1");
    bloque.Variable(f.slot, "INTEGER");
    for (std::size_t k = 0; k < TFlujoEscritura::kCampos; ++k)
        bloque.Variable(f.variables[k], tipo[kNiveles[k + 1]]);
    // Each field's place in a record, and the record's width, worked out once a request.
    std::array<std::string, TFlujoEscritura::kCampos> posiciones{"1"};
    std::string lugares = "  R_ = " + std::to_string(TFlujoEscritura::kCampos) + " * W_;\n";
    bloque.Variable("R_", "INTEGER");
    for (std::size_t k = 1; k < TFlujoEscritura::kCampos; ++k) {
        posiciones[k] = "O" + std::to_string(k + 1) + "_";
        bloque.Variable(posiciones[k], "INTEGER");
        lugares += "  " + posiciones[k] + " = " + (k == 1 ? "1" : posiciones[k - 1]) + " + W_;\n";
    }
    // A typed slot's levels are picked by one CASE a variable, not by a call a slot: a few
    // expressions are much less for the engine to prepare than as many statements.
    std::array<std::string, TFlujoEscritura::kCampos> elegir;
    for (std::size_t k = 0; k < limites.Tipados; ++k) {
        const std::string n = std::to_string(k + 1);
        slotsEscritura.push_back({bloque.Entrada("A" + n, tipo["V_ARTICULO_ID"]),
                                  bloque.Entrada("X" + n, tipo["V_INVENTARIO_MAXIMO"]),
                                  bloque.Entrada("N" + n, tipo["V_INVENTARIO_MINIMO"]),
                                  bloque.Entrada("R" + n, tipo["V_PUNTO_REORDEN"])});
        const char* const letras[] = {"A", "X", "N", "R"};
        for (std::size_t c = 0; c < TFlujoEscritura::kCampos; ++c)
            elegir[c] += " WHEN " + n + " THEN " + letras[c] + n;
    }
    std::string porSlot;
    for (std::size_t c = 0; c < TFlujoEscritura::kCampos; ++c)
        porSlot += "      " + f.variables[c] + " = CASE " + f.slot + elegir[c] + " END;\n";
    // Each record is read from a copy of its own: the engine copies the whole declared length
    // of a long text each time a field is taken from it.
    bloque.Variable("Q_",
                    "VARCHAR(" +
                        std::to_string(TFlujoEscritura::kCampos * TFlujoEscritura::kAnchoMaximo) +
                        ") CHARACTER SET ASCII");
    return bloque.Texto(
        "BEGIN\n" + lugares + "  WHILE (K_ < " + std::to_string(limites.Partes) +
        ") DO\n  BEGIN\n  K_ = K_ + 1;\n" + "  P_ = CASE K_" + partes + " END;\n  I_ = 1;\n" +
        "  WHILE (I_ <= CHAR_LENGTH(P_)) DO\n  BEGIN\n    Q_ = SUBSTRING(P_ FROM I_ FOR R_);\n" +
        "    IF (" + TFlujoEscritura::EsTipado("Q_") + ") THEN\n    BEGIN\n      " +
        f.LecturaSlot("Q_", "W_") + porSlot + "    END\n    ELSE\n    BEGIN\n" +
        f.Lectura("Q_", "W_", posiciones, "      ") + "    END\n    " + llamada.texto +
        ";\n    I_ = I_ + R_;\n" + "  END\n  END\nEND");
}

std::size_t TLoteArticulos::Capacidad() const noexcept {
    return impl_->limites.PorEscritura;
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

// The fields of an article whose levels are whole numbers; none for another.
std::optional<TFlujoEscritura::Campos> Registro(const TNivelArticulo& n) {
    TFlujoEscritura::Campos campos{std::to_string(n.ArticuloId)};
    std::size_t k = 1;
    for (const double v : {n.Niveles.InvMaximo, n.Niveles.InvMinimo, n.Niveles.PuntoReorden}) {
        std::optional<std::string> texto = TextoEntero(v);
        if (!texto) return std::nullopt;
        campos[k++] = std::move(*texto);
    }
    return campos;
}

}  // namespace

// A request takes the article while its records, all as wide as the widest field needs, still
// fit in its parts; an empty one takes any (the limits hold a record of the widest fields).
bool TLoteArticulos::Anadir(const TNivelArticulo& nivel) {
    Impl& d = *impl_;
    if (d.registros.size() >= d.limites.PorEscritura) return false;
    std::optional<TFlujoEscritura::Campos> r = Registro(nivel);
    const bool tipado = !r;
    if (tipado) {
        if (d.tipados.size() >= d.limites.Tipados) return false;
        r = TFlujoEscritura::Tipado(d.tipados.size() + 1);
    }
    const std::size_t ancho = std::max(d.ancho, TFlujoEscritura::Ancho(*r));
    if (d.registros.size() + 1 > d.limites.Partes * d.PorParte(ancho)) return false;
    if (tipado) d.tipados.push_back(nivel);
    d.registros.push_back(std::move(*r));
    d.ancho = ancho;
    return true;
}

void TLoteArticulos::Escribir(std::int32_t almacenId) {
    Impl& d = *impl_;
    if (d.registros.empty()) return;
    db::TkavDAParams& p = d.escritura.Params();
    const auto marcador = [&](std::size_t i) -> Value& {
        return p.Items(static_cast<std::int32_t>(i)).Value();
    };
    marcador(d.almacenEscritura).SetInt(almacenId);
    marcador(d.anchoEscritura).SetInt(static_cast<std::int64_t>(d.ancho));
    const std::size_t porParte = d.PorParte(d.ancho);
    for (std::size_t k = 0; k < d.limites.Partes; ++k) {
        std::string texto;
        for (std::size_t i = k * porParte; i < std::min(d.registros.size(), (k + 1) * porParte);
             ++i)
            TFlujoEscritura::Escribir(texto, d.registros[i], d.ancho);
        marcador(d.registrosEscritura[k]).SetText(texto);
    }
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
    impl_->registros.clear();
    impl_->ancho = 1;
    impl_->tipados.clear();
}

}  // namespace orbisal::calc
