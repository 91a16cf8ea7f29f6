// TLoteArticulos's public face: its lifetime and the preparation of both blocks, which stops
// with the reason a run goes article by article.
#include "calc/LoteArticulosImpl.h"

#include <stdexcept>

#include "platform/Text1252.h"

namespace orbisal::calc {

using namespace detail;

// The reason is worded as a predicate of its statement, so the line is the statement followed by
// the reason, with a leading blank and a closing period.
std::string TMotivoSinLotes::Mensaje() const {
    return platform::Cp1252(" Se calcula artículo por artículo, sin lotes, porque ") + Sentencia +
           " " + Razon + ".";
}

// A part must hold one record whose four fields are all at the widest, 4 × 17 = 68 characters. The
// highest typed slot's place, "#" and its number, must also fit in a field; with the defaults a
// part then holds 4000 / 68 = 58 such records.
TLoteArticulos::TLoteArticulos(const TLimitesLote& limites)
    : impl_(std::make_unique<Impl>(limites)) {
    // An empty write request must take any article: the batches rely on it.
    if (limites.PorEscritura == 0 || limites.Tipados == 0 || limites.Partes == 0 ||
        limites.Registros < TFlujoEscritura::kCampos * TFlujoEscritura::kAnchoMaximo ||
        TFlujoEscritura::Ancho(TFlujoEscritura::Tipado(limites.Tipados)) >
            TFlujoEscritura::kAnchoMaximo)
        throw std::invalid_argument("The batch limits leave no room for one article");
    // Asignadores binds only ALMACEN_1 to ALMACEN_64, so a count pass cannot take more warehouses
    // than that.
    if (limites.AlmacenesPorCuenta == 0 || limites.AlmacenesPorCuenta > kAlmacenesPorCuenta)
        throw std::invalid_argument("The batch limits count no warehouse, or too many at once");
}
TLoteArticulos::~TLoteArticulos() = default;

std::optional<TMotivoSinLotes> TLoteArticulos::Preparar(
    db::TkavDATransaction& t, const db::TkavDAQuery& articulos, const db::TkavDAQuery& numArticulos,
    db::TkavDAStoredProc& perfil, db::TkavDAStoredProc& niveles, const TVentaPromedioDiaria& venta,
    const db::TkavDAQuery& puntoReorden) {
    try {
        // The read block is prepared before the write block; a reason from either stops the
        // preparation, and any other exception reaches the caller.
        impl_->PrepararLectura(t, articulos, numArticulos, perfil, venta, puntoReorden);
        impl_->PrepararEscritura(t, niveles);
        return std::nullopt;
    } catch (const SinLotes& e) {
        return e.motivo;
    } catch (const ENombreBloque& e) {
        // A name clash with no statement of its own is put on the read block.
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

}  // namespace orbisal::calc
