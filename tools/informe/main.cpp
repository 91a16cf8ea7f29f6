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
#include "tools/informe/Informe.h"

namespace {

using namespace orbisal;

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
    if (argc != 3 && argc != 4) {
        std::fputs(
            "uso: orbisal-informe <archivo de configuracion> <archivo de salida.html> "
            "[<ruta para archivo log>]\n",
            stderr);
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
