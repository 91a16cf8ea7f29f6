// The average daily sale of an article in a warehouse over the run's sales window: movements
// added into period buckets (weeks, months or one period), the highest and lowest periods
// optionally dropped, the rest divided by the working days of the periods kept.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "config/ParametrosCapturaKav.h"
#include "db/DAIBCQuery.h"
#include "platform/DateTime.h"
#include "platform/StringList.h"

namespace orbisal::calc {

// A bucket: element 0 is the period key (year × 100 + period), element 1 its value.
using TDoubleArray = std::array<double, 2>;

// One movement of the window, as the sales queries give it.
struct TVenta {
    bool Entrada = false;  // NATURALEZA_CONCEPTO "E" (a return): subtracted
    std::int32_t Anio = 0, Mes = 0, Semana = 0;
    double Unidades = 0;
};

// Sees what an evaluation adds and keeps, for a report; the calculation does not depend on it.
class IObservadorVpd {
public:
    virtual ~IObservadorVpd() = default;
    // A movement added to the bucket of `clave` (year × 100 + period; 0 for one period), with
    // its sign: from the kit sales when `juego`.
    virtual void Venta(double clave, double cantidad, bool juego) = 0;
    // The evaluation's end: the buckets from the highest to the lowest, the kept range
    // [desde, hasta] of them, the working days of each month (months only), the days that
    // divided and the average.
    virtual void Promedio(const std::vector<TDoubleArray>& ordenadas, std::int64_t desde,
                          std::int64_t hasta, const std::vector<TDoubleArray>& diasPeriodos,
                          double totalDias, double promedio) = 0;
};

class TVentaPromedioDiaria {
public:
    // Reads FECHA_INI_PER, FECHA_FIN_PER, TIPO_PERIODO, ELIMINAR_ATIPICOS (and then
    // PERIODOS_ALTOS, PERIODOS_BAJOS) and PERIODOS; a value that does not convert raises.
    explicit TVentaPromedioDiaria(const config::TkavParametrosCaptura& parametros);
    virtual ~TVentaPromedioDiaria() = default;
    TVentaPromedioDiaria(const TVentaPromedioDiaria&) = delete;
    TVentaPromedioDiaria& operator=(const TVentaPromedioDiaria&) = delete;

    void SetTransaction(db::TkavDATransaction& transaction);
    // Keeps the list (borrowed) and computes the day counts at once.
    void SetDiasLaborales(const platform::TStringList& diasLaborales);
    double GetVentaPromedioDiaria(std::int32_t almacenId, std::int32_t articuloId);
    // The same average from movements already read: the article's sales, then its kit sales,
    // each in date order, as the two queries give them.
    double VentaPromedioDe(const std::vector<TVenta>& ventas, const std::vector<TVenta>& juegos);
    // The two queries, whose texts and parameters a reader of many articles at once reuses.
    const db::TkavDAQuery& QryVentas() const noexcept { return qryVentas_; }
    const db::TkavDAQuery& QryVentasJuegos() const noexcept { return qryVentasJuegos_; }

    // The column that names a movement's period, read with ANIO: "MES" or "SEMANA"; none when
    // every movement goes to one period and neither is read.
    const char* ColumnaPeriodo() const noexcept {
        return UnSoloPeriodo() ? nullptr : tipoPeriodo_ == 'M' ? "MES" : "SEMANA";
    }

    bool AplicaVtsTraspasos = false;
    IObservadorVpd* Observador = nullptr;  // borrowed; none on a normal run
    platform::TDate FechaIni() const noexcept { return fechaIni_; }
    platform::TDate FechaFin() const noexcept { return fechaFin_; }

    // The state an evaluation leaves, for inspection.
    double TotalDias() const noexcept { return totalDias_; }
    const std::vector<TDoubleArray>& Cantidades() const noexcept { return cantidades_; }
    const std::vector<TDoubleArray>& DiasPeriodos() const noexcept { return diasPeriodos_; }

private:
    // Anything but weeks (S) or months (M) sums every sale into one period.
    bool UnSoloPeriodo() const noexcept { return tipoPeriodo_ != 'S' && tipoPeriodo_ != 'M'; }
    void InitPeriodos();
    void CalcDiasPeriodos();
    bool EsDiaLaboral(platform::TDate fecha) const;
    void ClearCantidades();
    void OpenVentas(db::TkavDAQuery& query, std::int32_t almacenId, std::int32_t articuloId);
    // Adds the movements of one source (a query, or a list), in their order: the bucket is
    // looked up again only when the period changes.
    struct Fuente {
        bool primera = true;
        std::int32_t anio = 0, periodo = 0, indice = -1;
        bool juegos = false;  // the kit sales
    };
    void AddVentas(db::TkavDAQuery& query);
    void AddVenta(Fuente& fuente, const TVenta& venta);
    double Promediar();
    void SortCantidades(std::int32_t lo, std::int32_t hi) noexcept;
    static std::int32_t IndexOfPeriodo(const std::vector<TDoubleArray>& tabla,
                                       double clave) noexcept;

    platform::TDate fechaIni_{};
    platform::TDate fechaFin_{};
    char tipoPeriodo_ = 'P';
    const platform::TStringList* diasLaborales_ = nullptr;  // borrowed from the manager
    bool eliminarAtipicos_ = false;
    std::int32_t periodosAltos_ = 0;
    std::int32_t periodosBajos_ = 0;
    double totalDias_ = 0;
    std::int32_t periodos_ = 0;
    std::vector<TDoubleArray> cantidades_;
    std::vector<TDoubleArray> calendario_;  // the buckets in calendar order, quantities 0
    std::vector<TDoubleArray> diasPeriodos_;
    db::TkavDAQuery qryVentas_;
    db::TkavDAQuery qryVentasJuegos_;
    db::TkavDATransaction* transaction_ = nullptr;  // borrowed: the run's transaction
};

}  // namespace orbisal::calc
