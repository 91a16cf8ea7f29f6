// orbisal-informe: the same calculation as orbisal on the same warehouses and articles, rolled
// back at the end, written as a page and a CSV for the people who plan purchases.
// Usage: orbisal-informe <archivo de configuracion> <archivo de salida.html>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CalcNivInvMgrKav.h"
#include "app/Orbisal.h"
#include "config/ArchivoConfigCalcNivInv.h"
#include "db/firebird/Client.h"
#include "platform/Boundaries.h"
#include "platform/Console.h"
#include "platform/FormatSettings.h"
#include "platform/Privileges.h"
#include "platform/SafeFiles.h"
#include "platform/Text1252.h"
#include "tools/informe/Informe.h"

namespace {

using namespace orbisal;

void Decir(const std::string& cp1252) {
    const std::string texto = platform::ForConsole(stderr, "orbisal-informe: " + cp1252 + "\n");
    std::fputs(texto.c_str(), stderr);
}

// The stored levels and the warehouses' names, read in the run's transaction before it.
void LeerAntes(app::TkavCalcNivInvMgr& manager, tools::TRecolector& r) {
    db::TkavDAQuery q;
    q.SetDatabase(const_cast<db::TkavDADatabase*>(&manager.Database()));
    q.SetTransaction(&manager.Transaction());
    q.SelectSQL().Add("SELECT ALMACEN_ID, NOMBRE FROM ALMACENES");
    for (q.ExecuteQuery(); !q.Eof(); q.Next())
        r.Almacenes[q.FieldByName("ALMACEN_ID").AsInteger()] = q.FieldByName("NOMBRE").AsString();
    q.Close();
    q.SelectSQL().Clear();
    q.SelectSQL().Add(
        "SELECT ALMACEN_ID, ARTICULO_ID, INVENTARIO_MAXIMO, INVENTARIO_MINIMO, PUNTO_REORDEN "
        "FROM NIVELES_ARTICULOS");
    for (q.ExecuteQuery(); !q.Eof(); q.Next())
        r.Antes[{q.FieldByName("ALMACEN_ID").AsInteger(),
                 q.FieldByName("ARTICULO_ID").AsInteger()}] = {
            q.FieldByName("INVENTARIO_MAXIMO").AsFloat(),
            q.FieldByName("INVENTARIO_MINIMO").AsFloat(), q.FieldByName("PUNTO_REORDEN").AsFloat()};
    q.Close();
}

tools::TResumenConfiguracion EnPalabras(const config::TkavArchivoConfigCalcNivInv& c) {
    tools::TResumenConfiguracion r;
    r.Empresa = c.Empresa;
    r.Ventana = "del " + c.FechaIniPer + " al " + c.FechaFinPer;
    r.Periodos = c.TipoPeriodo == "S"   ? std::to_string(c.Periodos) + " semanas"
                 : c.TipoPeriodo == "M" ? std::to_string(c.Periodos) + " meses"
                                        : "un solo periodo";
    r.Dias = c.DiasSemana.Text();
    r.Dias = platform::ReplaceAll(platform::Trim(r.Dias), "\r\n", ",");
    r.Atipicos = c.EliminarAtipicos
                     ? platform::Cp1252("Se descartan los ") + std::to_string(c.PeriodosAltaVta) +
                           platform::Cp1252(" periodos de venta más alta y los ") +
                           std::to_string(c.PeriodosBajaVta) +
                           platform::Cp1252(" de venta más baja")
                     : platform::Cp1252("No se descartan periodos atípicos");
    return r;
}

// What the run gathers for the page and the CSV.
struct TResultado {
    tools::TRecolector Recolector;
    tools::TResumenConfiguracion Resumen;
};

// The calculation, rolled back; 0 when it ran to its end.
int Calcular(const std::string& archivo, TResultado& resultado) {
    config::TkavArchivoConfigCalcNivInv c;
    std::string error;
    if (!c.ReadConfiguracion(archivo, error)) return Decir(error), 1;
    app::TkavCalcNivInvMgr manager;
    // Root only for the administrator's files at the end: the engine acts as the database's
    // owner.
    manager.AntesDeConectar = [](const std::string& base) {
        app::ActuarComoDuenoDeLaBase(base, false);
    };
    manager.ConnectEmpresa(c.UserName, c.Password, c.Conexion, c.Empresa, error);
    c.WipePassword();
    if (!error.empty()) return Decir(error), 1;
    platform::TStringList nombres;
    if (!manager.GetAlmacenes(nombres, error)) return Decir(error), 1;
    const app::TEleccionAlmacenes e =
        app::ElegirAlmacenes(c.GrupoAlmacenes, c.AlmacenesSeleccionados, nombres);
    if (e.Error) return Decir(*e.Error), 1;
    for (const auto& nombre : e.Almacenes) manager.AddAlmacen(nombre);
    config::TkavParametrosCaptura parametros;
    if (app::Fallo f = app::LlenarParametros(c, parametros)) return Decir(*f), 1;
    for (const auto& dia : c.DiasSemana) manager.AddDiaLaboral(dia);

    tools::TRecolector& recolector = resultado.Recolector;
    resultado.Resumen = EnPalabras(c);
    LeerAntes(manager, recolector);
    // Article by article (the report follows each evaluation), nothing stored, rolled back.
    manager.Confirmar = false;
    manager.Calc().GuardarNiveles = false;
    manager.Calc().PorLotes = false;
    manager.Calc().ObservadorArticulos = &recolector;
    manager.ObservadorVpd = &recolector;
    manager.RunCalculo(parametros);
    return 0;
}

int Escribir(const std::string& salida, const TResultado& resultado) {
    const auto& filas = resultado.Recolector.Filas;
    std::string csv = salida;
    if (csv.size() > 5 && platform::AnsiSameText(csv.substr(csv.size() - 5), ".html"))
        csv.erase(csv.size() - 5);
    csv += ".csv";
    // The planners' figures are the administrator's: readable by no one else unless a file of
    // the administrator's own, already there, says otherwise.
    constexpr unsigned kModo = 0600;
    constexpr auto kPropio = platform::KeepFrom::OwnSingleLinkFile;
    if (!platform::ReplaceFile(salida, tools::EscribirHtml(filas, resultado.Resumen), kModo,
                               kPropio) ||
        !platform::ReplaceFile(csv, tools::EscribirCsv(filas), kModo, kPropio))
        return Decir("No fue posible escribir " + salida + ": " + platform::SysErrorMessage(errno)),
               1;
    return 0;
}

int Informe(const std::string& archivo, const std::string& salida) {
    TResultado resultado;
    const int code = Calcular(archivo, resultado);
    // The engine stops before root comes back: none of its threads may act as root again.
    db::firebird::Shutdown();
    platform::BackToRoot();
    return code != 0 ? code : Escribir(salida, resultado);
}

}  // namespace

int main(int argc, char** argv) {
    platform::SetFormatSettings(platform::FormatSettingsFromLocale());
    platform::InitConsole();
    platform::InitBoundaries();
    if (argc != 3) {
        std::fputs("uso: orbisal-informe <archivo de configuracion> <archivo de salida.html>\n",
                   stderr);
        return 2;
    }
    int code = 1;
    try {
        code = Informe(platform::ArgumentToCp1252(argv[1], "La ruta del archivo"),
                       platform::ArgumentToCp1252(argv[2], "La ruta del informe"));
    } catch (const std::exception& e) {
        Decir(e.what());
    }
    db::firebird::Shutdown();
    return code;
}
