// The preview report: what a run would store, article by article, with the periods behind each
// average, as one self-contained HTML page (tables, filters and charts need nothing outside the
// file) and a CSV beside it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "calc/CalcNivInvKav.h"
#include "calc/VentaPromedioDiaria.h"

namespace orbisal::tools {

// The three levels of an article in a warehouse.
struct TNiveles {
    double Maximo = 0, Minimo = 0, Reorden = 0;
};

// One period of an article's window, as the chart shows it.
struct TPeriodo {
    double Clave = 0;   // year × 100 + period; 0 for a single period
    double Ventas = 0;  // sales in it
    double Juegos = 0;  // kit sales in it
    double Dias = -1;   // working days of a month; -1 when not counted by month
    int Descarte = 0;   // 1 dropped as one of the highest, -1 as one of the lowest
};

struct TFilaInforme {
    std::string Almacen;
    calc::TDetalleArticulo Detalle;
    std::optional<TNiveles> Antes;  // the stored levels, when there were any
    std::vector<TPeriodo> Periodos;
    double TotalDias = 0;
};

// Collects what the calculation sees, article by article (it runs article by article).
class TRecolector final : public calc::IObservadorVpd, public calc::IObservadorArticulos {
public:
    void Venta(double clave, double cantidad, bool juego) override;
    void Promedio(const std::vector<calc::TDoubleArray>& ordenadas, std::int64_t desde,
                  std::int64_t hasta, const std::vector<calc::TDoubleArray>& diasPeriodos,
                  double totalDias, double promedio) override;
    void Articulo(const calc::TDetalleArticulo& detalle) override;

    std::map<std::int32_t, std::string> Almacenes;                    // id -> name (cp1252)
    std::map<std::pair<std::int32_t, std::int32_t>, TNiveles> Antes;  // (almacen, articulo)
    std::vector<TFilaInforme> Filas;

private:
    std::map<double, TPeriodo> periodos_;
    bool evaluado_ = false;
    std::vector<TPeriodo> ultimo_;
    double totalDias_ = 0;
};

// The window and settings of the run, in words, for the page's heading.
struct TResumenConfiguracion {
    std::string Empresa, Ventana, Periodos, Dias, Atipicos;
};

// The CSV: UTF-8, comma-separated, decimal point, one row per calculated article.
std::string EscribirCsv(const std::vector<TFilaInforme>& filas);
// The HTML page (UTF-8).
std::string EscribirHtml(const std::vector<TFilaInforme>& filas,
                         const TResumenConfiguracion& configuracion);

}  // namespace orbisal::tools
