// The read block's stream: its records' layout, described once for the PSQL that writes them and
// the parser that reads them back, and that parser, which takes the stream's rows as strings
// from any source (the block's cursor in a run; a test's or a fuzzer's texts).
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/LoteArticulos.h"
#include "calc/RegistroFlujo.h"
#include "calc/TextoExacto.h"

namespace orbisal::calc {
namespace detail {

// The names of the profile procedure's outputs that the calculation reads.
inline constexpr const char* kPerfil[] = {"PERFIL_DIAS_INV_ID", "DIAS_INVENTARIO_MAX",
                                          "DIAS_INVENTARIO_MIN", "DIAS_ENTREGA_PROM",
                                          "APLICA_CALCULO_NIVELES_INV"};

}  // namespace detail

// The block's PSQL conditions and expressions the records are written with; the parser needs
// none of them. The header's other fields are the block's variables, named here.
struct TExpresionesLectura {
    std::string aplica = "TRUE";   // the article's profile applies
    std::string entrada = "TRUE";  // a sales row is a return
    // A sales row's year and period as one number, year x 100 + period: a period is a week or
    // a month number (1 to 53), so the two read back exactly, with one field fewer to write.
    std::string anioPeriodo = "'~'";
    // The units of an own sales row and of a kit's.
    std::string unidades = "UV_", unidadesJuegos = "UJ_";
};

// Per article of the article query, in its order, a header record with the article, its name,
// the profile procedure's outputs, whether its profile applies and the stored reorder point
// (null unless the profile applies and its delivery days may read as 0: only then is it used);
// then, when it applies, a record per sales row of each query, own sales first:
//   A<id>,<name's length>:<name>,<5 profile outputs>,<1: applies, else 0>,<reorder point>;
//   V|J E|S <year x 100 + period>/<units>     (V: own sales, J: kits'; E: a return)
// A sales record's units end where the next record's mark begins, or with the row.
// Values are written by ComoTexto ("~" for null).
struct TFlujoLectura {
    // `nombre`: the longest name, in characters.
    explicit TFlujoLectura(const TExpresionesLectura& e = {}, std::size_t nombre = 0);

    TRegistroFlujo cabecera, venta, juego;
    // The header's fields.
    std::size_t articulo, nombreArticulo, perfil[std::size(detail::kPerfil)], aplica, reorden;
    // A sales record's fields, the same in both kinds.
    std::size_t entrada, anioPeriodo, unidades;
    // The most characters a record takes.
    std::size_t Maximo() const;
};

// How the client rebuilds each value of the stream: the profile's outputs, the stored reorder
// point and the units of each query (a sales row's year and period are whole numbers).
struct TTiposFlujo {
    TTextoExacto perfil[std::size(detail::kPerfil)], reorden, unidades, unidadesJuegos;
    // The period column read with the year ("MES" or "SEMANA"); empty when neither is read.
    std::string columnaPeriodo;
};

// Turns the stream's rows back into each article's values. The source gives the next row, or
// false after the last; a row it gives is never empty.
class TLectorFlujo {
public:
    using Fuente = std::function<bool(std::string& fila)>;

    TFlujoLectura flujo;
    TTiposFlujo tipos;

    // A new read from `fuente`.
    void Empezar(Fuente fuente);
    // The next article of the read, in the article query's order; false after the last.
    // EDatabaseError for a stream that is not one of these records.
    bool Siguiente(TArticuloLeido& articulo);
    // Ends the read: the source is not asked again.
    void Terminar() noexcept;

private:
    std::optional<char> Proximo();
    void Cabecera(TArticuloLeido& a);
    void Venta(TArticuloLeido& a, bool juego);

    Fuente fuente_;
    // The text of the row being read and where its next record starts.
    std::string fila_;
    std::size_t posicion_ = 0;
    // The source has said there is no more: the engine refuses a fetch after that.
    bool terminada_ = true;
    std::vector<std::string_view> campos_;
};

}  // namespace orbisal::calc
