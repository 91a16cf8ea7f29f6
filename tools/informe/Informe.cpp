// The report's writer: rows and periods as the articles are evaluated, the page at the end.
#include "tools/informe/Informe.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>

#include "platform/Boundaries.h"
#include "platform/Convert.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"
#include "platform/TrustedFolder.h"
#include "tools/informe/Pagina.h"

namespace orbisal::tools {
namespace {

constexpr std::size_t kCsvPendiente = 1 << 16;

std::string Utf8(const std::string& cp1252) {
    return platform::Cp1252ToUtf8(cp1252);
}

// The planners' figures are the running user's: readable by no one else unless a file of that
// user's own, already there, says otherwise.
constexpr unsigned kModo = 0600;
constexpr auto kPropio = platform::KeepFrom::OwnSingleLinkFile;

}  // namespace

std::string CampoCsv(const std::string& utf8) {
    // A spreadsheet reads a cell that begins with one of these as a formula (which may fetch a
    // URL or run a command); a leading "'" makes it text again. Numbers never come here.
    const bool formula =
        !utf8.empty() && std::string_view("=+-@\t\r").find(utf8[0]) != std::string_view::npos;
    const std::string texto = formula ? "'" + utf8 : utf8;
    if (texto.find_first_of(",\"\r\n") == std::string::npos) return texto;
    return "\"" + platform::ReplaceAll(texto, "\"", "\"\"") + "\"";
}

TResumenConfiguracion EnPalabras(const config::TkavArchivoConfigCalcNivInv& c) {
    TResumenConfiguracion r;
    r.Empresa = c.Empresa;
    r.Ventana = "del " + c.FechaIniPer + " al " + c.FechaFinPer;
    r.Periodos = c.TipoPeriodo == "S"   ? std::to_string(c.Periodos) + " semanas"
                 : c.TipoPeriodo == "M" ? std::to_string(c.Periodos) + " meses"
                                        : "un solo periodo";
    r.Dias = platform::ReplaceAll(platform::Trim(c.DiasSemana.Text()), "\r\n", ",");
    r.Atipicos = c.EliminarAtipicos
                     ? platform::Cp1252("Se descartan los ") + std::to_string(c.PeriodosAltaVta) +
                           platform::Cp1252(" periodos de venta más alta y los ") +
                           std::to_string(c.PeriodosBajaVta) +
                           platform::Cp1252(" de venta más baja")
                     : platform::Cp1252("No se descartan periodos atípicos");
    return r;
}

std::string TEscritorInforme::RutaCsv(const std::string& rutaPagina) {
    std::string csv = rutaPagina;
    if (csv.size() > 5 && platform::AnsiSameText(csv.substr(csv.size() - 5), ".html"))
        csv.erase(csv.size() - 5);
    return csv + ".csv";
}

namespace {

// The folder of the report, walked as the log folder is: a folder someone else may change,
// or reach through a link of theirs, could send the files elsewhere.
platform::Fd AbrirCarpeta(const std::string& rutaPagina) {
    const platform::TrustedFolder carpeta =
        platform::OpenTrustedFolder(platform::FolderOf(rutaPagina));
    if (carpeta.Fd >= 0) return platform::Fd(carpeta.Fd);
    throw platform::Exception(
        "No fue posible escribir " + rutaPagina + ": " +
        (carpeta.Error == EPERM
             ? platform::Cp1252("otro usuario puede cambiar su carpeta o una de las carpetas que "
                                "la contienen.")
             : platform::SysErrorMessage(carpeta.Error)));
}

std::string NombreEn(const std::string& ruta) {
    const std::size_t barra = ruta.find_last_of('/');
    return barra == std::string::npos ? ruta : ruta.substr(barra + 1);
}

}  // namespace

TEscritorInforme::TEscritorInforme(std::string rutaPagina)
    : rutaPagina_(std::move(rutaPagina)), carpeta_(AbrirCarpeta(rutaPagina_)) {
    // Both files are new files of ours from now on; a run that fails leaves no trace of them.
    const std::string csv = RutaCsv(rutaPagina_);
    csv_ = std::make_unique<platform::FileReplacement>(carpeta_.fd, NombreEn(csv), kModo, kPropio);
    if (!csv_->Write("")) Fallar(csv);
    pagina_ = std::make_unique<platform::FileReplacement>(carpeta_.fd, NombreEn(rutaPagina_), kModo,
                                                          kPropio);
    if (!pagina_->Write("")) Fallar(rutaPagina_);
}

TEscritorInforme::~TEscritorInforme() = default;

void TEscritorInforme::Fallar(const std::string& ruta) const {
    throw platform::Exception("No fue posible escribir " + ruta + ": " +
                              platform::SysErrorMessage(errno));
}

void TEscritorInforme::Antes(app::TkavCalcNivInvMgr& manager,
                             const config::TkavArchivoConfigCalcNivInv& configuracion) {
    database_ = &manager.Database();
    transaction_ = &manager.Transaction();
    configuracion_ = EnPalabras(configuracion);
    porMeses_ = configuracion.TipoPeriodo == "M";
    db::TkavDAQuery q;
    q.SetDatabase(database_);
    q.SetTransaction(transaction_);
    q.SelectSQL().Add("SELECT ALMACEN_ID, NOMBRE FROM ALMACENES");
    for (q.ExecuteQuery(); !q.Eof(); q.Next())
        almacenes_[q.FieldByName("ALMACEN_ID").AsInteger()] = q.FieldByName("NOMBRE").AsString();
    q.Close();
    if (!csv_->Write("ALMACEN,ARTICULO_ID,ARTICULO,VPD,MAXIMO_ANTES,MINIMO_ANTES,REORDEN_ANTES,"
                     "MAXIMO,MINIMO,REORDEN\r\n"))
        Fallar(RutaCsv(rutaPagina_));
}

// The levels stored in a warehouse, read when its first article arrives.
void TEscritorInforme::CargarAntes(std::int32_t almacenId) {
    antes_.clear();
    db::TkavDAQuery q;
    q.SetDatabase(database_);
    q.SetTransaction(transaction_);
    q.SelectSQL().Add(
        "SELECT ARTICULO_ID, INVENTARIO_MAXIMO, INVENTARIO_MINIMO, PUNTO_REORDEN "
        "FROM NIVELES_ARTICULOS WHERE ALMACEN_ID = :ALMACEN_ID ORDER BY ARTICULO_ID");
    q.ParamByName("ALMACEN_ID").SetAsInteger(almacenId);
    for (q.ExecuteQuery(); !q.Eof(); q.Next())
        antes_.push_back({q.FieldByName("ARTICULO_ID").AsInteger(),
                          {q.FieldByName("INVENTARIO_MAXIMO").AsFloat(),
                           q.FieldByName("INVENTARIO_MINIMO").AsFloat(),
                           q.FieldByName("PUNTO_REORDEN").AsFloat()}});
    q.Close();
    almacenCargado_ = almacenId;
    // Its row in the summary, looked up once for all its articles (a warehouse listed twice
    // in the configuration keeps one row).
    const auto [it, nuevo] =
        indiceAlmacen_.try_emplace(almacenId, static_cast<std::uint16_t>(resumen_.size()));
    if (nuevo) resumen_.push_back({almacenes_.count(almacenId) ? almacenes_[almacenId] : ""});
    almacenActual_ = it->second;
}

void TEscritorInforme::Venta(double clave, double cantidad, bool juego) {
    TPeriodo& p = ventas_[clave];
    (juego ? p.Juegos : p.Ventas) += cantidad;
}

void TEscritorInforme::Promedio(const std::vector<calc::TDoubleArray>& ordenadas,
                                std::int64_t desde, std::int64_t hasta,
                                const std::vector<calc::TDoubleArray>& diasPeriodos,
                                double totalDias, double) {
    // The buckets come from the highest to the lowest; the chart wants calendar order.
    using TDescarte = TPeriodoPagina::TDescarte;
    std::vector<std::pair<double, TDescarte>> orden;
    for (std::size_t k = 0; k < ordenadas.size(); ++k) {
        const auto i = static_cast<std::int64_t>(k);
        orden.push_back({ordenadas[k][0], i < desde   ? TDescarte::Alto
                                          : i > hasta ? TDescarte::Bajo
                                                      : TDescarte::Conservado});
    }
    std::sort(orden.begin(), orden.end());
    std::vector<double> claves;
    for (const auto& [clave, descarte] : orden) claves.push_back(clave);
    if (claves_.empty()) {
        claves_ = claves;
        for (double clave : claves_) {
            TClavePeriodo p{clave, std::nullopt};
            // Working days are counted by month only; weeks and one period show none.
            for (const auto& dia : diasPeriodos)
                if (dia[0] == clave && porMeses_) p.Dias = dia[1];
            periodosCorrida_.push_back(p);
        }
    } else if (claves != claves_) {
        throw std::logic_error("the periods of an evaluation differ from the run's");
    }
    periodos_.clear();
    for (const auto& [clave, descarte] : orden) {
        const TPeriodo& p = ventas_[clave];
        periodos_.push_back({p.Ventas, p.Juegos, descarte});
    }
    ventas_.clear();
    totalDias_ = totalDias;
    evaluado_ = true;
}

void TEscritorInforme::Articulo(const calc::TDetalleArticulo& a) {
    if (a.AlmacenId != almacenCargado_) CargarAntes(a.AlmacenId);
    const auto it = std::lower_bound(antes_.begin(), antes_.end(), a.ArticuloId,
                                     [](const auto& e, std::int32_t id) { return e.first < id; });
    const calc::TNiveles* antes =
        it != antes_.end() && it->first == a.ArticuloId ? &it->second : nullptr;
    TFilaPagina fila;
    fila.Almacen = almacenActual_;
    fila.Articulo = a.ArticuloId;
    fila.Nombre = a.Nombre;
    fila.Calculado = a.Calculado;
    if (antes) fila.Antes = *antes;
    fila.VPD = a.VPD;
    fila.DiasMax = a.DiasInvMax;
    fila.DiasMin = a.DiasInvMin;
    fila.DiasEntrega = a.DiasEntregaProm;
    fila.Niveles = {a.InvMaximo, a.InvMinimo, a.PuntoReorden};
    fila.Dias = a.Calculado && evaluado_ ? totalDias_ : 0;
    fila.Periodos = a.Calculado && evaluado_ ? &periodos_ : nullptr;
    datos_.Agregar(fila);
    if (a.Calculado) EscribirCsv(a, antes);
    Resumir(a, antes);
    evaluado_ = false;
    ventas_.clear();
}

void TEscritorInforme::EscribirCsv(const calc::TDetalleArticulo& a, const calc::TNiveles* antes) {
    const std::string& almacen = resumen_[almacenActual_].Nombre;
    // Names as the page shows them: a control byte in a cell could drive the terminal that
    // shows the file, or end the line for a reader that ignores quotes.
    csvPendiente_ += CampoCsv(TextoVisible(almacen)) + "," + std::to_string(a.ArticuloId) + "," +
                     CampoCsv(TextoVisible(a.Nombre)) + "," + Numero(a.VPD) + "," +
                     (antes ? Numero(antes->InvMaximo) + "," + Numero(antes->InvMinimo) + "," +
                                  Numero(antes->PuntoReorden)
                            : std::string(",,")) +
                     "," + Numero(a.InvMaximo) + "," + Numero(a.InvMinimo) + "," +
                     Numero(a.PuntoReorden) + "\r\n";
    if (csvPendiente_.size() < kCsvPendiente) return;
    if (!csv_->Write(csvPendiente_)) Fallar(RutaCsv(rutaPagina_));
    csvPendiente_.clear();
}

void TEscritorInforme::Resumir(const calc::TDetalleArticulo& a, const calc::TNiveles* antes) {
    TResumenAlmacen& r = resumen_[almacenActual_];
    if (!a.Calculado) {
        ++r.Omitidos;
        return;
    }
    ++r.Calculados;
    const double maximo = antes ? antes->InvMaximo : 0;
    (a.InvMaximo > maximo ? r.Suben : a.InvMaximo < maximo ? r.Bajan : r.Iguales)++;
    r.CambioMaximo += a.InvMaximo - maximo;
    r.CambioMinimo += a.InvMinimo - (antes ? antes->InvMinimo : 0);
}

void TEscritorInforme::Terminar() {
    datos_.Terminar();
    const std::string rutaCsv = RutaCsv(rutaPagina_);
    if (!csv_->Write(csvPendiente_)) Fallar(rutaCsv);
    TContenidoPagina c;
    c.Empresa = Utf8(configuracion_.Empresa);
    c.Configuracion = "Ventana de ventas " + Utf8(configuracion_.Ventana) + ", " +
                      Utf8(configuracion_.Periodos) +
                      ". Días laborales: " + Utf8(configuracion_.Dias) + ". " +
                      Utf8(configuracion_.Atipicos) + ".";
    c.Resumen = resumen_;
    std::vector<std::string> almacenes;
    for (const auto& r : resumen_) almacenes.push_back(r.Nombre);
    c.Meta = datos_.Meta(almacenes, periodosCorrida_);
    EscribirPagina(*pagina_, c, datos_.Tabla(), datos_.Series());
    if (!pagina_->Seal()) Fallar(rutaPagina_);
    if (!csv_->Seal()) Fallar(rutaCsv);
    if (!nombraOtro_) return Nombrar();
    pagina_->Leave();
    csv_->Leave();
}

void TEscritorInforme::Nombrar() {
    if (!pagina_->Publish()) Fallar(rutaPagina_);
    if (!csv_->Publish()) Fallar(RutaCsv(rutaPagina_));
}

void TEscritorInforme::Descartar() noexcept {
    pagina_.reset();
    csv_.reset();
}

}  // namespace orbisal::tools
