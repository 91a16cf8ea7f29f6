// Console output with the cp1252-to-UTF-8 step for UTF-8 terminals.
#include "platform/Console.h"

#include <langinfo.h>
#include <unistd.h>

#include <cstring>

#include "platform/Text1252.h"

namespace orbisal::platform {
namespace {
// False until InitConsole runs, so output before that call is never converted.
bool utf8Locale = false;
}

void InitConsole() {
    const char* codeset = nl_langinfo(CODESET);
    // An exact, case-sensitive comparison with these two spellings.
    utf8Locale = codeset != nullptr &&
                 (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool IsUtf8Terminal(std::FILE* stream) {
    // Both tests are needed: under a UTF-8 locale, a file or a pipe still gets the cp1252 bytes.
    return utf8Locale && isatty(fileno(stream)) == 1;
}

std::string ForConsole(std::FILE* stream, std::string_view cp1252) {
    return IsUtf8Terminal(stream) ? Cp1252ToUtf8(cp1252) : std::string(cp1252);
}

void WriteLnStdout(std::string_view cp1252) {
    // The newline is appended after conversion, and the flush makes each line appear at once.
    const std::string text = ForConsole(stdout, cp1252) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace orbisal::platform
