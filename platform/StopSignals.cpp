#include "platform/StopSignals.h"

#include <signal.h>

#include <initializer_list>

namespace orbisal::platform {

void IgnoreStopRequests() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &ignore, nullptr);
}

}  // namespace orbisal::platform
