// --help and --version.
#include "platform/OpcionesGnu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/Boundaries.h"
#include "platform/Text1252.h"
#include "platform/Version.h"

namespace orbisal::platform {

bool ResponderAyudaVersion(const std::vector<std::string>& argumentos, const std::string& programa,
                           const std::string& ayuda) {
    // The first of the two on the line wins, as with GNU programs.
    const auto ayudaEn = std::find(argumentos.begin(), argumentos.end(), "--help");
    const auto versionEn = std::find(argumentos.begin(), argumentos.end(), "--version");
    if (ayudaEn == argumentos.end() && versionEn == argumentos.end()) return false;
    const std::string texto =
        ayudaEn < versionEn
            ? ayuda
            : programa + (programa == "orbisal" ? " " : " (orbisal) ") + kVersion + "\n";
    // In the locale's character set, terminal or not: UTF-8 but for a single-byte locale, whose
    // letters are (nearly) cp1252's own.
    std::string codeset = ArgumentCodeset();
    for (char& c : codeset) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool unByte = codeset.rfind("ISO-8859", 0) == 0 || codeset.rfind("CP125", 0) == 0;
    std::fputs((unByte ? texto : Cp1252ToUtf8(texto)).c_str(), stdout);
    std::fflush(stdout);
    return true;
}

}  // namespace orbisal::platform
