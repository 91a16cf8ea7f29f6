// The page's data: its rows in blocks, each article's name once, the periods behind each
// average, and the meta that says how to read them, all laid out by DisenoDatos.h. Memory holds
// one block of rows; the rest goes compressed to temporary files as it comes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "calc/Niveles.h"
#include "tools/informe/FlujoComprimido.h"
#include "tools/informe/Registro.h"

namespace orbisal::tools {

// One period of an evaluated average.
struct TPeriodoPagina {
    enum class TDescarte : std::uint8_t { Conservado, Alto, Bajo };  // dropped as an outlier?
    double Ventas = 0, Juegos = 0;
    TDescarte Descarte = TDescarte::Conservado;
};

// One article in one warehouse.
struct TFilaPagina {
    std::uint16_t Almacen = 0;  // its warehouse's position in Meta's list
    std::int32_t Articulo = 0;
    std::string Nombre;  // cp1252
    bool Calculado = false;
    std::optional<calc::TNiveles> Antes;  // the levels stored before the run
    double VPD = 0, DiasMax = 0, DiasMin = 0, DiasEntrega = 0;
    calc::TNiveles Niveles;
    double Dias = 0;                                        // the working days of its average
    const std::vector<TPeriodoPagina>* Periodos = nullptr;  // borrowed; none: not evaluated
};

// A period of the run: its key as the calculation makes it (year × 100 + period, 0 for a
// single period) and its working days when they are counted (by month).
struct TClavePeriodo {
    double Clave = 0;
    std::optional<double> Dias;
};

class TDatosPagina {
public:
    // Raises when the temporary files cannot be made.
    explicit TDatosPagina(std::size_t filasPorBloque = 4096);

    void Agregar(const TFilaPagina& fila);
    // Ends the last block; then the streams are whole and Meta counts everything.
    void Terminar();
    // The meta element's JSON, from the run's warehouses (cp1252 names) and periods:
    //   {"almacenes": [UTF-8 names], "periodos": [{"clave", "numero": the period, "dias"}...],
    //    "filas": rows, "tabla" and "series": each stream's bytes once inflated,
    //    "diseno": the description the page's script reads the streams by (DisenoJson)}
    std::string Meta(const std::vector<std::string>& almacenes,
                     const std::vector<TClavePeriodo>& periodos) const;

    TFlujoComprimido& Tabla() noexcept { return tabla_; }
    TFlujoComprimido& Series() noexcept { return series_; }

private:
    double EscribirSerie(const std::vector<TPeriodoPagina>& periodos);

    std::size_t filasPorBloque_;
    TFlujoComprimido tabla_, series_;
    TCompuesto bloque_;
    std::unordered_set<std::int32_t> nombrados_;  // articles whose name is written
    std::int64_t filas_ = 0;
};

}  // namespace orbisal::tools
