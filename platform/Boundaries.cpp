// Conversions at the program's boundaries.
#include "platform/Boundaries.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/Text1252.h"

namespace orbisal::platform {
namespace {

// Case-insensitive match of the two spellings of UTF-8 that nl_langinfo reports.
bool IsUtf8Codeset(std::string_view codeset) {
    return AnsiSameText(codeset, "UTF-8") || AnsiSameText(codeset, "utf8");
}

// The C and POSIX locales name ASCII; their arguments are taken as UTF-8, the file-name
// convention of every current system.
bool IsAsciiCodeset(std::string_view codeset) {
    return codeset == "ANSI_X3.4-1968" || AnsiSameText(codeset, "ASCII") ||
           AnsiSameText(codeset, "US-ASCII");
}

// A function-local static, empty until InitBoundaries stores a codeset; ArgumentCodeset treats
// empty as not recorded.
std::string& RecordedCodeset() {
    static std::string codeset;
    return codeset;
}

std::string CurrentCodeset() {
    const char* codeset = nl_langinfo(CODESET);
    // A null answer becomes empty, which ArgumentToCp1252 then reads as UTF-8.
    return codeset ? codeset : "";
}

}  // namespace

std::optional<std::string> ToUtf8(std::string_view text, const char* codeset) {
    iconv_t cd = iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Four UTF-8 bytes of room per input byte, plus four, so the conversion runs in a single iconv
    // call.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    const std::size_t r = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    // An invalid or incomplete input sequence, or any input left unconverted, gives nullopt rather
    // than partial text.
    if (r == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    // Drops the unused tail; out.size() - outLeft is the count of bytes written.
    out.resize(out.size() - outLeft);
    return out;
}

void InitBoundaries() {
    // The codeset must be read before UseUtf8CharacterType may change LC_CTYPE, because the
    // arguments stay in the original character set.
    RecordedCodeset() = CurrentCodeset();
    UseUtf8CharacterType();
}

void UseUtf8CharacterType() {
    // Nothing changes when the character type is already UTF-8. Otherwise the first name setlocale
    // accepts wins, and if none is accepted, LC_CTYPE stays as it was.
    if (IsUtf8Codeset(CurrentCodeset())) return;
    // C.UTF-8 comes with every current C library; the others are the usual fallbacks.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name) != nullptr) return;
}

std::string ArgumentCodeset() {
    const std::string& recorded = RecordedCodeset();
    // Before InitBoundaries runs, the recorded value is empty and the live codeset is used.
    return recorded.empty() ? CurrentCodeset() : recorded;
}

std::string Utf8ValueToCp1252(std::string_view utf8, std::string_view what) {
    if (auto converted = TryUtf8ToCp1252(utf8)) return *std::move(converted);
    throw EEncodingError(std::string(what) +
                         Utf8ToCp1252(" tiene caracteres que la página de códigos 1252 no puede "
                                      "representar: ") +
                         Utf8ToCp1252(utf8));
}

std::string ArgumentToCp1252(std::string_view argument, std::string_view what,
                             const std::string& codeset) {
    // Empty, UTF-8 and ASCII codesets all take the argument as UTF-8 as it stands; any other
    // codeset goes through iconv first.
    if (codeset.empty() || IsUtf8Codeset(codeset) || IsAsciiCodeset(codeset))
        return Utf8ValueToCp1252(argument, what);
    if (auto utf8 = ToUtf8(argument, codeset.c_str())) return Utf8ValueToCp1252(*utf8, what);
    // Reached when iconv cannot open the codeset or the bytes do not convert. The argument is
    // shown as MixedToCp1252 renders it.
    throw EEncodingError(std::string(what) +
                         Utf8ToCp1252(" no es texto válido en el juego de caracteres ") + codeset +
                         ": " + MixedToCp1252(argument));
}

std::string FsPath(std::string_view cp1252) {
    return Cp1252ToUtf8(cp1252);
}

std::string PathFromSystem(std::string_view utf8, std::string_view what) {
    return Utf8ValueToCp1252(utf8, what);
}

std::string ClientParameter(std::string_view cp1252) {
    return Cp1252ToUtf8(cp1252);
}

std::string SystemText(std::string_view text) {
    return MixedToCp1252(text);
}

std::string SysErrorMessage(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return SystemText(text ? text : "");
}

}  // namespace orbisal::platform
