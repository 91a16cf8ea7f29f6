// orbisal-informe: the run of orbisal on the same configuration, warehouses and articles,
// rolled back at its end, written as a page and a CSV for the people who plan purchases. It
// ends wherever the run ends, with the run's message, and then writes nothing.
// Usage: orbisal-informe <archivo de configuracion> <archivo de salida.html> [<ruta log>]
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "app/Corrida.h"
#include "app/MotorEmbebido.h"
#include "db/firebird/Client.h"
#include "platform/Boundaries.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/OpcionesGnu.h"
#include "platform/Privileges.h"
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

// This process, still root, waits for the child that does the work and names its files once
// it has ended well; the child cannot, as it may not write in the folder. Stop requests are for
// the child, which ends the run in order; this process then removes the unnamed files.
int NombrarAlTerminar(pid_t hijo, tools::TEscritorInforme& escritor) {
    for (int senal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(senal, SIG_IGN);
    int estado = 0;
    pid_t esperado = -1;
    while ((esperado = waitpid(hijo, &estado, 0)) < 0 && errno == EINTR) {
    }
    if (esperado != hijo) {
        // How the child ended is unknown: its files may be incomplete.
        const int error = errno;
        escritor.Descartar();
        Decir(platform::Cp1252("no se pudo saber cómo terminó la vista previa: ") +
              platform::SysErrorMessage(error) + platform::Cp1252("; no se escribió nada."));
        return 1;
    }
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        escritor.Descartar();
        if (WIFSIGNALED(estado))
            Decir(platform::Cp1252("la vista previa terminó por la señal ") +
                  std::to_string(WTERMSIG(estado)) + "; no se escribió nada.");
        return WIFEXITED(estado) ? WEXITSTATUS(estado) : 1;
    }
    try {
        escritor.Nombrar();
        return 0;
    } catch (const std::exception& e) {
        escritor.Descartar();
        Decir(e.what());
        return 1;
    }
}

// Run as root on an embedded database that is not root's alone, the engine must run as the
// file's owner (see IdentidadDelMotor); the preview's files were made by root beforehand. A
// child becomes the owner for good and does the run, writing through the descriptors it
// inherits; this process never loads the client library and only names the files.
void ActuarComoDueno(tools::TEscritorInforme& escritor, const std::string& baseDeDatos) {
    const auto dueno = app::IdentidadDelMotor(baseDeDatos);
    if (!dueno || dueno->Uid == 0) return;
    std::fflush(nullptr);
    // Children of a process that inherited SIGCHLD ignored leave no status to wait for.
    std::signal(SIGCHLD, SIG_DFL);
    const pid_t hijo = fork();
    if (hijo < 0)
        throw platform::Exception(platform::Cp1252("No fue posible iniciar la vista previa: ") +
                                  platform::SysErrorMessage(errno));
    if (hijo > 0) _exit(NombrarAlTerminar(hijo, escritor));
    escritor.DejarNombresAOtro();
    platform::ActAs(*dueno);
}

int Informe(const std::string& configuracion, const std::string& salida, const char* carpeta) {
    tools::TEscritorInforme escritor(platform::ArgumentToCp1252(salida, "La ruta del informe"));
    app::TCorrida corrida(&escritor);
    const bool log = carpeta ? corrida.AbrirLog(app::TDestinoLog::Carpeta, carpeta)
                             : corrida.AbrirLog(app::TDestinoLog::Ninguno);
    if (!log) return 1;
    corrida.AntesDeConectar(
        [&escritor](const std::string& baseDeDatos) { ActuarComoDueno(escritor, baseDeDatos); });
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
    // The process holds the database password: no core dump, no other user's debugger.
    prctl(PR_SET_DUMPABLE, 0);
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
