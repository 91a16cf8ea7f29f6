// The command line, the warehouse choice and the period settings of a run.
#include "app/Orbisal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "app/Corrida.h"
#include "app/CorridaUnica.h"
#include "app/MotorEmbebido.h"
#include "db/firebird/LockFolder.h"
#include "platform/Boundaries.h"
#include "platform/Convert.h"
#include "platform/OpcionesGnu.h"
#include "platform/Privileges.h"
#include "platform/StopSignals.h"
#include "platform/Text1252.h"

namespace orbisal::app {
namespace {

using config::TkavArchivoConfigCalcNivInv;
using config::TkavParametrosCaptura;
using platform::Cp1252;

// Built and converted once, on the first call, then shared by every run that has no warehouses.
const std::string& SinAlmacenes() {
    static const std::string m = Cp1252(
        "No fue posible iniciar el proceso.\r\nAún no se registran almacenes en el sistema.");
    return m;
}

// Goes straight to standard output because no log is open yet; Ejecutar still returns 0 after it.
void EscribirUso() {
    std::fputs(
        "Parametros incorrectos.\n\n"
        "uso: orbisal.exe <archivo de configuracion> [<ruta para archivo log>]\n",
        stdout);
    std::fflush(stdout);
}

std::string Ayuda() {
    return Cp1252(
        "uso: orbisal <archivo de configuracion> [<ruta para archivo log>]\n"
        "Recalcula el inventario máximo, el inventario mínimo y el punto de reorden de los\n"
        "artículos activos de los almacenes que elige el archivo de configuración, y los guarda\n"
        "en una sola transacción: todo o nada.\n"
        "El log va a <ruta>/calculo_aaaammdd_hhnn.log, o a la salida estándar sin ruta.\n"
        "\n"
        "  --help     muestra esta ayuda y termina\n"
        "  --version  muestra la versión y termina\n"
        "\n"
        "Código de salida: 1 el cálculo se completó y se guardó; 0 en cualquier otro caso (el\n"
        "motivo es la última línea del log).\n"
        "Más información: man orbisal\n");
}

}  // namespace

// For example "logs" and "logs/" both give "logs/calculo_<stamp>.log": the slash is added only
// when missing.
std::string RutaLog(const std::string& carpeta, const platform::TDateTime& ahora) {
    if (carpeta.empty()) return {};
    const std::string stamp = platform::FormatDateTime("yyyymmdd_hhnn", ahora);
    // back() is reached only with a non-empty folder, since the empty one returned above.
    return carpeta + (carpeta.back() == '/' ? "" : "/") + "calculo_" + stamp + ".log";
}

TEleccionAlmacenes ElegirAlmacenes(const std::string& grupo,
                                   const platform::TStringList& seleccionados,
                                   const platform::TStringList& nombres) {
    TEleccionAlmacenes e;
    // Every addition also sets Seleccion, so a caller can tell an empty choice from a chosen one.
    auto add = [&](const std::string& nombre) {
        e.Almacenes.Add(nombre);
        e.Seleccion = true;
    };
    // "S" keeps the configured names that still exist, in configuration order. With no match at
    // all, Seleccion stays false and Error stays empty.
    if (grupo == "S") {
        for (const auto& nombre : seleccionados) {
            if (nombres.IndexOf(nombre) >= 0) {
                add(nombre);
            } else {
                // Two missing names A and B give "  A\r\n  B": the first without a line break,
                // each later one after CRLF.
                e.Ignorados += (e.Ignorados.empty() ? "  " : "\r\n  ") + nombre;
            }
        }
    } else if (grupo == "T" || grupo == "X") {
        // An empty system list ends both modes before anything is chosen.
        if (nombres.Empty()) {
            e.Error = SinAlmacenes();
            return e;
        }
        for (const auto& nombre : nombres)
            if (grupo == "T" || seleccionados.IndexOf(nombre) < 0) add(nombre);
        // Only "X" can get here with nothing chosen: every existing warehouse was in its list. Any
        // group other than "S", "T" or "X" returns an empty choice with no error.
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
    // Checked after the first two settings are stored: on this failure the list holds TIPO_PERIODO
    // and PERIODOS only.
    if (c.DiasSemana.Empty())
        return "No fue posible iniciar el proceso.\r\nNo se seleccionaron dias laborales .";
    // True is stored as "-1", false as "0".
    p.SetParam("ELIMINAR_ATIPICOS", c.EliminarAtipicos ? "-1" : "0", "");
    p.SetParam("PERIODOS_ALTOS", std::to_string(c.PeriodosAltaVta), "");
    p.SetParam("PERIODOS_BAJOS", std::to_string(c.PeriodosBajaVta), "");
    p.SetParam("FECHA_INI_PER", c.FechaIniPer, "");
    p.SetParam("FECHA_FIN_PER", c.FechaFinPer, "");
    return std::nullopt;
}

namespace {

bool EsRemota(const std::string& baseDeDatos) {
    static constexpr std::string_view kRed = "inet://";
    return baseDeDatos.size() > kRed.size() &&
           platform::AnsiSameText(std::string_view(baseDeDatos).substr(0, kRed.size()), kRed);
}

}  // namespace

void ActuarComoDuenoDeLaBase(const std::string& baseDeDatos) {
    // Nothing is done when IdentidadDelMotor answers nullopt; its exceptions pass on to the
    // caller.
    if (const auto dueno = IdentidadDelMotor(baseDeDatos)) platform::ActAs(*dueno);
}

std::unique_ptr<TCorridaUnica> TomarCorridaUnica(const std::string& baseDeDatos) {
    const std::string carpeta = db::firebird::EngineLockFolder();
    if (!EsRemota(baseDeDatos)) {
        // What attaching does next: the folder is made when missing, and refused when unfit.
        db::firebird::CheckEngineLockFolder();
    } else if (access(platform::FsPath(carpeta).c_str(), F_OK) != 0 && errno == ENOENT) {
        // Through a server, the folder is made for the engine by the machine (its tmpfiles.d
        // lines) or not at all; a run never makes it. Without it the database's own locks
        // still keep two runs from mixing their levels.
        return nullptr;
    }
    return std::make_unique<TCorridaUnica>(carpeta, baseDeDatos);
}

Fallo FalloLocale(const platform::TLocaleEntorno& locale) {
    switch (locale.Estado) {
        case platform::TEstadoLocale::Listo:
            return std::nullopt;
        case platform::TEstadoLocale::SinNombre:
            // The C locale would read 01/03/2025 as the 3rd of January: never unasked.
            return Cp1252(
                "No fue posible iniciar el proceso.\r\n"
                "El entorno no indica el formato de las fechas del archivo de configuración: "
                "defina LC_TIME (por ejemplo LC_TIME=es_MX.UTF-8 para día/mes/año).");
        case platform::TEstadoLocale::Falta:
            break;
    }
    // Reached only for Falta. The locale name goes through VisibleText before it joins the
    // message, together with the variable that named it.
    return Cp1252("No fue posible iniciar el proceso.\r\nEl idioma regional ") +
           platform::VisibleText(locale.Nombre) + " que indica " + locale.Variable +
           Cp1252(
               " no está instalado en este equipo; sin él las fechas del archivo de "
               "configuración se leerían en otro formato.");
}

int Ejecutar(const std::vector<std::string>& argumentos, const Fallo& previo) {
    // Help and version are answered before the argument count is checked, and exit 0.
    if (platform::ResponderAyudaVersion(argumentos, "orbisal", Ayuda())) return 0;
    // Zero arguments or more than two: usage, exit 0.
    if (argumentos.empty() || argumentos.size() > 2) {
        EscribirUso();
        return 0;
    }
    std::unique_ptr<TCorridaUnica> unica;  // declared first: held until the run has detached
    TCorrida corrida;
    // A second argument is the log folder; without one the log goes to standard output.
    const bool ok = argumentos.size() == 2 ? corrida.AbrirLog(TDestinoLog::Carpeta, argumentos[1])
                                           : corrida.AbrirLog(TDestinoLog::SalidaEstandar);
    // Without a log there is nowhere to report, so the run ends here with 0.
    if (!ok) return 0;
    // A failure found before the run (the locale) is logged and ends it before the configuration
    // is read.
    if (previo) {
        corrida.Registrar(*previo);
        corrida.CerrarLog();
        return 0;
    }
    // The log is open and nothing after the connection needs root: given up for good. Then no
    // other run of the same database may be under way.
    corrida.AntesDeConectar([&unica](const std::string& baseDeDatos) {
        platform::CheckStop();
        ActuarComoDuenoDeLaBase(baseDeDatos);
        unica = TomarCorridaUnica(baseDeDatos);
    });
    // Exit code 1 only when Correr reports the calculation complete.
    const int exitCode = corrida.Correr(argumentos[0]).Completo ? 1 : 0;
    corrida.CerrarLog();
    return exitCode;
}

}  // namespace orbisal::app
