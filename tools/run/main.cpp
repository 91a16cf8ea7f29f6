// orbisal-run: runs orbisal for a scheduler that reads exit code 0 as success (systemd, cron
// and every monitoring tool). orbisal itself exits 1 when the calculation completed and 0
// otherwise, as the suite's own schedulers expect; this wrapper turns that into the platform's
// contract:
//   1 (completed)  -> 0
//   anything else  -> 1, with the last message of the run's own log on standard error
//   stopped        -> 2, saying so (TimeoutStartSec= exceeded, or the unit was stopped); a stop
//                     that came once the levels were being committed changes nothing: 0
// Usage: orbisal-run <archivo de configuracion> [<ruta para archivo log>]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Boundaries.h"
#include "platform/OpcionesGnu.h"
#include "platform/Text1252.h"
#include "tools/run/Motivo.h"

namespace {

using namespace orbisal;

std::string Ayuda() {
    return platform::Cp1252(
        "uso: orbisal-run <archivo de configuracion> [<ruta para archivo log>]\n"
        "Ejecuta orbisal (ORBISAL_PROGRAM, o /usr/bin/orbisal) para un programador de tareas:\n"
        "0 si el cálculo se completó; 1 si no, con el último mensaje del log de esa misma\n"
        "ejecución en la salida de errores; 2 si se detuvo antes de terminar.\n"
        "\n"
        "  --help     muestra esta ayuda y termina\n"
        "  --version  muestra la versión y termina\n"
        "Más información: man orbisal\n");
}

volatile sig_atomic_t detenido = 0;
volatile pid_t hijo = 0;

void Detener(int) {
    detenido = 1;
    if (hijo > 0) kill(hijo, SIGTERM);
}

// UTF-8 whatever the locale, as the journal and cron's mail expect.
void Decir(const std::string& cp1252) {
    const std::string texto = platform::Cp1252ToUtf8("orbisal: " + cp1252 + "\n");
    std::fputs(texto.c_str(), stderr);
}

// The program's exit code, or 128 + the signal that ended it; -1 when it could not start.
int Correr(const char* programa, char** argv) {
    struct sigaction sa {};
    sa.sa_handler = Detener;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        argv[0] = const_cast<char*>(programa);
        execv(programa, argv);
        _exit(127);
    }
    if (pid < 0) return -1;
    hijo = pid;
    if (detenido) kill(pid, SIGTERM);  // a signal before hijo was set
    int estado = 0;
    while (waitpid(pid, &estado, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}

std::string Motivo(int argc, char** argv, const timespec& inicio) {
    if (argc < 3 || argv[2][0] == '\0') return {};
    try {
        const auto log = tools::LogDeLaCorrida(
            platform::ArgumentToCp1252(argv[2], "La ruta para el archivo log"), inicio);
        return log ? tools::UltimoMensaje(*log) : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::InitBoundaries();
    if (platform::ResponderAyudaVersion({argv + 1, argv + argc}, "orbisal-run", Ayuda())) return 0;
    const char* programa = std::getenv("ORBISAL_PROGRAM");
    if (programa == nullptr || *programa == '\0') programa = "/usr/bin/orbisal";
    // The clock file times are taken from: a log written after this instant is this run's.
    timespec inicio{};
    clock_gettime(CLOCK_REALTIME_COARSE, &inicio);
    const int codigo = Correr(programa, argv);
    // The program's own outcome decides: a stop that arrived once the levels were being
    // committed did not stop anything, and the levels are stored.
    if (codigo == 1) {
        if (detenido)
            Decir(platform::Cp1252(
                "se pidió detener la ejecución cuando ya guardaba los niveles; el cálculo se "
                "completó y los niveles se guardaron."));
        return 0;
    }
    if (detenido) {
        Decir(platform::Cp1252(
            "la ejecución se detuvo antes de terminar (se excedió TimeoutStartSec= o se detuvo "
            "la unidad); no se guardó ningún nivel."));
        return 2;
    }
    std::string motivo = Motivo(argc, argv, inicio);
    if (codigo > 128)
        motivo = platform::Cp1252("el programa terminó por la señal ") +
                 std::to_string(codigo - 128) + (motivo.empty() ? "" : ": " + motivo);
    Decir(platform::Cp1252("no se completó el cálculo (código ") + std::to_string(codigo) + ")" +
          (motivo.empty() ? "" : ": " + motivo));
    return 1;
}
