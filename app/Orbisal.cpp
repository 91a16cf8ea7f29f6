// The command line, the warehouse choice and the period settings of a run.
#include "app/Orbisal.h"

#include <cstdio>

#include "app/Corrida.h"
#include "app/MotorEmbebido.h"
#include "platform/Convert.h"
#include "platform/OpcionesGnu.h"
#include "platform/Privileges.h"
#include "platform/Text1252.h"

namespace orbisal::app {
namespace {

using config::TkavArchivoConfigCalcNivInv;
using config::TkavParametrosCaptura;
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

void ActuarComoDuenoDeLaBase(const std::string& baseDeDatos) {
    if (const auto dueno = IdentidadDelMotor(baseDeDatos)) platform::ActAs(*dueno);
}

int Ejecutar(const std::vector<std::string>& argumentos) {
    if (platform::ResponderAyudaVersion(argumentos, "orbisal", Ayuda())) return 0;
    if (argumentos.empty() || argumentos.size() > 2) {
        EscribirUso();
        return 0;
    }
    TCorrida corrida;
    const bool ok = argumentos.size() == 2 ? corrida.AbrirLog(TDestinoLog::Carpeta, argumentos[1])
                                           : corrida.AbrirLog(TDestinoLog::SalidaEstandar);
    if (!ok) return 0;
    // The log is open and nothing after the connection needs root: given up for good.
    corrida.AntesDeConectar(ActuarComoDuenoDeLaBase);
    const int exitCode = corrida.Correr(argumentos[0]).Completo ? 1 : 0;
    corrida.CerrarLog();
    return exitCode;
}

}  // namespace orbisal::app
