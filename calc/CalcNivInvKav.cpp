// Warehouse level calculation.
#include "calc/CalcNivInvKav.h"

#include "platform/Convert.h"
#include "platform/Text1252.h"

namespace orbisal::calc {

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
    for (db::TkavDAQuery* q : {&QryArticulos, &QryNumArts, &QryPerfilAlmacen, &QryPuntoReorden}) {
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

bool TkavCalcNivInv::GetPerfilArticulo(std::int32_t articuloId) {
    SpPerfilArticulo.Close();
    SpPerfilArticulo.ParamByName("V_PERFIL_DIAS_INV_ALM_ID").SetAsInteger(PerfilDiasInvAlmacenId);
    SpPerfilArticulo.ParamByName("V_ARTICULO_ID").SetAsInteger(articuloId);
    SpPerfilArticulo.ExecuteProcedure();
    PerfilDiasInvId = SpPerfilArticulo.ParamByName("PERFIL_DIAS_INV_ID").AsInteger();
    DiasInvMax = SpPerfilArticulo.ParamByName("DIAS_INVENTARIO_MAX").AsInteger();
    DiasInvMin = SpPerfilArticulo.ParamByName("DIAS_INVENTARIO_MIN").AsInteger();
    DiasEntregaProm = SpPerfilArticulo.ParamByName("DIAS_ENTREGA_PROM").AsInteger();
    return SpPerfilArticulo.ParamByName("APLICA_CALCULO_NIVELES_INV").AsBoolean();
}

double TkavCalcNivInv::GetPuntoReorden(std::int32_t articuloId) {
    QryPuntoReorden.Close();
    QryPuntoReorden.ParamByName("ARTICULO_ID").SetAsInteger(articuloId);
    QryPuntoReorden.ParamByName("ALMACEN_ID").SetAsInteger(AlmacenId);
    QryPuntoReorden.ExecuteQuery();
    return QryPuntoReorden.Eof() ? 0 : QryPuntoReorden.FieldByName("PUNTO_REORDEN").AsFloat();
}

void TkavCalcNivInv::SetNivelesArticulo(std::int32_t articuloId) {
    SpNivelesArticulo.Close();
    SpNivelesArticulo.ParamByName("V_ALMACEN_ID").SetAsInteger(AlmacenId);
    SpNivelesArticulo.ParamByName("V_ARTICULO_ID").SetAsInteger(articuloId);
    SpNivelesArticulo.ParamByName("V_INVENTARIO_MAXIMO").SetAsFloat(InvMaximo);
    SpNivelesArticulo.ParamByName("V_INVENTARIO_MINIMO").SetAsFloat(InvMinimo);
    SpNivelesArticulo.ParamByName("V_PUNTO_REORDEN").SetAsFloat(PuntoReorden);
    SpNivelesArticulo.ExecuteProcedure();
}

std::int32_t TkavCalcNivInv::Calcular() {
    static const std::string kArticulo = " Articulo: ";
    static const std::string kPerfil = platform::Cp1252("\t Perfil de días : ");
    if (!GetPerfilAlmacen()) return 0;
    VentaPromedio->AplicaVtsTraspasos = AplicaSalidasTraspasos;
    QryArticulos.Close();
    QryArticulos.ParamByName("ALMACEN_ID").SetAsInteger(AlmacenId);
    QryArticulos.ExecuteQuery();
    GetNumArticulos();
    ArticuloActual = 1;
    for (; !QryArticulos.Eof(); QryArticulos.Next()) {
        const std::int32_t articuloId = QryArticulos.FieldByName("ARTICULO_ID").AsInteger();
        if (GetPerfilArticulo(articuloId)) {
            VPD = VentaPromedio->GetVentaPromedioDiaria(AlmacenId, articuloId);
            InvMaximo = platform::RoundHalfEven(VPD * DiasInvMax);
            InvMinimo = platform::RoundHalfEven(VPD * DiasInvMin);
            // Without delivery days the stored reorder point stays as it is, unrounded.
            PuntoReorden = DiasEntregaProm == 0
                               ? GetPuntoReorden(articuloId)
                               : platform::RoundHalfEven(VPD * DiasEntregaProm + InvMinimo);
            SetNivelesArticulo(articuloId);
            Publish(kArticulo + QryArticulos.FieldByName("NOMBRE").AsString());
            Publish(" VPD: " + platform::FloatToStr(VPD) + kPerfil +
                    platform::FloatToStr(DiasInvMax) + "," + platform::FloatToStr(DiasInvMin) +
                    "," + platform::FloatToStr(DiasEntregaProm));
        }
        // The count covers every linked article; a count of 0 with rows cannot reach 100.
        Porcentaje =
            NumArticulos > 0
                ? platform::RoundToInt32(static_cast<double>(ArticuloActual) / NumArticulos * 100)
                : 100;
        NotifyProgress();
        ++ArticuloActual;
    }
    return NumArticulos;
}

}  // namespace orbisal::calc
