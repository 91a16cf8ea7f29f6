// Entry point: regional settings and console from the process's locale, then the run.
#include <string>
#include <vector>

#include "app/Orbisal.h"
#include "platform/Console.h"
#include "platform/FormatSettings.h"

int main(int argc, char** argv) {
    using namespace orbisal;
    platform::SetFormatSettings(platform::FormatSettingsFromLocale());
    platform::InitConsole();
    return app::Ejecutar(std::vector<std::string>(argv + 1, argv + argc));
}
