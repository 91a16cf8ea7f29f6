// The run sequence.
#include "app/Orbisal.h"

#include <cstdio>
#include <memory>

#include "app/CalcNivInvMgrKav.h"
#include "log/ObserverTextFileKav.h"
#include "platform/Boundaries.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Convert.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"

namespace orbisal::app {
namespace {

using app::TkavCalcNivInvMgr;
using config::TkavArchivoConfigCalcNivInv;
using config::TkavParametrosCaptura;
using log::TkavObserverTextFile;
using platform::Cp1252;

const std::string& SinAlmacenes() {
    static const std::string m = Cp1252(
        "No fue posible iniciar el proceso.\r\nAún no se registran almacenes en el sistema.");
    return m;
}

void EscribirUso() {
    std::fputs(
        "Parametros incorrectos.\n\n"
        "uso: orbisal.exe <archivo de configuracion> [<ruta para archivo log>]\n",
        stdout);
    std::fflush(stdout);
}

// Logs a failure's message. When the log itself is what failed, the message goes to the error
// stream instead: the run must still end in order.
void RegistrarFalla(TkavObserverTextFile& log, const std::string& mensaje) {
    try {
        log.Update(mensaje);
        log.Flush();
    } catch (const std::exception& e) {
        const std::string text = platform::ForConsole(stderr, mensaje + "\n" + e.what() + "\n");
        std::fputs(text.c_str(), stderr);
    }
}

}  // namespace

std::string RutaLog(const std::string& carpeta, const platform::TDateTime& ahora) {
    if (carpeta.empty()) return {};
    const std::string stamp = platform::FormatDateTime("yyyymmdd_hhnn", ahora);
    return carpeta + (carpeta.back() == '/' ? "" : "/") + "calculo_" + stamp + ".log";
}

TEleccionAlmacenes ElegirAlmacenes(const std::string& grupo,
                                   const platform::TStringList& seleccionados,
                                   const platform::TStringList& nombres) {
    TEleccionAlmacenes e;
    auto add = [&](const std::string& nombre) {
        e.Almacenes.Add(nombre);
        e.Seleccion = true;
    };
    if (grupo == "S") {
        for (const auto& nombre : seleccionados) {
            if (nombres.IndexOf(nombre) >= 0) {
                add(nombre);
            } else {
                e.Ignorados += (e.Ignorados.empty() ? "  " : "\r\n  ") + nombre;
            }
        }
    } else if (grupo == "T" || grupo == "X") {
        if (nombres.Empty()) {
            e.Error = SinAlmacenes();
            return e;
        }
        for (const auto& nombre : nombres)
            if (grupo == "T" || seleccionados.IndexOf(nombre) < 0) add(nombre);
        if (!e.Seleccion)
            e.Error =
                "No es posible iniciar el proceso.\r\n"
                "Se seleccionaron todas los almacenes en la lista.";
    }
    return e;
}

std::string MensajeIgnorados(const std::string& ignorados) {
    return Cp1252(
               "El proceso ignoró los siguientes almacenes debido a que ya no existen en\r\n"
               "en el sistema.\r\n") +
           ignorados + "\r\n";
}

bool LlenarParametros(const TkavArchivoConfigCalcNivInv& c, TkavParametrosCaptura& p,
                      std::string& mensaje) {
    p.SetParam("TIPO_PERIODO", c.TipoPeriodo, "");
    p.SetParam("PERIODOS", std::to_string(c.Periodos), "");
    if (c.DiasSemana.Empty()) {
        mensaje = "No fue posible iniciar el proceso.\r\nNo se seleccionaron dias laborales .";
        return false;
    }
    p.SetParam("ELIMINAR_ATIPICOS", c.EliminarAtipicos ? "-1" : "0", "");
    p.SetParam("PERIODOS_ALTOS", std::to_string(c.PeriodosAltaVta), "");
    p.SetParam("PERIODOS_BAJOS", std::to_string(c.PeriodosBajaVta), "");
    p.SetParam("FECHA_INI_PER", c.FechaIniPer, "");
    p.SetParam("FECHA_FIN_PER", c.FechaFinPer, "");
    return true;
}

int Ejecutar(const std::vector<std::string>& argumentos) {
    // Created in this order; freed in the fixed order of the end of the run.
    auto parametros = std::make_unique<TkavParametrosCaptura>();
    auto nombresAlmacenes = std::make_unique<platform::TStringList>();
    auto configuracion = std::make_unique<TkavArchivoConfigCalcNivInv>();
    auto manager = std::make_unique<TkavCalcNivInvMgr>();
    auto log = std::make_unique<TkavObserverTextFile>();
    int exitCode = 0;
    std::string error;

    auto run = [&] {
        if (argumentos.empty() || argumentos.size() > 2) {
            EscribirUso();
            return;
        }
        try {
            // Arguments come in the locale's character set; inside, text is cp1252.
            const std::string ruta =
                argumentos.size() == 2 ? RutaLog(platform::ArgumentToCp1252(
                                                     argumentos[1], "La ruta para el archivo log"),
                                                 platform::Now())
                                       : std::string();
            log->OpenForWrite(ruta);
        } catch (const platform::Exception& e) {
            platform::WriteLnStdout(e.Message());
            return;
        }
        manager->AttachObserver(log.get());
        manager->AttachObserverCalc(log.get());
        try {
            std::string archivo;
            try {
                archivo = platform::ArgumentToCp1252(argumentos[0], "La ruta del archivo");
            } catch (const platform::EEncodingError& e) {
                log->Update(Cp1252("No fue posible leer el archivo de configuración.\r\n") +
                            e.Message());
                return;
            }
            if (!configuracion->ReadConfiguracion(archivo, error)) {
                log->Update(error);
                return;
            }
            if (configuracion->VersionArchivo != "1.0") {
                log->Update(
                    Cp1252("No fue posible leer el archivo de configuración.\r\n"
                           "La versión del archivo de configuración no es compatible "
                           "con la versión actual del programa."));
                return;
            }
            const TkavArchivoConfigCalcNivInv& c = *configuracion;
            manager->ConnectEmpresa(c.UserName, c.Password, c.Conexion, c.Empresa, error);
            configuracion->WipePassword();  // attached, or failed: not needed any more
            if (!error.empty()) {
                log->Update(error);
                return;
            }
            if (!manager->GetAlmacenes(*nombresAlmacenes, error)) {
                log->Update(error);
                return;
            }
            const TEleccionAlmacenes eleccion =
                ElegirAlmacenes(c.GrupoAlmacenes, c.AlmacenesSeleccionados, *nombresAlmacenes);
            for (const auto& nombre : eleccion.Almacenes) manager->AddAlmacen(nombre);
            if (!eleccion.Error.empty()) {
                log->Update(eleccion.Error);
                return;
            }
            if (!LlenarParametros(c, *parametros, error)) {
                log->Update(error);
                return;
            }
            for (const auto& dia : c.DiasSemana) manager->AddDiaLaboral(dia);
            if (!eleccion.Ignorados.empty()) log->Update(MensajeIgnorados(eleccion.Ignorados));
            if (!eleccion.Seleccion) return;
            manager->RunCalculo(*parametros);
            exitCode = 1;
        } catch (const std::exception& e) {
            RegistrarFalla(*log, e.what());
        }
    };
    run();

    configuracion.reset();
    try {
        log->Close(false);
    } catch (const std::exception& e) {
        std::fputs((std::string(e.what()) + "\n").c_str(), stderr);
    }
    parametros.reset();
    manager.reset();  // rolls back what a failure left uncommitted
    log.reset();
    nombresAlmacenes.reset();
    return exitCode;
}

}  // namespace orbisal::app
