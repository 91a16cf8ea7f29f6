// Average daily sales.
#include "calc/VentaPromedioDiaria.h"

#include <algorithm>
#include <utility>

#include "config/ArchivoConfigCalcNivInv.h"
#include "platform/Convert.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"

namespace orbisal::calc {
namespace {

using namespace std::chrono;

// The lines shared by both sales queries, and the ones that differ.
constexpr const char* kSelect[] = {
    "SELECT",
    "B.NATURALEZA_CONCEPTO,",
    "EXTRACT(YEAR FROM A.FECHA) AS ANIO,",
    "EXTRACT(MONTH FROM A.FECHA) AS MES,",
    "EXTRACT(WEEK FROM A.FECHA) AS SEMANA,",
};
constexpr const char* kFrom[] = {
    "FROM DOCTOS_IN_DET AS A",
    "JOIN DOCTOS_IN AS B",
    "ON A.DOCTO_IN_ID = B.DOCTO_IN_ID",
    "JOIN CONCEPTOS_IN AS C",
    "ON (B.CONCEPTO_IN_ID = C.CONCEPTO_IN_ID)",
};
// Which movements of the window are sales, the same for an article's own movements and for
// those of the kits it is part of: sales, returns of sales, and transfers out when the
// warehouse counts them; only the roles of a sale's lines; in date order.
constexpr const char* kFiltroVentas[] = {
    "AND ((B.NATURALEZA_CONCEPTO = 'S' AND C.TIPO = 'V')",
    "OR ((:APLICA_VTS_TRASPASOS) AND C.ID_INTERNO = 't')",
    "OR (B.NATURALEZA_CONCEPTO = 'E' AND C.TIPO = 'D'))",
    "AND A.ROL IN ('N', 'C', 'S')",
    "ORDER BY A.FECHA",
};

void AddLines(platform::TStringList& sql, std::initializer_list<const char*> lines) {
    for (const char* line : lines) sql.Add(line);
}

template <std::size_t N>
void AddLines(platform::TStringList& sql, const char* const (&lines)[N]) {
    for (const char* line : lines) sql.Add(line);
}

}  // namespace

TVentaPromedioDiaria::TVentaPromedioDiaria(const config::TkavParametrosCaptura& p) {
    fechaIni_ = platform::StrToDate(p.GetParam("FECHA_INI_PER"));
    fechaFin_ = platform::StrToDate(p.GetParam("FECHA_FIN_PER"));
    const std::string tipo = p.GetParam("TIPO_PERIODO");
    // The configuration admits only S, M and P; anything else counts as one period.
    tipoPeriodo_ = tipo.empty() ? 'P' : tipo[0];
    eliminarAtipicos_ = platform::StrToBool(p.GetParam("ELIMINAR_ATIPICOS"));
    if (eliminarAtipicos_) {
        periodosAltos_ = platform::StrToInt(p.GetParam("PERIODOS_ALTOS"));
        periodosBajos_ = platform::StrToInt(p.GetParam("PERIODOS_BAJOS"));
    }
    periodos_ = platform::StrToInt(p.GetParam("PERIODOS"));
    // The whole window is one period whatever the count says; weeks and months need a count
    // the tables can hold, or every average would be 0 and the stored levels wiped.
    if (UnSoloPeriodo() && periodos_ < 1) periodos_ = 1;
    if (periodos_ < 1 || periodos_ > config::kMaxPeriodos)
        throw platform::Exception(config::MensajePeriodosFueraDeRango());
    // Nothing dropped below zero.
    periodosAltos_ = std::max(periodosAltos_, 0);
    periodosBajos_ = std::max(periodosBajos_, 0);
    const auto buckets = static_cast<std::size_t>(periodos_);
    cantidades_.assign(buckets, TDoubleArray{0, 0});
    diasPeriodos_.assign(buckets, TDoubleArray{0, 0});
    InitPeriodos();
    calendario_ = cantidades_;

    AddLines(qryVentas_.SelectSQL(), kSelect);
    AddLines(qryVentas_.SelectSQL(), {"UNIDADES"});
    AddLines(qryVentas_.SelectSQL(), kFrom);
    AddLines(qryVentas_.SelectSQL(),
             {"WHERE A.FECHA BETWEEN :FECHA_INI_CALC AND :FECHA_FIN_CALC",
              "AND A.ARTICULO_ID = :ARTICULO_ID", "AND A.ALMACEN_ID = :ALMACEN_ID"});
    AddLines(qryVentas_.SelectSQL(), kFiltroVentas);

    AddLines(qryVentasJuegos_.SelectSQL(), kSelect);
    AddLines(qryVentasJuegos_.SelectSQL(), {"(A.UNIDADES * D.UNIDADES) AS UNIDADES"});
    AddLines(qryVentasJuegos_.SelectSQL(), kFrom);
    AddLines(qryVentasJuegos_.SelectSQL(),
             {"JOIN JUEGOS_DET AS D",
              "ON A.ARTICULO_ID = D.ARTICULO_ID AND D.COMPONENTE_ID = :ARTICULO_ID",
              "WHERE A.FECHA BETWEEN :FECHA_INI_CALC AND :FECHA_FIN_CALC",
              "AND A.ALMACEN_ID = :ALMACEN_ID"});
    AddLines(qryVentasJuegos_.SelectSQL(), kFiltroVentas);
}

void TVentaPromedioDiaria::InitPeriodos() {
    if (UnSoloPeriodo()) return;  // every key stays 0
    int y = platform::YearOf(fechaIni_);
    int p = tipoPeriodo_ == 'M' ? platform::MonthOf(fechaIni_) : platform::IsoWeekOf(fechaIni_);
    for (std::size_t i = 0; i < cantidades_.size(); ++i) {
        const double clave = y * 100.0 + p;
        cantidades_[i][0] = clave;
        diasPeriodos_[i][0] = clave;
        // Weeks wrap after 52: a week 53 never gets a bucket of its own.
        if ((tipoPeriodo_ == 'M' && p == 12) || (tipoPeriodo_ == 'S' && p == 52)) {
            p = 1;
            ++y;
        } else {
            ++p;
        }
    }
}

void TVentaPromedioDiaria::SetTransaction(db::TkavDATransaction& transaction) {
    transaction_ = &transaction;
    for (db::TkavDAQuery* q : {&qryVentas_, &qryVentasJuegos_}) {
        q->SetDatabase(transaction.DefaultDatabase());
        q->SetTransaction(&transaction);
    }
}

bool TVentaPromedioDiaria::EsDiaLaboral(platform::TDate fecha) const {
    return diasLaborales_->IndexOf(std::to_string(platform::IsoDayOfWeek(fecha))) >= 0;
}

void TVentaPromedioDiaria::SetDiasLaborales(const platform::TStringList& diasLaborales) {
    diasLaborales_ = &diasLaborales;
    CalcDiasPeriodos();
}

void TVentaPromedioDiaria::CalcDiasPeriodos() {
    const std::int64_t n = std::abs((fechaFin_ - fechaIni_).count()) + 1;
    totalDias_ = static_cast<double>(n);
    if (tipoPeriodo_ == 'S') {
        const double c = diasLaborales_->Count();
        totalDias_ = static_cast<double>(n) - (7 - c) * periodos_ -
                     c * (static_cast<double>(periodosAltos_) + periodosBajos_);
        return;
    }
    std::int64_t contador = 0, noLaborales = 0;
    std::size_t i = 0;
    platform::TDate dia = fechaIni_;
    for (std::int64_t k = 0; k < n; ++k) {
        if (EsDiaLaboral(dia)) {
            ++contador;
        } else {
            ++noLaborales;
        }
        const platform::TDate siguiente = dia + days{1};
        if (tipoPeriodo_ == 'M' && platform::MonthOf(siguiente) != platform::MonthOf(dia)) {
            // A month is stored when the walk leaves it; counts beyond the table are dropped.
            if (i < diasPeriodos_.size()) diasPeriodos_[i][1] = static_cast<double>(contador);
            contador = 0;
            ++i;
        }
        dia = siguiente;
    }
    if (tipoPeriodo_ != 'M') totalDias_ = static_cast<double>(n - noLaborales);
}

void TVentaPromedioDiaria::ClearCantidades() {
    // Back to calendar order, not the order the last article's sort left: the sort breaks ties
    // by position, and an article's average must depend on its own sales alone.
    cantidades_ = calendario_;
}

void TVentaPromedioDiaria::OpenVentas(db::TkavDAQuery& q, std::int32_t almacenId,
                                      std::int32_t articuloId) {
    q.Close();
    q.ParamByName("ARTICULO_ID").SetAsInteger(articuloId);
    q.ParamByName("ALMACEN_ID").SetAsInteger(almacenId);
    q.ParamByName("APLICA_VTS_TRASPASOS").SetAsBoolean(AplicaVtsTraspasos);
    q.ParamByName("FECHA_INI_CALC").SetAsDateTime({fechaIni_, 0});
    q.ParamByName("FECHA_FIN_CALC").SetAsDateTime({fechaFin_, 0});
    q.ExecuteQuery();
}

void TVentaPromedioDiaria::AddVentas(db::TkavDAQuery& q) {
    const db::TField& naturaleza = q.FieldByName("NATURALEZA_CONCEPTO");
    const db::TField& anio = q.FieldByName("ANIO");
    const char* columna = ColumnaPeriodo();
    const db::TField* periodo = columna ? &q.FieldByName(columna) : nullptr;
    const db::TField& unidades = q.FieldByName("UNIDADES");
    Fuente fuente;
    fuente.juegos = &q == &qryVentasJuegos_;
    // The fields read null as 0 and "": a row without units sells nothing, one without a year
    // or period finds no bucket and is left out, one without a nature is an exit. The read
    // block's path reads its records alike.
    for (; !q.Eof(); q.Next()) {
        TVenta v;
        if (periodo) {
            v.Anio = anio.AsInteger();
            (tipoPeriodo_ == 'M' ? v.Mes : v.Semana) = periodo->AsInteger();
        }
        v.Unidades = unidades.AsFloat();
        v.Entrada = naturaleza.AsString() == "E";
        AddVenta(fuente, v);
    }
}

void TVentaPromedioDiaria::AddVenta(Fuente& fuente, const TVenta& v) {
    if (UnSoloPeriodo()) {
        fuente.indice = cantidades_.empty() ? -1 : 0;
    } else {
        const std::int32_t p = tipoPeriodo_ == 'M' ? v.Mes : v.Semana;
        // The search runs only when the period changes; rows come in date order.
        if (fuente.primera || v.Anio != fuente.anio || p != fuente.periodo) {
            fuente.indice = IndexOfPeriodo(cantidades_, v.Anio * 100.0 + p);
            fuente.anio = v.Anio, fuente.periodo = p, fuente.primera = false;
        }
    }
    if (fuente.indice < 0) return;  // a period without a bucket is left out
    auto& bucket = cantidades_[static_cast<std::size_t>(fuente.indice)];
    if (Observador)
        Observador->Venta(bucket[0], v.Entrada ? -v.Unidades : v.Unidades, fuente.juegos);
    if (v.Entrada) {
        bucket[1] -= v.Unidades;
    } else {
        bucket[1] += v.Unidades;
    }
}

std::int32_t TVentaPromedioDiaria::IndexOfPeriodo(const std::vector<TDoubleArray>& tabla,
                                                  double clave) noexcept {
    for (std::size_t i = 0; i < tabla.size(); ++i)
        if (tabla[i][0] == clave) return static_cast<std::int32_t>(i);
    return -1;
}

void TVentaPromedioDiaria::SortCantidades(std::int32_t lo, std::int32_t hi) noexcept {
    // Highest quantity first. The tie order of this exact procedure decides, for months, which
    // month's working days are dropped with it.
    auto q = [this](std::int32_t k) { return cantidades_[static_cast<std::size_t>(k)][1]; };
    const double pivote = q((lo + hi) / 2);
    std::int32_t i = lo, j = hi;
    do {
        while (q(i) > pivote) ++i;
        while (q(j) < pivote) --j;
        if (i <= j) {
            std::swap(cantidades_[static_cast<std::size_t>(i)],
                      cantidades_[static_cast<std::size_t>(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (lo < j) SortCantidades(lo, j);
    if (i < hi) SortCantidades(i, hi);
}

double TVentaPromedioDiaria::GetVentaPromedioDiaria(std::int32_t almacenId,
                                                    std::int32_t articuloId) {
    ClearCantidades();
    OpenVentas(qryVentas_, almacenId, articuloId);
    OpenVentas(qryVentasJuegos_, almacenId, articuloId);
    if (qryVentas_.IsEmpty() && qryVentasJuegos_.IsEmpty()) return 0;
    if (!qryVentas_.IsEmpty()) AddVentas(qryVentas_);
    if (!qryVentasJuegos_.IsEmpty()) AddVentas(qryVentasJuegos_);
    return Promediar();
}

double TVentaPromedioDiaria::VentaPromedioDe(const std::vector<TVenta>& ventas,
                                             const std::vector<TVenta>& juegos) {
    ClearCantidades();
    if (ventas.empty() && juegos.empty()) return 0;
    for (const auto* lista : {&ventas, &juegos}) {
        Fuente fuente;
        fuente.juegos = lista == &juegos;
        for (const TVenta& v : *lista) AddVenta(fuente, v);
    }
    return Promediar();
}

double TVentaPromedioDiaria::Promediar() {
    SortCantidades(0, periodos_ - 1);

    // 64 bits: the counts to drop come from the file and may be as large as an int holds.
    const std::int64_t desde = periodosAltos_;
    const std::int64_t hasta = std::int64_t{periodos_} - periodosBajos_ - 1;
    double suma = 0;
    if (tipoPeriodo_ == 'M') totalDias_ = 0;
    for (std::int64_t k = desde; k <= hasta; ++k) {
        const TDoubleArray& bucket = cantidades_[static_cast<std::size_t>(k)];
        suma += bucket[1];
        if (tipoPeriodo_ == 'M') {
            const std::int32_t d = IndexOfPeriodo(diasPeriodos_, bucket[0]);
            if (d >= 0) totalDias_ += diasPeriodos_[static_cast<std::size_t>(d)][1];
        }
    }
    const double promedio = suma > 0 ? platform::Divide(suma, totalDias_) : 0;
    if (Observador)
        Observador->Promedio(cantidades_, desde, hasta, diasPeriodos_, totalDias_, promedio);
    return promedio;
}

}  // namespace orbisal::calc
