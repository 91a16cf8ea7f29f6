// orbisal-cifrar: reads a database password from standard input and prints the value to write
// after PASSWORD= in a configuration file. The password never appears on a command line.
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include <openssl/crypto.h>

#include "config/EncryptKav.h"
#include "platform/OpcionesGnu.h"
#include "platform/Text1252.h"

namespace {

// Reads one password line from standard input, with echo off when the input is a terminal, and
// prints its encrypted form on standard output. Unless --raw is given, input that is valid UTF-8
// under a UTF-8 locale is first converted to code page 1252. Input with characters outside that
// page is refused with exit code 1. Both plaintext buffers are wiped with OPENSSL_cleanse once
// they are no longer needed.
constexpr const char* kUso =
    "uso: orbisal-cifrar [--raw]\n"
    "Lee la contraseña de la entrada estándar (una línea) y escribe el valor de PASSWORD.\n"
    "  --raw      usa los bytes tal como llegan (sin convertir de UTF-8 a la página de códigos\n"
    "             1252)\n"
    "  --help     muestra esta ayuda y termina\n"
    "  --version  muestra la versión y termina\n";

// Reads one line; with a terminal, without echo.
bool LeerLinea(std::string& line) {
    const bool terminal = isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        std::fputs("Contraseña: ", stderr);
        // The saved settings are put back after the read, so echo returns even when nothing is
        // read.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    // A last line without a newline still counts as read.
    const bool ok = static_cast<bool>(std::getline(std::cin, line)) || !line.empty();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    // Drops the carriage return of a CRLF line, so the same password encrypts the same whether or
    // not its line ends in CRLF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orbisal;
    // Without this call the C locale stays in force, and nl_langinfo below would not report the
    // user's codeset.
    std::setlocale(LC_ALL, "");
    if (platform::ResponderAyudaVersion({argv + 1, argv + argc}, "orbisal-cifrar",
                                        platform::Cp1252(kUso)))
        return 0;
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else {
            // Any argument other than --raw prints the usage and exits with code 2.
            std::fputs(kUso, std::strcmp(argv[i], "--help") == 0 ? stdout : stderr);
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    std::string password;
    if (!LeerLinea(password) || password.empty()) {
        std::fputs("orbisal-cifrar: no se recibió ninguna contraseña\n", stderr);
        return 1;
    }
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // Conversion needs all three conditions: no --raw, a UTF-8 locale and input that is valid
    // UTF-8; otherwise the bytes are encrypted as read.
    if (!raw && utf8 && platform::IsValidUtf8(password)) {
        std::optional<std::string> converted = platform::TryUtf8ToCp1252(password);
        if (!converted) {
            std::fputs(
                "orbisal-cifrar: la contraseña tiene caracteres fuera de la página de "
                "códigos 1252\n",
                stderr);
            return 1;
        }
        // The UTF-8 copy is wiped before the swap moves it into converted, which is destroyed at
        // the end of the block.
        OPENSSL_cleanse(password.data(), password.size());
        password.swap(*converted);
    }
    std::cout << config::EncryptTexto(password, config::kClave1, config::kClave2) << '\n';
    OPENSSL_cleanse(password.data(), password.size());
    return 0;
}
