// The read stream's layout and its parser.
#include "calc/FlujoLectura.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "db/DAErrors.h"
#include "db/firebird/Values.h"

namespace orbisal::calc {
namespace {

[[noreturn]] void FueraDeOrden() {
    throw db::EDatabaseError("The batch read gave rows out of order");
}

}  // namespace

TFlujoLectura::TFlujoLectura(const TExpresionesLectura& e, std::size_t nombre)
    : cabecera('A'), venta('V'), juego('J') {
    articulo = cabecera.Campo(ComoTexto("ARTICULO_"), ',', kAnchoTexto);
    nombreArticulo = cabecera.Contado("COALESCE(NOMBRE_, '')", ',', nombre);
    for (std::size_t j = 0; j < std::size(detail::kPerfil); ++j)
        perfil[j] = cabecera.Campo(ComoTexto(detail::kPerfil[j]), ',', kAnchoTexto);
    aplica = cabecera.Senal(e.aplica, '1', '0', ',');
    reorden = cabecera.Campo(ComoTexto("PUNTO_REORDEN_"), ';', kAnchoTexto);
    for (auto [r, u] : {std::pair{&venta, &e.unidades}, std::pair{&juego, &e.unidadesJuegos}}) {
        entrada = r->Senal(e.entrada, 'E', 'S');
        anioPeriodo = r->Campo(e.anioPeriodo, '/', kAnchoTexto);
        unidades = r->Campo(ComoTexto(*u), 0, kAnchoTexto);
    }
}

std::size_t TFlujoLectura::Maximo() const {
    return std::max({cabecera.Maximo(), venta.Maximo(), juego.Maximo()});
}

void TLectorFlujo::Empezar(Fuente fuente) {
    fuente_ = std::move(fuente);
    fila_.clear();
    posicion_ = 0;
    terminada_ = false;
}

void TLectorFlujo::Terminar() noexcept {
    fila_.clear();
    posicion_ = 0;
    terminada_ = true;
}

// The mark of the stream's next record, taking the next row when this one is done; none at
// the end. Any character may be a mark here: one that is not a record's is refused by the
// reader, never taken for the end.
std::optional<char> TLectorFlujo::Proximo() {
    while (posicion_ >= fila_.size()) {
        if (terminada_ || !fuente_(fila_)) {
            Terminar();
            return std::nullopt;
        }
        if (fila_.empty()) FueraDeOrden();
        posicion_ = 0;
    }
    return fila_[posicion_];
}

// A header record: the article, its name, its profile and its stored reorder point.
void TLectorFlujo::Cabecera(TArticuloLeido& a) {
    flujo.cabecera.Leer(fila_, posicion_, campos_);
    a = {};
    const std::int64_t n =
        db::firebird::ReadLargeInt(DeTexto({}, campos_[flujo.articulo])).value_or(0);
    if (n < INT32_MIN || n > INT32_MAX)
        throw db::EDatabaseError("The batch read gave a broken record");
    a.Id = static_cast<std::int32_t>(n);
    a.Nombre = campos_[flujo.nombreArticulo];
    db::firebird::Value* perfil[] = {&a.Datos.PerfilDiasInvId, &a.Datos.DiasInvMax,
                                     &a.Datos.DiasInvMin, &a.Datos.DiasEntregaProm,
                                     &a.Datos.Aplica};
    for (std::size_t j = 0; j < std::size(perfil); ++j)
        *perfil[j] = DeTexto(tipos.perfil[j], campos_[flujo.perfil[j]]);
    a.Datos.PuntoReorden = DeTexto(tipos.reorden, campos_[flujo.reorden]);
    // The block and the calculation must agree on which articles apply (a null flag does not).
    if ((campos_[flujo.aplica] == "1") != db::firebird::ReadBoolean(a.Datos.Aplica).value_or(false))
        throw db::EDatabaseError("The batch read disagrees on an article's profile");
}

// A sales record, read as the calculation reads a sales row: the nature, the year and period
// for weeks or months, the units.
void TLectorFlujo::Venta(TArticuloLeido& a, bool juego) {
    (juego ? flujo.juego : flujo.venta).Leer(fila_, posicion_, campos_);
    TVenta v;
    v.Entrada = campos_[flujo.entrada] == "1";
    const std::optional<std::int64_t> anioPeriodo = db::firebird::ReadLargeInt(
        DeTexto({TTextoExacto::Clase::Entero, 0}, campos_[flujo.anioPeriodo]));
    // Null only where the date is, which gives both; each then reads as 0.
    if (!tipos.columnaPeriodo.empty() && anioPeriodo) {
        if (*anioPeriodo < 0 || *anioPeriodo / 100 > INT32_MAX)
            throw db::EDatabaseError("The batch read gave a broken record");
        v.Anio = static_cast<std::int32_t>(*anioPeriodo / 100);
        (tipos.columnaPeriodo == "MES" ? v.Mes : v.Semana) =
            static_cast<std::int32_t>(*anioPeriodo % 100);
    }
    v.Unidades = db::firebird::ReadFloat(DeTexto(juego ? tipos.unidadesJuegos : tipos.unidades,
                                                 campos_[flujo.unidades]))
                     .value_or(0);
    (juego ? a.Datos.Juegos : a.Datos.Ventas).push_back(v);
}

bool TLectorFlujo::Siguiente(TArticuloLeido& a) {
    const std::optional<char> marca = Proximo();
    if (!marca) return false;
    if (*marca != flujo.cabecera.Marca()) FueraDeOrden();
    Cabecera(a);
    for (std::optional<char> m = Proximo();
         m && (*m == flujo.venta.Marca() || *m == flujo.juego.Marca()); m = Proximo())
        Venta(a, *m == flujo.juego.Marca());
    return true;
}

}  // namespace orbisal::calc
