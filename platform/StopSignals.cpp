// The stop signals' receiving thread.
#include "platform/StopSignals.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "platform/Text1252.h"

namespace orbisal::platform {
namespace {

// Never destroyed: the receiving thread may still run while the process exits.
struct Estado {
    std::mutex m;
    std::function<void()> accion;
    std::condition_variable cambio;  // the action was set or cleared
    std::atomic<int> senal{0};
    bool ignorando = false;
    bool vigilando = false;
};
Estado& S() {
    static Estado* s = new Estado;
    return *s;
}

sigset_t Paradas() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    return set;
}

// Once stopped, the action is repeated until it is cleared: the engine drops a cancel that
// finds the attachment idle (between two statements), and the run's next statement must fail
// too.
void Repetir() {
    std::unique_lock lock(S().m);
    while (S().accion) {
        S().accion();
        S().cambio.wait_for(lock, std::chrono::milliseconds(100));
    }
}

// Only the first stop counts; one during the commit, or a second one, is dropped.
void Recibir() {
    const sigset_t set = Paradas();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        {
            std::lock_guard lock(S().m);
            if (S().ignorando || S().senal != 0) continue;
            S().senal = sig;
        }
        std::thread(Repetir).detach();
    }
}

}  // namespace

void WatchStopRequests() {
    const sigset_t set = Paradas();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    S().vigilando = true;
    std::thread(Recibir).detach();
}

void SetStopAction(std::function<void()> action) {
    const bool empezar = [&] {
        std::lock_guard lock(S().m);
        const bool habia = static_cast<bool>(S().accion);
        S().accion = std::move(action);
        S().cambio.notify_all();
        return !habia && S().accion && S().senal != 0;
    }();
    if (empezar) std::thread(Repetir).detach();
}

int StopSignal() noexcept {
    return S().senal;
}

std::string StopMessage() {
    const int sig = StopSignal();
    const char* nombre = sigabbrev_np(sig);
    return Cp1252("El proceso se detuvo al recibir la señal SIG") + (nombre ? nombre : "?") +
           Cp1252(" antes de guardar los niveles: no se guardó ninguno.");
}

void CheckStop() {
    if (StopSignal() != 0) throw EParada(StopMessage());
}

bool IgnoreStopRequests() {
    std::lock_guard lock(S().m);
    if (!S().vigilando) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &ignore, nullptr);
        return true;
    }
    if (S().senal != 0) return false;
    S().ignorando = true;
    return true;
}

}  // namespace orbisal::platform
