// The page's data, written by the description.
#include "tools/informe/DatosPagina.h"

#include <algorithm>
#include <cmath>

#include "tools/informe/Pagina.h"

namespace orbisal::tools {
namespace {

namespace d = diseno;

// Positions resolved at compile time by Indice, so a name the description lacks stops the build:
// articulos is 1 and columnas 2 in kBloque; cabecera is 0, periodos 1 and descartes 2 in kSerie.
constexpr std::size_t kArticulos = d::Indice(d::kBloque, "articulos");
constexpr std::size_t kColumnas = d::Indice(d::kBloque, "columnas");
constexpr std::size_t kCabeceraSerie = d::Indice(d::kSerie, "cabecera");
constexpr std::size_t kPeriodos = d::Indice(d::kSerie, "periodos");
constexpr std::size_t kDescartes = d::Indice(d::kSerie, "descartes");

// The calculation keys a period year × 100 + period; the page shows the period.
constexpr double kAnioPorClave = 100;

// Maps each outcome to its value in kDescartes: Alto gives 1, Bajo gives -1 and Conservado gives
// 0. Conservado leaves the switch and takes the last return.
double Descarte(TPeriodoPagina::TDescarte descarte) {
    switch (descarte) {
        case TPeriodoPagina::TDescarte::Alto:
            return d::Valor(d::kDescartes, "alto");
        case TPeriodoPagina::TDescarte::Bajo:
            return d::Valor(d::kDescartes, "bajo");
        case TPeriodoPagina::TDescarte::Conservado:
            break;
    }
    return d::Valor(d::kDescartes, "conservado");
}

// A JSON string; "<" escaped so that no text can close the script element it sits in.
std::string Json(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<') {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

// A count of 0 becomes 1; with 0 the equality in Agregar would never hold, and every row would
// pile into one block until Terminar.
TDatosPagina::TDatosPagina(std::size_t filasPorBloque)
    : filasPorBloque_(std::max<std::size_t>(filasPorBloque, 1)), bloque_(d::kBloque) {}

double TDatosPagina::EscribirSerie(const std::vector<TPeriodoPagina>& periodos) {
    // The series stream's raw size before this series is where the series starts once inflated;
    // the row keeps that offset in its f64 "serie" column.
    const auto offset = static_cast<double>(series_.Crudos());
    std::vector<double> valores;
    // Both quantities of every period go to EscalaDe, so ventas and juegos share the one scale the
    // header carries.
    for (const auto& p : periodos) valores.push_back(p.Ventas), valores.push_back(p.Juegos);
    TCompuesto serie(d::kSerie);
    serie.Unico(kCabeceraSerie).Poner<d::kCabeceraSerie, "escala">(EscalaDe(valores));
    for (const auto& p : periodos) {
        serie.Agregar(kPeriodos, serie.Nuevo(kPeriodos)
                                     .Poner<d::kPeriodo, "ventas">(p.Ventas)
                                     .Poner<d::kPeriodo, "juegos">(p.Juegos));
        serie.Agregar(
            kDescartes,
            serie.Nuevo(kDescartes).Poner<d::kDescarte, "descarte">(Descarte(p.Descarte)));
    }
    series_.Agregar(serie.Bytes());
    return offset;
}

void TDatosPagina::Agregar(const TFilaPagina& f) {
    const double nan = std::nan("");
    constexpr auto kCalculado = static_cast<unsigned>(d::Valor(d::kEstado, "calculado"));
    constexpr auto kConAntes = static_cast<unsigned>(d::Valor(d::kEstado, "conAntes"));
    // The two bits of kEstado combine: a calculated article with stored levels gives 1 | 2 = 3,
    // and one with neither gives 0.
    const auto estado = (f.Calculado ? kCalculado : 0u) | (f.Antes ? kConAntes : 0u);
    // The series is written before the row so its offset is known; a row without periods holds
    // kSin's "serie" value, -1.
    const double serie = f.Periodos ? EscribirSerie(*f.Periodos) : d::Valor(d::kSin, "serie");
    // insert succeeds only the first time an article arrives, so its name goes into the block
    // where it first appears. Later blocks carry only its id, even for other warehouses. "largo"
    // is the byte size of the text written.
    if (nombrados_.insert(f.Articulo).second) {
        const std::string nombre = TextoVisible(f.Nombre);
        bloque_.Agregar(kArticulos,
                        bloque_.Nuevo(kArticulos)
                            .Poner<d::kNombre, "articulo">(f.Articulo)
                            .Poner<d::kNombre, "largo">(static_cast<double>(nombre.size()))
                            .Poner<d::kNombre, "nombre">(nombre));
    }
    constexpr const auto& c = d::kColumnas;
    bloque_.Agregar(kColumnas, bloque_.Nuevo(kColumnas)
                                   .Poner<c, "almacen">(f.Almacen)
                                   .Poner<c, "articulo">(f.Articulo)
                                   .Poner<c, "estado">(estado)
                                   .Poner<c, "vpd">(f.VPD)
                                   .Poner<c, "diasMax">(f.DiasMax)
                                   .Poner<c, "diasMin">(f.DiasMin)
                                   .Poner<c, "diasEntrega">(f.DiasEntrega)
                                   .Poner<c, "antesMax">(f.Antes ? f.Antes->InvMaximo : nan)
                                   .Poner<c, "antesMin">(f.Antes ? f.Antes->InvMinimo : nan)
                                   .Poner<c, "antesReorden">(f.Antes ? f.Antes->PuntoReorden : nan)
                                   .Poner<c, "maximo">(f.Niveles.InvMaximo)
                                   .Poner<c, "minimo">(f.Niveles.InvMinimo)
                                   .Poner<c, "reorden">(f.Niveles.PuntoReorden)
                                   .Poner<c, "dias">(f.Dias)
                                   .Poner<c, "serie">(serie));
    ++filas_;
    // The row that brings the block to filasPorBloque_ rows closes it: with 4096, row 4096 flushes
    // the block and row 4097 opens a new one, while filas_ keeps counting across blocks.
    if (bloque_.Veces(kColumnas) == filasPorBloque_) Terminar();
}

void TDatosPagina::Terminar() {
    // A block without rows adds nothing, so a repeated call writes no empty block. Names are only
    // added together with a row, so no name is lost here.
    if (bloque_.Veces(kColumnas) == 0) return;
    tabla_.Agregar(bloque_.Bytes());
    bloque_ = TCompuesto(d::kBloque);
}

std::string TDatosPagina::Meta(const std::vector<std::string>& almacenes,
                               const std::vector<TClavePeriodo>& periodos) const {
    std::string m = "{\"almacenes\":[";
    for (std::size_t k = 0; k < almacenes.size(); ++k)
        m += (k ? "," : "") + Json(TextoVisible(almacenes[k]));
    m += "],\"periodos\":[";
    for (std::size_t k = 0; k < periodos.size(); ++k) {
        const TClavePeriodo& p = periodos[k];
        // "numero" is the key modulo 100: key 202403 gives 3, and the single-period key 0 gives 0.
        // Days not counted show kSin's "dias", -1.
        m += std::string(k ? "," : "") + "{\"clave\":" + Numero(p.Clave) +
             ",\"numero\":" + Numero(std::fmod(p.Clave, kAnioPorClave)) +
             ",\"dias\":" + Numero(p.Dias.value_or(d::Valor(d::kSin, "dias"))) + "}";
    }
    // The stream sizes are taken as they stand, so rows still held in bloque_ are not part of
    // "tabla".
    return m + "],\"filas\":" + std::to_string(filas_) +
           ",\"tabla\":" + std::to_string(tabla_.Crudos()) +
           ",\"series\":" + std::to_string(series_.Crudos()) + ",\"diseno\":" + d::DisenoJson() +
           "}";
}

}  // namespace orbisal::tools
