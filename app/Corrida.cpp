// The run sequence.
#include "app/Corrida.h"

#include <unistd.h>

#include <cstdio>

#include "app/Orbisal.h"
#include "platform/Boundaries.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "platform/StopSignals.h"
#include "platform/Text1252.h"

namespace orbisal::app {
namespace {

using platform::Cp1252;

// Logs a failure's message. When the log itself is what failed, the message goes to the error
// stream instead: the run must still end in order.
void RegistrarFalla(log::TkavObserverTextFile& log, const std::string& mensaje) {
    try {
        log.Update(mensaje);
        log.Flush();
    } catch (const std::exception& e) {
        const std::string text = platform::ForConsole(stderr, mensaje + "\n" + e.what() + "\n");
        std::fputs(text.c_str(), stderr);
    }
}

}  // namespace

TCorrida::TCorrida(IVistaPrevia* vista) : vista_(vista) {
    manager_.SetVistaPrevia(vista);
}

bool TCorrida::AbrirLog(TDestinoLog destino, const std::string& carpeta) {
    if (destino != TDestinoLog::Ninguno) {
        try {
            // Arguments come in the locale's character set; inside, text is cp1252.
            const std::string ruta =
                destino == TDestinoLog::Carpeta
                    ? RutaLog(platform::ArgumentToCp1252(carpeta, "La ruta para el archivo log"),
                              platform::Now())
                    : std::string();
            log_.OpenForWrite(ruta);
        } catch (const platform::Exception& e) {
            platform::WriteLnStdout(e.Message());
            return false;
        }
        conLog_ = true;
        manager_.AttachObserver(&log_);
        manager_.AttachObserverCalc(&log_);
    }
    if (isatty(fileno(stderr)) == 1) {
        progreso_ = std::make_unique<TProgresoConsola>(stderr);
        manager_.AttachObserver(progreso_->Almacenes());
        manager_.AttachObserverCalc(progreso_->Articulos());
    }
    return true;
}

TFinal TCorrida::Correr(const std::string& argumento) {
    TFinal final;
    try {
        const Fallo fallo = Calcular(argumento);
        final.Completo = !fallo;
        if (!fallo) return final;
        final.Mensaje = *fallo;
    } catch (const std::exception& e) {
        final.Mensaje = e.what();
    }
    // A stop ends the run however its work was interrupted (a cancelled statement, a failed
    // step): the reason is the stop.
    if (platform::StopSignal() != 0) final.Mensaje = platform::StopMessage();
    // A log that fails now must not replace the reason the run ended with its own.
    if (conLog_) RegistrarFalla(log_, final.Mensaje);
    return final;
}

Fallo TCorrida::Calcular(const std::string& argumento) {
    std::string archivo, error;
    try {
        archivo = platform::ArgumentToCp1252(argumento, "La ruta del archivo");
    } catch (const platform::EEncodingError& e) {
        return Cp1252("No fue posible leer el archivo de configuración.\r\n") + e.Message();
    }
    if (!configuracion_.ReadConfiguracion(archivo, error)) return error;
    const config::TkavArchivoConfigCalcNivInv& c = configuracion_;
    if (c.VersionArchivo != "1.0")
        return Cp1252(
            "No fue posible leer el archivo de configuración.\r\n"
            "La versión del archivo de configuración no es compatible con la versión actual del "
            "programa.");
    manager_.ConnectEmpresa(c.UserName, c.Password, c.Conexion, c.Empresa, error);
    configuracion_.WipePassword();  // attached, or failed: not needed any more
    if (!error.empty()) return error;
    if (!manager_.GetAlmacenes(nombresAlmacenes_, error)) return error;
    const TEleccionAlmacenes eleccion =
        ElegirAlmacenes(c.GrupoAlmacenes, c.AlmacenesSeleccionados, nombresAlmacenes_);
    for (const auto& nombre : eleccion.Almacenes) manager_.AddAlmacen(nombre);
    if (eleccion.Error) return eleccion.Error;
    if (Fallo fallo = LlenarParametros(c, parametros_)) return fallo;
    for (const auto& dia : c.DiasSemana) manager_.AddDiaLaboral(dia);
    if (!eleccion.Ignorados.empty()) {
        const std::string ignorados = MensajeIgnorados(eleccion.Ignorados);
        if (!eleccion.Seleccion) return ignorados;  // every configured warehouse is gone
        if (conLog_) log_.Update(ignorados);
    }
    if (vista_) vista_->Antes(manager_, c);
    manager_.RunCalculo(parametros_);
    return std::nullopt;
}

void TCorrida::Registrar(const std::string& mensaje) {
    if (conLog_) RegistrarFalla(log_, mensaje);
}

void TCorrida::CerrarLog() noexcept {
    if (progreso_) progreso_->Terminar();
    if (!conLog_) return;
    try {
        log_.Close(false);
    } catch (const std::exception& e) {
        std::fputs((std::string(e.what()) + "\n").c_str(), stderr);
    }
}

}  // namespace orbisal::app
