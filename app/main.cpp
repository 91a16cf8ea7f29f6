// Entry point: regional settings and console from the process's locale, then the run, then the
// database client is stopped before the process exits.
#include <sys/prctl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/Orbisal.h"
#include "db/firebird/Client.h"
#include "platform/Boundaries.h"
#include "platform/Console.h"
#include "platform/FormatSettings.h"
#include "platform/StopSignals.h"

int main(int argc, char** argv) {
    using namespace orbisal;
    // The process holds the database password for a moment: no core dump, no reading of its
    // memory by another process of the same user.
    prctl(PR_SET_DUMPABLE, 0);
    // Before any thread exists (the database client starts its own): see StopSignals.h.
    platform::WatchStopRequests();
    // Checked before setlocale: a locale the machine lacks would leave the C one in its place.
    const app::Fallo locale = app::FalloLocale(
        platform::RevisarLocale([](const char* name) -> const char* { return std::getenv(name); }));
    platform::SetFormatSettings(platform::FormatSettingsFromLocale());
    platform::InitConsole();
    platform::InitBoundaries();
    const int code = app::Ejecutar(std::vector<std::string>(argv + 1, argv + argc), locale);
    db::firebird::Shutdown();
    return code;
}
