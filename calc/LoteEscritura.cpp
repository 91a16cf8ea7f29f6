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

// The longest text of a level a record carries: a whole number below 2^53, signed.
constexpr std::size_t kAnchoNivel = 17;

}  // namespace

// Each of the procedure's inputs after the warehouse, in kNiveles's order, read into the
// block's variable of the input's own name, so that the procedure's call reads it.
TFlujoEscritura::TFlujoEscritura() : nivel(0), tipado('#') {
    for (std::size_t k = 1; k < std::size(kNiveles); ++k)
        nivel.Campo(kNiveles[k], k + 1 < std::size(kNiveles) ? ',' : ';', kAnchoNivel);
    tipado.Campo("S_", ';', kAnchoNivel);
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

// The write block: the warehouse (named as the procedure's input), the records of the articles
// whose levels are whole numbers (their text is exact), and as many typed slots as the limits say
// for the others, each named by a record at its article's place (TFlujoEscritura). A record's
// levels are read into variables named as the procedure's inputs, and its call, as the component
// prepared it, takes them straight. The slots' calls go through a sub-procedure, so that each is a
// few words.
std::string TLoteArticulos::Impl::TextoEscritura(const Descrito& llamada,
                                                 std::map<std::string, std::string>& tipo) {
    TDisenoBloque bloque;
    almacenEscritura = bloque.Entrada(kNiveles[0], tipo[kNiveles[0]]);
    const std::string registro =
        "VARCHAR(" + std::to_string(limites.Registros) + ") CHARACTER SET ASCII";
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
    bloque.Variable(flujoEscritura.tipado.Sql(0), "INTEGER");
    for (std::size_t k = 0; k < flujoEscritura.nivel.Campos(); ++k)
        bloque.Variable(flujoEscritura.nivel.Sql(k), tipo[kNiveles[k + 1]]);
    std::string llamadas;
    for (std::size_t k = 0; k < limites.Tipados; ++k) {
        const std::string n = std::to_string(k + 1);
        slotsEscritura.push_back({bloque.Entrada("A" + n, tipo["V_ARTICULO_ID"]),
                                  bloque.Entrada("X" + n, tipo["V_INVENTARIO_MAXIMO"]),
                                  bloque.Entrada("N" + n, tipo["V_INVENTARIO_MINIMO"]),
                                  bloque.Entrada("R" + n, tipo["V_PUNTO_REORDEN"])});
        llamadas += "      IF (" + flujoEscritura.tipado.Sql(0) + " = " + n +
                    ") THEN EXECUTE PROCEDURE G_(:" + std::string(kNiveles[0]) + ", :A" + n +
                    ", :X" + n + ", :N" + n + ", :R" + n + ");\n";
    }
    const TFlujoEscritura& f = flujoEscritura;
    // Each record is read from a copy of its own: the engine copies the whole declared length
    // of a long text each time a field is taken from it.
    const std::size_t registroMaximo = std::max(f.nivel.Maximo(), f.tipado.Maximo());
    bloque.Variable("Q_", "VARCHAR(" + std::to_string(registroMaximo) + ") CHARACTER SET ASCII");
    bloque.Variable("H_", "INTEGER");
    return bloque.Texto(
        "BEGIN\n  WHILE (K_ < " + std::to_string(kPartes) + ") DO\n  BEGIN\n  K_ = K_ + 1;\n" +
        "  P_ = CASE K_" + partes + " END;\n  I_ = 1;\n" +
        "  WHILE (I_ <= CHAR_LENGTH(P_)) DO\n  BEGIN\n    Q_ = SUBSTRING(P_ FROM I_ FOR " +
        std::to_string(registroMaximo) + ");\n    H_ = 1;\n    IF (" + f.tipado.EsEste("Q_", "H_") +
        ") THEN\n    BEGIN\n" + f.tipado.Lectura("Q_", "H_", "J_", "      ") + llamadas +
        "    END\n    ELSE\n    BEGIN\n" + f.nivel.Lectura("Q_", "H_", "J_", "      ") + "      " +
        llamada.texto + ";\n    END\n    I_ = I_ + H_ - 1;\n" + "  END\n  END\nEND");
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

// The record of an article whose levels are whole numbers; none for another.
std::optional<std::string> Registro(const TFlujoEscritura& f, const TNivelArticulo& n) {
    std::vector<std::string> campos{std::to_string(n.ArticuloId)};
    for (const double v : {n.Niveles.InvMaximo, n.Niveles.InvMinimo, n.Niveles.PuntoReorden}) {
        std::optional<std::string> texto = TextoEntero(v);
        if (!texto) return std::nullopt;
        campos.push_back(std::move(*texto));
    }
    return f.nivel.Texto(campos);
}

}  // namespace

bool TLoteArticulos::Anadir(const TNivelArticulo& nivel) {
    Impl& d = *impl_;
    if (d.pendientes >= d.limites.PorEscritura) return false;
    std::optional<std::string> r = Registro(d.flujoEscritura, nivel);
    const bool tipado = !r;
    if (tipado) {
        if (d.tipados.size() >= d.limites.Tipados) return false;
        r = d.flujoEscritura.tipado.Texto({std::to_string(d.tipados.size() + 1)});
    }
    const std::optional<std::size_t> parte = d.Parte(r->size());
    if (!parte) return false;
    if (tipado) d.tipados.push_back(nivel);
    d.registros[*parte] += *r;
    ++d.pendientes;
    return true;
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
