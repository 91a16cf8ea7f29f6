// A warehouse's read as one stream: the read block run and its rows fetched as the stream's
// parser (FlujoLectura.h) asks for them.
#include "calc/LoteArticulosImpl.h"

#include <algorithm>

#include "db/DAErrors.h"
#include "db/DAIBCParams.h"
#include "db/firebird/Values.h"

namespace orbisal::calc {

using namespace detail;

std::int32_t TLoteArticulos::Abrir(std::int32_t almacenId, std::int32_t perfilAlmacenId,
                                   const TVentaPromedioDiaria& venta,
                                   const std::vector<std::int32_t>& proximos) {
    Impl& d = *impl_;
    // A warehouse counted by an earlier read is not counted again; one that is not counts
    // with it the run's next warehouses not yet counted.
    std::vector<std::int32_t> contar;
    if (!d.cuentas.contains(almacenId)) {
        contar.push_back(almacenId);
        for (const std::int32_t id : proximos)
            if (contar.size() < d.columnasNumArticulos.size() && !d.cuentas.contains(id) &&
                std::find(contar.begin(), contar.end(), id) == contar.end())
                contar.push_back(id);
    }
    db::TkavDAParams& p = d.lectura.Params();
    const Argumentos argumentos{almacenId, perfilAlmacenId, venta, contar};
    for (std::size_t i = 0; i < d.asignadores.size(); ++i)
        (*d.asignadores[i])(argumentos, p.Items(static_cast<std::int32_t>(i)).Value());
    d.lector.Empezar([&d](std::string& fila) { return d.Fila(fila); });
    d.lectura.Execute();
    if (!d.lectura.Fetch() || d.Entero(d.columnaK) != 3)
        throw db::EDatabaseError("The batch read gave rows out of order");
    for (std::size_t k = 0; k < contar.size(); ++k)
        d.cuentas[contar[k]] = d.Entero(d.columnasNumArticulos[k]);
    // As the article-by-article path reads NUM_ARTS: a 64-bit integer, then its range.
    const std::int64_t n = d.cuentas.at(almacenId);
    if (n < INT32_MIN || n > INT32_MAX)
        throw db::EDatabaseError("Value of field NUM_ARTS out of the integer range");
    return static_cast<std::int32_t>(n);
}

std::int64_t TLoteArticulos::Impl::Entero(std::size_t columna) const {
    // A null kind is no kind (rows out of order); a null count reads 0, as the field does.
    return db::firebird::ReadLargeInt(lectura.Statement().GetValue(static_cast<unsigned>(columna)))
        .value_or(0);
}

// A row of the stream: every row after the first carries one, never empty.
bool TLoteArticulos::Impl::Fila(std::string& fila) {
    if (!lectura.Fetch()) return false;
    const db::firebird::Value t = lectura.Statement().GetValue(static_cast<unsigned>(columnaTexto));
    if (Entero(columnaK) != 4 || t.IsNull())
        throw db::EDatabaseError("The batch read gave rows out of order");
    fila = *db::firebird::ReadString(t);
    return true;
}

bool TLoteArticulos::Siguiente(TArticuloLeido& a) {
    return impl_->lector.Siguiente(a);
}

void TLoteArticulos::Cerrar() noexcept {
    Descartar();
    impl_->lector.Terminar();
    impl_->lectura.CloseCursor();
}

}  // namespace orbisal::calc
