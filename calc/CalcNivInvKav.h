// Recalculates the inventory levels of one warehouse: for every active article linked to it,
// the maximum, the minimum and the reorder point from the article's average daily sale and
// days-of-inventory profile, stored through ACT_NIVELES_ARTICULOS in the run's transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calc/LoteArticulos.h"
#include "calc/Niveles.h"
#include "calc/VentaPromedioDiaria.h"
#include "db/DAErrors.h"
#include "db/DAIBCQuery.h"
#include "db/DAIBCStoredProc.h"
#include "log/SubjectObserverKav.h"
#include "platform/StringList.h"

namespace orbisal::calc {

// One article as the calculation left it, for a report.
struct TDetalleArticulo {
    std::int32_t AlmacenId = 0, ArticuloId = 0;
    std::string Nombre;
    bool Calculado = false;  // false: its profile does not apply; nothing else is set
    double VPD = 0, DiasInvMax = 0, DiasInvMin = 0, DiasEntregaProm = 0;
    double InvMaximo = 0, InvMinimo = 0, PuntoReorden = 0;
};

class IObservadorArticulos {
public:
    virtual ~IObservadorArticulos() = default;
    virtual void Articulo(const TDetalleArticulo& detalle) = 0;
};

// A preview's view of a run: every evaluation of an average, then its article with its levels.
class IVistaPrevia : public IObservadorVpd, public IObservadorArticulos {};

class TkavCalcNivInv final : public log::TkavSubject {
public:
    TkavCalcNivInv();
    TkavCalcNivInv(const TkavCalcNivInv&) = delete;
    TkavCalcNivInv& operator=(const TkavCalcNivInv&) = delete;

    // Binds the six statements to the transaction and its database (again only when it changes).
    void SetTransaction(db::TkavDATransaction& transaction);
    // The run's average daily sales (borrowed); the transaction must be set first.
    void SetVentaPromedioDiaria(TVentaPromedioDiaria& ventaPromedio);
    void SetDiasLaborales(const platform::TStringList& diasLaborales);

    std::int32_t AlmacenId = 0;
    // The warehouse's days-of-inventory profile, as PERFIL_DIAS_INV_ALMACENES gives it.
    struct TPerfilAlmacen {
        bool Existe = false;  // false: the warehouse has none, and is not calculated
        std::int32_t Id = 0;
        bool AplicaSalidasTraspasos = false;
    };
    // The profile of warehouse AlmacenId when the caller read it with the warehouse's id, in
    // the same request; the next Calcular uses it instead of asking, once. None: it asks.
    std::optional<TPerfilAlmacen> PerfilAlmacen;
    // The warehouses the run is expected to calculate after AlmacenId, in its order, as far as
    // the caller knows them. A read that counts its warehouse's articles counts theirs in the
    // same pass, and their own reads take those counts; one not among them counts by itself.
    std::vector<std::int32_t> AlmacenesPrevistos;
    // Calculates and stores the levels of warehouse AlmacenId; returns its article count
    // (every linked article, whatever its status), or 0 for a warehouse without a profile.
    std::int32_t Calcular();
    void NotifyProgress();
    // The procedures the batches are built around, for a caller that reads their parameters
    // in a request of its own (TkavDAStoredProc::ToDescribe).
    std::vector<db::TkavDAStoredProc*> Procedimientos() noexcept {
        return {&SpPerfilArticulo, &SpNivelesArticulo};
    }

    // A warehouse's articles are read in one request and stored in batches of one request
    // each; false sends each article by itself, the way a failed batch is replayed.
    bool PorLotes = true;
    // The sizes of the blocks, read when the first warehouse with a profile prepares them.
    TLimitesLote LimitesLote;
    // With a view (borrowed), the calculation is a preview: it stores nothing and goes article
    // by article, so that the view sees each evaluation followed by its article. Without one
    // (the default) it stores every level.
    void SetVistaPrevia(IVistaPrevia* vista) noexcept { VistaPrevia = vista; }
    // Warehouse reads that failed, their unstored articles and the rest replayed article by
    // article, over the run.
    std::int64_t LotesRepetidos = 0;
    // Articles a write request stores; 0 when the run goes article by article. Known once the
    // first warehouse with a profile has been calculated.
    std::size_t ArticulosPorLote() const noexcept { return Lote ? Lote->Capacidad() : 0; }

    // The last calculated article's values, for inspection.
    double VPD = 0, InvMaximo = 0, InvMinimo = 0, PuntoReorden = 0;
    double DiasInvMax = 0, DiasInvMin = 0, DiasEntregaProm = 0;

private:
    void Repetir(const db::EFirebirdError& e);
    struct TArticulo {
        std::int32_t Id;
        std::string Nombre;
    };
    // What the calculation found for one article; published once it is stored.
    struct TResultado {
        bool Aplica = false;  // false: its profile does not apply; nothing else is set
        double VPD = 0;
        TPerfilDias Perfil;
        TNiveles Niveles;
    };
    bool GetPerfilAlmacen();
    // The article's profile days; none when its profile does not apply.
    std::optional<TPerfilDias> GetPerfilArticulo(std::int32_t articuloId);
    static std::optional<TPerfilDias> LeerPerfil(const db::firebird::Value& perfil,
                                                 const db::firebird::Value& max,
                                                 const db::firebird::Value& min,
                                                 const db::firebird::Value& entrega,
                                                 const db::firebird::Value& aplica);
    // An article calculated, not yet stored or logged.
    struct TPendiente {
        TArticulo Articulo;
        TResultado Resultado;
    };
    void PublicarArticulo(const TArticulo& articulo, const TResultado& resultado);
    void ProcesarArticulo(const TArticulo& articulo);
    TResultado CalcularArticulo(const TDatosArticulo& datos) const;
    void GuardarLote(std::vector<TPendiente>& lote);
    std::int32_t CalcularPorLotes();
    // The article-by-article path over the article query. `hechos` are the ids the read block
    // already stored or replayed, once per time it gave them: they are passed over by id, not
    // by position, because another user's commit may have changed the list since the block read
    // it. With none, the warehouse begins this way, and the count query runs first.
    std::int32_t CalcularArticuloPorArticulo(const std::vector<std::int32_t>& hechos = {});
    void PrepararLote();
    void GetNumArticulos();
    double GetPuntoReorden(std::int32_t articuloId);
    void SetNivelesArticulo(std::int32_t articuloId, const TNiveles& niveles);

    bool AplicaSalidasTraspasos = false;
    std::int32_t PerfilDiasInvAlmacenId = 0;
    TVentaPromedioDiaria* VentaPromedio = nullptr;  // borrowed: the manager's, for the run
    db::TkavDATransaction* Transaction = nullptr;   // borrowed
    db::TkavDAQuery QryArticulos, QryNumArts, QryNumArtsAlmacenes, QryPerfilAlmacen,
        QryPuntoReorden;
    db::TkavDAStoredProc SpPerfilArticulo, SpNivelesArticulo;
    std::int32_t ArticuloActual = 0, NumArticulos = 0, Porcentaje = 0;
    std::unique_ptr<TLoteArticulos> Lote;  // null: article by article
    IVistaPrevia* VistaPrevia = nullptr;   // borrowed; none on a run that stores
    bool LotePreparado = false;
};

}  // namespace orbisal::calc
