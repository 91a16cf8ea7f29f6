// A warehouse's read as one stream: the read block run, its rows fetched as they are asked for
// and its text records (laid out where the block writes them, in LoteBloqueLectura.cpp) turned
// back into each article's values.
#include "calc/LoteArticulosImpl.h"

#include "db/DAErrors.h"
#include "db/DAIBCParams.h"
#include "db/firebird/Values.h"

namespace orbisal::calc {

using namespace detail;

std::int32_t TLoteArticulos::Abrir(std::int32_t almacenId, std::int32_t perfilAlmacenId,
                                   const TVentaPromedioDiaria& venta) {
    Impl& d = *impl_;
    db::TkavDAParams& p = d.lectura.Params();
    const Argumentos argumentos{almacenId, perfilAlmacenId, venta};
    for (std::size_t i = 0; i < d.asignadores.size(); ++i)
        (*d.asignadores[i])(argumentos, p.Items(static_cast<std::int32_t>(i)).Value());
    d.fila.clear();
    d.posicion = 0;
    d.terminada = false;
    d.lectura.Execute();
    if (!d.lectura.Fetch() || d.Entero(d.columnaK) != 3)
        throw db::EDatabaseError("The batch read gave rows out of order");
    // As the article-by-article path reads NUM_ARTS: a 64-bit integer, then its range.
    const std::int64_t n = d.Entero(d.columnaNumArticulos);
    if (n < INT32_MIN || n > INT32_MAX)
        throw db::EDatabaseError("Value of field NUM_ARTS out of the integer range");
    return static_cast<std::int32_t>(n);
}

std::int64_t TLoteArticulos::Impl::Entero(std::size_t columna) const {
    // A null kind is no kind (rows out of order); a null count reads 0, as the field does.
    return db::firebird::ReadLargeInt(lectura.Statement().GetValue(static_cast<unsigned>(columna)))
        .value_or(0);
}

// The kind of the stream's next record ('A', 'V' or 'J'), fetching the next row when this one
// is done; 0 at the end.
char TLoteArticulos::Impl::Siguiente() {
    while (posicion >= fila.size()) {
        if (terminada || !lectura.Fetch()) {
            terminada = true;
            return 0;
        }
        const db::firebird::Value t =
            lectura.Statement().GetValue(static_cast<unsigned>(columnaTexto));
        if (Entero(columnaK) != 4 || t.IsNull())
            throw db::EDatabaseError("The batch read gave rows out of order");
        fila = *db::firebird::ReadString(t);
        if (fila.empty()) throw db::EDatabaseError("The batch read gave rows out of order");
        posicion = 0;
    }
    return fila[posicion];
}

// The text from here to the next `fin`, which is passed.
std::string_view TLoteArticulos::Impl::Hasta(char fin) {
    const std::size_t en = fila.find(fin, posicion);
    if (en == std::string::npos) throw db::EDatabaseError("The batch read gave a broken record");
    const std::string_view campo = std::string_view(fila).substr(posicion, en - posicion);
    posicion = en + 1;
    return campo;
}

// A header record: the article, its name, its profile and its stored reorder point.
void TLoteArticulos::Impl::Cabecera(TArticuloLeido& a) {
    ++posicion;  // 'A'
    const db::firebird::Value id = DeTexto({}, Hasta(','));
    const std::int64_t largo = DeTexto({}, Hasta(':')).i;
    if (largo < 0 || posicion + static_cast<std::size_t>(largo) >= fila.size())
        throw db::EDatabaseError("The batch read gave a broken record");
    a = {};
    a.Id = static_cast<std::int32_t>(db::firebird::ReadLargeInt(id).value_or(0));
    a.Nombre = fila.substr(posicion, static_cast<std::size_t>(largo));
    posicion += static_cast<std::size_t>(largo);
    if (fila[posicion++] != ',') throw db::EDatabaseError("The batch read gave a broken record");
    db::firebird::Value* perfil[] = {&a.Datos.PerfilDiasInvId, &a.Datos.DiasInvMax,
                                     &a.Datos.DiasInvMin, &a.Datos.DiasEntregaProm,
                                     &a.Datos.Aplica};
    for (std::size_t j = 0; j < std::size(perfil); ++j)
        *perfil[j] = DeTexto(campos.perfil[j], Hasta(','));
    const std::string_view leido = Hasta(',');
    a.Datos.PuntoReorden = DeTexto(campos.reorden, Hasta(';'));
    // The block and the calculation must agree on which articles apply (a null flag does not).
    if ((leido == "1") != db::firebird::ReadBoolean(a.Datos.Aplica).value_or(false))
        throw db::EDatabaseError("The batch read disagrees on an article's profile");
}

// A sales record, read as the calculation reads a sales row: the nature, the year and period
// for weeks or months, the units.
void TLoteArticulos::Impl::Venta(TArticuloLeido& a) {
    const bool juego = fila[posicion] == 'J';
    if (posicion + 2 >= fila.size())
        throw db::EDatabaseError("The batch read gave a broken record");
    TVenta v;
    v.Entrada = fila[posicion + 1] == 'E';
    posicion += 2;
    const db::firebird::Value anio = DeTexto(campos.anio, Hasta('/'));
    const db::firebird::Value per = DeTexto(campos.periodo, Hasta('/'));
    if (!periodo.empty()) {
        v.Anio = db::ReadInteger(anio, "ANIO").value_or(0);
        (periodo == "MES" ? v.Mes : v.Semana) = db::ReadInteger(per, periodo).value_or(0);
    }
    v.Unidades = db::firebird::ReadFloat(
                     DeTexto(juego ? campos.unidadesJuegos : campos.unidades, Hasta(';')))
                     .value_or(0);
    (juego ? a.Datos.Juegos : a.Datos.Ventas).push_back(v);
}

bool TLoteArticulos::Siguiente(TArticuloLeido& a) {
    Impl& d = *impl_;
    const char tipo = d.Siguiente();
    if (tipo == 0) return false;
    if (tipo != 'A') throw db::EDatabaseError("The batch read gave rows out of order");
    d.Cabecera(a);
    for (char t = d.Siguiente(); t == 'V' || t == 'J'; t = d.Siguiente()) d.Venta(a);
    return true;
}

void TLoteArticulos::Cerrar() noexcept {
    Descartar();
    impl_->fila.clear();
    impl_->posicion = 0;
    impl_->terminada = true;
    impl_->lectura.CloseCursor();
}

}  // namespace orbisal::calc
