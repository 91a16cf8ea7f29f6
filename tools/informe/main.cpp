// orbisal-informe: the run of orbisal on the same configuration, warehouses and articles,
// rolled back at its end, written as a page and a CSV for the people who plan purchases. It
// ends wherever the run ends, with the run's message, and then writes nothing.
// Usage: orbisal-informe <archivo de configuracion> <archivo de salida.html> [<ruta log>]
#include <cstdio>
#include <string>

#include "app/Corrida.h"
#include "db/firebird/Client.h"
#include "platform/Boundaries.h"
#include "platform/Console.h"
#include "platform/FormatSettings.h"
#include "platform/OpcionesGnu.h"
#include "platform/Text1252.h"
#include "tools/informe/Informe.h"

namespace {

using namespace orbisal;

constexpr const char* kUso =
    "uso: orbisal-informe <archivo de configuracion> <archivo de salida.html> "
    "[<ruta para archivo log>]\n";

std::string Ayuda() {
    return kUso +
           platform::Cp1252(
               "Hace el cálculo de orbisal con la misma configuración, sin guardar nada, y\n"
               "escribe la vista previa: una página (sin nada externo) y un CSV a su lado\n"
               "(el mismo nombre con .csv). Con la ruta para archivo log, su log es el de la\n"
               "corrida.\n"
               "\n"
               "  --help     muestra esta ayuda y termina\n"
               "  --version  muestra la versión y termina\n"
               "\n"
               "Código de salida: 0 la vista previa se escribió; 1 terminó donde terminaría\n"
               "la corrida, con su mensaje en la salida de errores, sin escribir nada; 2\n"
               "argumentos incorrectos.\n"
               "Más información: man orbisal-informe\n");
}

void Decir(const std::string& cp1252) {
    const std::string texto = platform::ForConsole(stderr, "orbisal-informe: " + cp1252 + "\n");
    std::fputs(texto.c_str(), stderr);
}

int Informe(const std::string& configuracion, const std::string& salida, const char* carpeta) {
    tools::TEscritorInforme escritor(platform::ArgumentToCp1252(salida, "La ruta del informe"));
    app::TCorrida corrida(&escritor);
    const bool log = carpeta ? corrida.AbrirLog(app::TDestinoLog::Carpeta, carpeta)
                             : corrida.AbrirLog(app::TDestinoLog::Ninguno);
    if (!log) return 1;
    app::TFinal final = corrida.Correr(configuracion);
    if (final.Completo) {
        try {
            escritor.Terminar();
        } catch (const std::exception& e) {
            final.Mensaje = e.what();
        }
    }
    corrida.CerrarLog();
    if (final.Completo && final.Mensaje.empty()) return 0;
    Decir(final.Mensaje);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    platform::SetFormatSettings(platform::FormatSettingsFromLocale());
    platform::InitConsole();
    platform::InitBoundaries();
    if (platform::ResponderAyudaVersion({argv + 1, argv + argc}, "orbisal-informe", Ayuda()))
        return 0;
    if (argc != 3 && argc != 4) {
        std::fputs(kUso, stderr);
        return 2;
    }
    int code = 1;
    try {
        code = Informe(argv[1], argv[2], argc == 4 ? argv[3] : nullptr);
    } catch (const std::exception& e) {
        Decir(e.what());
    }
    db::firebird::Shutdown();
    return code;
}
