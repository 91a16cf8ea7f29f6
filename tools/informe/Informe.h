// The preview report: what a run would store, article by article, with the periods behind each
// average, as one self-contained HTML page (table, filters and charts need nothing outside the
// file) and a CSV beside it. Both are written as the articles are evaluated: memory holds one
// block of rows and one warehouse's stored levels, whatever the size of the catalogue.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Corrida.h"
#include "calc/Niveles.h"
#include "db/DAIBCQuery.h"
#include "platform/Descriptor.h"
#include "platform/SafeFiles.h"
#include "tools/informe/DatosPagina.h"
#include "tools/informe/Pagina.h"

namespace orbisal::tools {

// The window and settings of the run, in words, for the page's heading.
struct TResumenConfiguracion {
    std::string Empresa, Ventana, Periodos, Dias, Atipicos;
};
TResumenConfiguracion EnPalabras(const config::TkavArchivoConfigCalcNivInv& configuracion);

// The CSV's text cell: quoted when it holds a separator, a quote or a line break, and with a
// leading "'" when a spreadsheet would take it for a formula (=, +, -, @, TAB, CR first).
std::string CampoCsv(const std::string& utf8);

// The preview's view of the run. Nothing reaches the named files before Terminar: until then
// the CSV and the page grow in new files beside their names and the page's data in temporary
// files. The folder and those new files are opened when the writer is made, before the run
// connects, so that they are the running user's even if the run then acts as someone else.
class TEscritorInforme final : public app::IVistaPrevia {
public:
    // The page's path (cp1252); the CSV's is the same with ".csv" for ".html". Its folder is
    // opened through the trusted walk (TrustedFolder.h); raises when it is refused or the new
    // files cannot be made there.
    explicit TEscritorInforme(std::string rutaPagina);
    ~TEscritorInforme() override;

    void Antes(app::TkavCalcNivInvMgr& manager,
               const config::TkavArchivoConfigCalcNivInv& configuracion) override;
    void Venta(double clave, double cantidad, bool juego) override;
    void Promedio(const std::vector<calc::TDoubleArray>& ordenadas, std::int64_t desde,
                  std::int64_t hasta, const std::vector<calc::TDoubleArray>& diasPeriodos,
                  double totalDias, double promedio) override;
    void Articulo(const calc::TDetalleArticulo& detalle) override;

    // Writes the page and puts both files in place; raises when it cannot. After
    // DejarNombresAOtro, the files are only made whole here: another process names them.
    void Terminar();
    // For a process that can no longer rename in the folder: Terminar leaves the naming to the
    // process that made the files, which calls Nombrar once this one has ended well, or
    // Descartar otherwise.
    void DejarNombresAOtro() noexcept { nombraOtro_ = true; }
    void Nombrar();
    void Descartar() noexcept;

    const std::vector<TResumenAlmacen>& Resumen() const noexcept { return resumen_; }
    static std::string RutaCsv(const std::string& rutaPagina);

private:
    struct TPeriodo {
        double Ventas = 0, Juegos = 0;
    };
    void CargarAntes(std::int32_t almacenId);
    void EscribirCsv(const calc::TDetalleArticulo& d, const calc::TNiveles* antes);
    void Resumir(const calc::TDetalleArticulo& d, const calc::TNiveles* antes);

    void Fallar(const std::string& ruta) const;

    std::string rutaPagina_;
    TResumenConfiguracion configuracion_;
    platform::Fd carpeta_;  // the folder's descriptor: declared before the files made in it
    std::unique_ptr<platform::FileReplacement> csv_, pagina_;
    bool nombraOtro_ = false;
    std::string csvPendiente_;
    TDatosPagina datos_;

    db::TkavDADatabase* database_ = nullptr;               // borrowed: the run's
    db::TkavDATransaction* transaction_ = nullptr;         // borrowed: the run's
    std::map<std::int32_t, std::string> almacenes_;        // id -> name, as the database has them
    std::map<std::int32_t, std::uint16_t> indiceAlmacen_;  // id -> row in the summary
    std::uint16_t almacenActual_ = 0;                      // the current warehouse's row
    std::int32_t almacenCargado_ = -1;
    std::vector<std::pair<std::int32_t, calc::TNiveles>> antes_;  // the warehouse's, by article
    std::vector<TResumenAlmacen> resumen_;

    // The evaluation under way: its sales by period, then its periods in calendar order.
    std::map<double, TPeriodo> ventas_;
    bool evaluado_ = false;
    bool porMeses_ = false;       // months: each period's working days are shown
    std::vector<double> claves_;  // the run's periods, from the first evaluation
    std::vector<TClavePeriodo> periodosCorrida_;
    std::vector<TPeriodoPagina> periodos_;
    double totalDias_ = 0;
};

}  // namespace orbisal::tools
