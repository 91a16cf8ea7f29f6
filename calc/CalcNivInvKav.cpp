// Warehouse level calculation.
#include "calc/CalcNivInvKav.h"

#include <unordered_map>
#include <utility>

#include "db/DAErrors.h"
#include "db/firebird/Values.h"
#include "platform/Convert.h"
#include "platform/StopSignals.h"
#include "platform/Text1252.h"

namespace orbisal::calc {
namespace {

// A day count of the profile procedure; null is 0 days. An unknown profile gives nulls, and
// its days are not used.
double Dias(const db::firebird::Value& v, const char* salida) {
    return static_cast<double>(db::ReadInteger(v, salida).value_or(0));
}

// The stored reorder point a profile without delivery days keeps. A level row without one is
// taken as an article without a row is: 0, which is then what the run stores.
double PuntoReordenGuardado(const db::firebird::Value& v) {
    return db::firebird::ReadFloat(v).value_or(0);
}

// The count query's count for several warehouses (`almacenes` of them) in one pass, for the
// batch path: a count walks every article through the link procedure, so a read counts the
// run's next warehouses with its own. Conditional counts need no sort, so the pass holds no
// memory that grows with the company.
void ConsultaCuentas(db::TkavDAQuery& q, std::size_t almacenes) {
    std::string columnas, ids;
    for (std::size_t k = 1; k <= almacenes; ++k) {
        const std::string id = ":" + ParametroCuenta(k);
        columnas += std::string(k > 1 ? ", " : "") + "COUNT(IIF(B.ALMACEN_ID = " + id +
                    ", 1, NULL)) AS " + ColumnaCuenta(k);
        ids += std::string(k > 1 ? ", " : "") + id;
    }
    q.Close();
    q.SelectSQL().Clear();
    for (const std::string& line :
         {"SELECT " + columnas, std::string("FROM ARTICULOS A"),
          std::string("JOIN ALMACENES_ART(A.ARTICULO_ID) B"), "  ON B.ALMACEN_ID IN (" + ids + ")"})
        q.SelectSQL().Add(line);
}

}  // namespace

TkavCalcNivInv::TkavCalcNivInv() {
    for (const char* line : {"SELECT A.ARTICULO_ID, A.NOMBRE", "FROM ARTICULOS A",
                             "JOIN ALMACENES_ART(A.ARTICULO_ID) B",
                             "  ON B.ALMACEN_ID = :ALMACEN_ID", "WHERE A.ESTATUS  = 'A' "})
        QryArticulos.SelectSQL().Add(line);
    for (const char* line :
         {"SELECT COUNT(*) AS NUM_ARTS", "FROM ARTICULOS A", "JOIN ALMACENES_ART(A.ARTICULO_ID) B",
          "  ON B.ALMACEN_ID = :ALMACEN_ID"})
        QryNumArts.SelectSQL().Add(line);
    for (const char* line : {"SELECT PERFIL_DIAS_INV_ALMACEN_ID, APLICA_SALIDAS_TRASPASOS",
                             "FROM PERFIL_DIAS_INV_ALMACENES", "WHERE ALMACEN_ID = :ALMACEN_ID"})
        QryPerfilAlmacen.SelectSQL().Add(line);
    for (const char* line : {"SELECT PUNTO_REORDEN", "FROM NIVELES_ARTICULOS",
                             "WHERE ARTICULO_ID = :ARTICULO_ID", "AND ALMACEN_ID = :ALMACEN_ID"})
        QryPuntoReorden.SelectSQL().Add(line);
    SpPerfilArticulo.SetStoredProcName("GET_PERFIL_DIAS_INV_ART");
    SpNivelesArticulo.SetStoredProcName("ACT_NIVELES_ARTICULOS");
}

void TkavCalcNivInv::SetTransaction(db::TkavDATransaction& transaction) {
    if (&transaction == Transaction) return;
    Transaction = &transaction;
    db::TkavDADatabase* database = transaction.DefaultDatabase();
    for (db::TkavDAQuery* q :
         {&QryArticulos, &QryNumArts, &QryNumArtsAlmacenes, &QryPerfilAlmacen, &QryPuntoReorden}) {
        q->Close();
        q->SetDatabase(database);
        q->SetTransaction(&transaction);
    }
    for (db::TkavDAStoredProc* sp : {&SpPerfilArticulo, &SpNivelesArticulo}) {
        sp->Close();
        sp->SetDatabase(database);
        sp->SetTransaction(&transaction);
    }
}

void TkavCalcNivInv::SetVentaPromedioDiaria(TVentaPromedioDiaria& ventaPromedio) {
    VentaPromedio = &ventaPromedio;
    VentaPromedio->SetTransaction(*Transaction);
}

void TkavCalcNivInv::SetDiasLaborales(const platform::TStringList& diasLaborales) {
    VentaPromedio->SetDiasLaborales(diasLaborales);
}

void TkavCalcNivInv::NotifyProgress() {
    TkavSubject::NotifyProgress(ArticuloActual, NumArticulos, Porcentaje);
}

bool TkavCalcNivInv::GetPerfilAlmacen() {
    if (const std::optional<TPerfilAlmacen> leido = std::exchange(PerfilAlmacen, std::nullopt)) {
        if (!leido->Existe) return false;
        AplicaSalidasTraspasos = leido->AplicaSalidasTraspasos;
        PerfilDiasInvAlmacenId = leido->Id;
        return true;
    }
    QryPerfilAlmacen.Close();
    QryPerfilAlmacen.ParamByName("ALMACEN_ID").SetAsInteger(AlmacenId);
    QryPerfilAlmacen.ExecuteQuery();
    if (QryPerfilAlmacen.Eof()) return false;
    AplicaSalidasTraspasos = QryPerfilAlmacen.FieldByName("APLICA_SALIDAS_TRASPASOS").AsBoolean();
    PerfilDiasInvAlmacenId = QryPerfilAlmacen.FieldByName("PERFIL_DIAS_INV_ALMACEN_ID").AsInteger();
    return true;
}

void TkavCalcNivInv::GetNumArticulos() {
    QryNumArts.Close();
    QryNumArts.ParamByName("ALMACEN_ID").SetAsInteger(AlmacenId);
    QryNumArts.ExecuteQuery();
    NumArticulos = QryNumArts.FieldByName("NUM_ARTS").AsInteger();
}

std::optional<TPerfilDias> TkavCalcNivInv::GetPerfilArticulo(std::int32_t articuloId) {
    SpPerfilArticulo.Close();
    SpPerfilArticulo.ParamByName("V_PERFIL_DIAS_INV_ALM_ID").SetAsInteger(PerfilDiasInvAlmacenId);
    SpPerfilArticulo.ParamByName("V_ARTICULO_ID").SetAsInteger(articuloId);
    SpPerfilArticulo.ExecuteProcedure();
    return LeerPerfil(SpPerfilArticulo.ParamByName("PERFIL_DIAS_INV_ID").Value(),
                      SpPerfilArticulo.ParamByName("DIAS_INVENTARIO_MAX").Value(),
                      SpPerfilArticulo.ParamByName("DIAS_INVENTARIO_MIN").Value(),
                      SpPerfilArticulo.ParamByName("DIAS_ENTREGA_PROM").Value(),
                      SpPerfilArticulo.ParamByName("APLICA_CALCULO_NIVELES_INV").Value());
}

std::optional<TPerfilDias> TkavCalcNivInv::LeerPerfil(const db::firebird::Value& perfil,
                                                      const db::firebird::Value& max,
                                                      const db::firebird::Value& min,
                                                      const db::firebird::Value& entrega,
                                                      const db::firebird::Value& aplica) {
    // Every output is read as a whole number, applying or not: a value that is not one ends
    // the run on either path.
    db::ReadInteger(perfil, "PERFIL_DIAS_INV_ID");
    TPerfilDias dias;
    dias.DiasInvMax = Dias(max, "DIAS_INVENTARIO_MAX");
    dias.DiasInvMin = Dias(min, "DIAS_INVENTARIO_MIN");
    dias.DiasEntregaProm = Dias(entrega, "DIAS_ENTREGA_PROM");
    // An unknown profile gives nulls: the article is skipped.
    if (!db::firebird::ReadBoolean(aplica).value_or(false)) return std::nullopt;
    return dias;
}

double TkavCalcNivInv::GetPuntoReorden(std::int32_t articuloId) {
    QryPuntoReorden.Close();
    QryPuntoReorden.ParamByName("ARTICULO_ID").SetAsInteger(articuloId);
    QryPuntoReorden.ParamByName("ALMACEN_ID").SetAsInteger(AlmacenId);
    QryPuntoReorden.ExecuteQuery();
    if (QryPuntoReorden.Eof()) return 0;
    db::firebird::Value guardado;
    QryPuntoReorden.FieldByName("PUNTO_REORDEN").GetValue(guardado);
    return PuntoReordenGuardado(guardado);
}

void TkavCalcNivInv::SetNivelesArticulo(std::int32_t articuloId, const TNiveles& niveles) {
    SpNivelesArticulo.Close();
    SpNivelesArticulo.ParamByName("V_ALMACEN_ID").SetAsInteger(AlmacenId);
    SpNivelesArticulo.ParamByName("V_ARTICULO_ID").SetAsInteger(articuloId);
    SpNivelesArticulo.ParamByName("V_INVENTARIO_MAXIMO").SetAsFloat(niveles.InvMaximo);
    SpNivelesArticulo.ParamByName("V_INVENTARIO_MINIMO").SetAsFloat(niveles.InvMinimo);
    SpNivelesArticulo.ParamByName("V_PUNTO_REORDEN").SetAsFloat(niveles.PuntoReorden);
    SpNivelesArticulo.ExecuteProcedure();
}

void TkavCalcNivInv::PublicarArticulo(const TArticulo& articulo, const TResultado& r) {
    static const std::string kArticulo = " Articulo: ";
    static const std::string kPerfil = platform::Cp1252("\t Perfil de días : ");
    // A stop between two statements of the engine has nothing of its own to cancel.
    platform::CheckStop();
    if (r.Aplica) {
        VPD = r.VPD, DiasInvMax = r.Perfil.DiasInvMax, DiasInvMin = r.Perfil.DiasInvMin;
        DiasEntregaProm = r.Perfil.DiasEntregaProm, InvMaximo = r.Niveles.InvMaximo;
        InvMinimo = r.Niveles.InvMinimo, PuntoReorden = r.Niveles.PuntoReorden;
    }
    if (VistaPrevia) {
        TDetalleArticulo d{AlmacenId, articulo.Id, articulo.Nombre, r.Aplica};
        if (r.Aplica) {
            d.VPD = VPD, d.DiasInvMax = DiasInvMax, d.DiasInvMin = DiasInvMin;
            d.DiasEntregaProm = DiasEntregaProm, d.InvMaximo = InvMaximo;
            d.InvMinimo = InvMinimo, d.PuntoReorden = PuntoReorden;
        }
        VistaPrevia->Articulo(d);
    }
    if (r.Aplica) {
        // A name is whatever an ERP user typed: shown, it must not start a line of its own.
        Publish(kArticulo + platform::VisibleText(articulo.Nombre));
        Publish(" VPD: " + platform::FloatToStr(VPD) + kPerfil + platform::FloatToStr(DiasInvMax) +
                "," + platform::FloatToStr(DiasInvMin) + "," +
                platform::FloatToStr(DiasEntregaProm));
    }
    // The count covers every linked article; a count of 0 with rows cannot reach 100.
    Porcentaje =
        NumArticulos > 0
            ? platform::RoundToInt32(static_cast<double>(ArticuloActual) / NumArticulos * 100)
            : 100;
    NotifyProgress();
    ++ArticuloActual;
}

void TkavCalcNivInv::ProcesarArticulo(const TArticulo& articulo) {
    TResultado r;
    if (const std::optional<TPerfilDias> perfil = GetPerfilArticulo(articulo.Id)) {
        r.Aplica = true;
        r.Perfil = *perfil;
        r.VPD = VentaPromedio->GetVentaPromedioDiaria(AlmacenId, articulo.Id);
        const double guardado = perfil->ConservaPuntoReorden() ? GetPuntoReorden(articulo.Id) : 0;
        r.Niveles = CalcularNiveles(r.VPD, *perfil, guardado);
        if (!VistaPrevia) SetNivelesArticulo(articulo.Id, r.Niveles);
    }
    PublicarArticulo(articulo, r);
}

// What the calculation makes of an article's data, as ProcesarArticulo makes it of its
// statements.
TkavCalcNivInv::TResultado TkavCalcNivInv::CalcularArticulo(const TDatosArticulo& d) const {
    TResultado r;
    const std::optional<TPerfilDias> perfil =
        LeerPerfil(d.PerfilDiasInvId, d.DiasInvMax, d.DiasInvMin, d.DiasEntregaProm, d.Aplica);
    if (!perfil) return r;
    r.Aplica = true;
    r.Perfil = *perfil;
    r.VPD = VentaPromedio->VentaPromedioDe(d.Ventas, d.Juegos);
    const double guardado =
        perfil->ConservaPuntoReorden() ? PuntoReordenGuardado(d.PuntoReorden) : 0;
    r.Niveles = CalcularNiveles(r.VPD, *perfil, guardado);
    return r;
}

// Stores the batch's levels in one request, then logs its articles. A failure leaves nothing of
// the batch written (the block is one statement) or logged.
void TkavCalcNivInv::GuardarLote(std::vector<TPendiente>& lote) {
    Lote->Escribir(AlmacenId);
    for (const TPendiente& p : lote) PublicarArticulo(p.Articulo, p.Resultado);
    lote.clear();
}

// The warehouse through its read block: the articles stream in, are calculated as they come,
// and are stored and logged a batch at a time. The reads of an article and the writes of the
// articles before it may come in another order than article by article: the reads of an
// article touch only its own level row, which no earlier article writes. On any failure the
// articles not yet stored, and every one after them, go article by article, which ends as that
// path ends.
std::int32_t TkavCalcNivInv::CalcularPorLotes() {
    try {
        NumArticulos =
            Lote->Abrir(AlmacenId, PerfilDiasInvAlmacenId, *VentaPromedio, AlmacenesPrevistos);
    } catch (const db::EFirebirdError& e) {
        Repetir(e);
        return CalcularArticuloPorArticulo();
    }
    std::vector<std::int32_t> hechos;  // every article the stream gave, 4 bytes each
    std::vector<TPendiente> lote;
    try {
        TArticuloLeido leido;
        while (Lote->Siguiente(leido)) {
            TResultado r = CalcularArticulo(leido.Datos);
            const TNivelArticulo nivel{leido.Id, r.Niveles};
            // A batch ends where the write request is full, or at Capacidad articles.
            if (r.Aplica && !Lote->Anadir(nivel)) {
                GuardarLote(lote);
                Lote->Anadir(nivel);
            }
            hechos.push_back(leido.Id);
            lote.push_back({{leido.Id, std::move(leido.Nombre)}, r});
            if (lote.size() == Lote->Capacidad()) GuardarLote(lote);
        }
        GuardarLote(lote);
        Lote->Cerrar();
        return NumArticulos;
    } catch (const db::EFirebirdError& e) {
        Repetir(e);
    }
    for (const TPendiente& p : lote) ProcesarArticulo(p.Articulo);
    return CalcularArticuloPorArticulo(hechos);
}

// A batch the database refused (a statement it would not run, a lock conflict, an exception a
// procedure raised) is replayed article by article, which either gets past a passing refusal or
// ends with the error that path gives. Nothing else is a refusal: a fault of our own, a log that
// cannot be written, memory, or a stop that cancelled the engine's work ends the run at once
// with its own message. The first refusal of the run is logged, so that a run that slows down
// says why.
void TkavCalcNivInv::Repetir(const db::EFirebirdError& e) {
    if (e.ErrorCode() == db::kCancelled) throw;
    Lote->Cerrar();
    ++LotesRepetidos;
    if (LotesRepetidos > 1) return;
    std::string razon;
    for (const std::string& m : e.Messages()) razon += (razon.empty() ? "" : "; ") + m;
    if (razon.empty()) razon = e.Message();
    Publish(platform::Cp1252(" Se sigue artículo por artículo porque la base de datos rechazó "
                             "un lote: ") +
            platform::VisibleText(razon) + ".");
}

std::int32_t TkavCalcNivInv::CalcularArticuloPorArticulo(const std::vector<std::int32_t>& hechos) {
    std::unordered_map<std::int32_t, int> pendientes;  // times each id is still to pass over
    for (const std::int32_t id : hechos) ++pendientes[id];
    QryArticulos.Close();
    QryArticulos.ParamByName("ALMACEN_ID").SetAsInteger(AlmacenId);
    QryArticulos.ExecuteQuery();
    if (hechos.empty()) GetNumArticulos();
    for (; !QryArticulos.Eof(); QryArticulos.Next()) {
        const std::int32_t id = QryArticulos.FieldByName("ARTICULO_ID").AsInteger();
        if (const auto p = pendientes.find(id); p != pendientes.end() && p->second > 0) {
            --p->second;
            continue;
        }
        ProcesarArticulo({id, QryArticulos.FieldByName("NOMBRE").AsString()});
    }
    return NumArticulos;
}

std::int32_t TkavCalcNivInv::Calcular() {
    if (!GetPerfilAlmacen()) return 0;
    VentaPromedio->AplicaVtsTraspasos = AplicaSalidasTraspasos;
    PrepararLote();
    ArticuloActual = 1;
    return Lote ? CalcularPorLotes() : CalcularArticuloPorArticulo();
}

void TkavCalcNivInv::PrepararLote() {
    if (LotePreparado) return;
    LotePreparado = true;
    if (!PorLotes || VistaPrevia) return;
    auto lote = std::make_unique<TLoteArticulos>(LimitesLote);
    ConsultaCuentas(QryNumArtsAlmacenes, LimitesLote.AlmacenesPorCuenta);
    // The blocks are built around both calls: their parameters are read in one request.
    db::TkavDAStoredProc::DescribeTogether({&SpPerfilArticulo, &SpNivelesArticulo});
    const std::optional<TMotivoSinLotes> motivo =
        lote->Preparar(*Transaction, QryArticulos, QryNumArtsAlmacenes, SpPerfilArticulo,
                       SpNivelesArticulo, *VentaPromedio, QryPuntoReorden);
    if (!motivo) {
        Lote = std::move(lote);
        return;
    }
    // Said once per run: a night that goes article by article takes many times as long, and
    // whoever reads the log must be able to tell why.
    Publish(motivo->Mensaje());
}

}  // namespace orbisal::calc
