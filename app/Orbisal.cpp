// The run sequence.
#include "app/Orbisal.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/CalcNivInvMgrKav.h"
#include "app/ProgresoConsola.h"
#include "log/ObserverTextFileKav.h"
#include "platform/Boundaries.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Convert.h"
#include "platform/Exception.h"
#include "platform/Privileges.h"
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

void ActuarComoDuenoDeLaBase(const std::string& baseDeDatos, bool permanente) {
    static constexpr std::string_view kEmbebido = "xnet://";
    if (baseDeDatos.size() <= kEmbebido.size() ||
        !platform::AnsiSameText(std::string_view(baseDeDatos).substr(0, kEmbebido.size()),
                                kEmbebido))
        return;
    if (const auto dueno = platform::OwnerOf(baseDeDatos.substr(kEmbebido.size())))
        platform::ActAs(*dueno, permanente);
}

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

Fallo LlenarParametros(const TkavArchivoConfigCalcNivInv& c, TkavParametrosCaptura& p) {
    p.SetParam("TIPO_PERIODO", c.TipoPeriodo, "");
    p.SetParam("PERIODOS", std::to_string(c.Periodos), "");
    if (c.DiasSemana.Empty())
        return "No fue posible iniciar el proceso.\r\nNo se seleccionaron dias laborales .";
    p.SetParam("ELIMINAR_ATIPICOS", c.EliminarAtipicos ? "-1" : "0", "");
    p.SetParam("PERIODOS_ALTOS", std::to_string(c.PeriodosAltaVta), "");
    p.SetParam("PERIODOS_BAJOS", std::to_string(c.PeriodosBajaVta), "");
    p.SetParam("FECHA_INI_PER", c.FechaIniPer, "");
    p.SetParam("FECHA_FIN_PER", c.FechaFinPer, "");
    return std::nullopt;
}

namespace {

// One run's objects. Members are destroyed in the reverse of their order here, which is the
// order the run needs: the configuration first (it holds the password), then the parameter
// list, then the manager, which rolls back whatever a failure left uncommitted while the log it
// reports to still exists, and the log last.
class Corrida {
public:
    // Opens the log: in the folder given, or standard output. False when it cannot be created
    // (the reason is on standard output: there is no log to hold it).
    bool AbrirLog(const std::vector<std::string>& argumentos);
    // The steps in order: exit code 1 when the calculation was committed, else 0 with the
    // reason in the log.
    int Correr(const std::string& argumento);
    // Closes the log; a failure to close it goes to the error stream.
    void CerrarLog() noexcept;

private:
    Fallo Calcular(const std::string& argumento);

    platform::TStringList nombresAlmacenes_;
    std::unique_ptr<TProgresoConsola> progreso_;  // only on a terminal
    TkavObserverTextFile log_;
    TkavCalcNivInvMgr manager_;
    TkavParametrosCaptura parametros_;
    TkavArchivoConfigCalcNivInv configuracion_;
};

bool Corrida::AbrirLog(const std::vector<std::string>& argumentos) {
    try {
        // Arguments come in the locale's character set; inside, text is cp1252.
        const std::string ruta =
            argumentos.size() == 2
                ? RutaLog(platform::ArgumentToCp1252(argumentos[1], "La ruta para el archivo log"),
                          platform::Now())
                : std::string();
        log_.OpenForWrite(ruta);
    } catch (const platform::Exception& e) {
        platform::WriteLnStdout(e.Message());
        return false;
    }
    manager_.AttachObserver(&log_);
    manager_.AttachObserverCalc(&log_);
    // The log is open and nothing after the connection needs root: given up for good.
    manager_.AntesDeConectar = [](const std::string& base) { ActuarComoDuenoDeLaBase(base, true); };
    if (isatty(fileno(stderr)) == 1) {
        progreso_ = std::make_unique<TProgresoConsola>(stderr);
        manager_.AttachObserver(progreso_->Almacenes());
        manager_.AttachObserverCalc(progreso_->Articulos());
    }
    return true;
}

int Corrida::Correr(const std::string& argumento) {
    try {
        const Fallo fallo = Calcular(argumento);
        if (!fallo) return 1;
        log_.Update(*fallo);
    } catch (const std::exception& e) {
        RegistrarFalla(log_, e.what());
    }
    return 0;
}

Fallo Corrida::Calcular(const std::string& argumento) {
    std::string archivo, error;
    try {
        archivo = platform::ArgumentToCp1252(argumento, "La ruta del archivo");
    } catch (const platform::EEncodingError& e) {
        return Cp1252("No fue posible leer el archivo de configuración.\r\n") + e.Message();
    }
    if (!configuracion_.ReadConfiguracion(archivo, error)) return error;
    const TkavArchivoConfigCalcNivInv& c = configuracion_;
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
        log_.Update(ignorados);
    }
    manager_.RunCalculo(parametros_);
    return std::nullopt;
}

void Corrida::CerrarLog() noexcept {
    if (progreso_) progreso_->Terminar();
    try {
        log_.Close(false);
    } catch (const std::exception& e) {
        std::fputs((std::string(e.what()) + "\n").c_str(), stderr);
    }
}

}  // namespace

int Ejecutar(const std::vector<std::string>& argumentos) {
    if (argumentos.empty() || argumentos.size() > 2) {
        EscribirUso();
        return 0;
    }
    Corrida corrida;
    if (!corrida.AbrirLog(argumentos)) return 0;
    const int exitCode = corrida.Correr(argumentos[0]);
    corrida.CerrarLog();
    return exitCode;
}

}  // namespace orbisal::app
