// Parameter list operations and its text format.
#include "config/ParametrosCapturaKav.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Boundaries.h"
#include "platform/Exception.h"
#include "platform/SafeFiles.h"
#include "platform/Text1252.h"

namespace orbisal::config {
namespace {

using platform::Exception;

// The name is the text before the first '='. An entry without '=' has no name, while "=x" has an
// empty name.
std::string_view NameOf(std::string_view entry, bool& hasSeparator) noexcept {
    const std::size_t eq = entry.find('=');
    hasSeparator = eq != std::string_view::npos;
    return hasSeparator ? entry.substr(0, eq) : std::string_view();
}

// "\r\n" is replaced first so a CRLF pair becomes one marker, not two: "a\r\nb\rc" becomes a,
// marker, b, marker, c.
std::string EncodeValue(std::string_view value) {
    std::string out = platform::ReplaceAll(value, "\r\n", kMarcaSaltoLinea);
    out = platform::ReplaceAll(out, "\r", kMarcaSaltoLinea);
    return platform::ReplaceAll(out, "\n", kMarcaSaltoLinea);
}

bool HasNonAscii(std::string_view text) noexcept {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

}  // namespace

std::int32_t TkavParametrosCaptura::GetNumParams() const noexcept {
    return static_cast<std::int32_t>(entries_.size());
}

// A linear search from the front, so when a name appears twice, lookups and updates only ever
// reach the first entry.
std::int32_t TkavParametrosCaptura::IndexOfName(std::string_view nombre) const noexcept {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        bool hasSeparator = false;
        const std::string_view name = NameOf(entries_[i], hasSeparator);
        if (!hasSeparator) continue;
        if (caseSensitive_ ? name == nombre : platform::AnsiSameText(name, nombre))
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// An unknown name is appended at the end. A known one has its value replaced in place, so the
// entry keeps its position.
void TkavParametrosCaptura::StoreParam(std::string_view nombre, std::string_view valor) {
    const std::int32_t index = IndexOfName(nombre);
    if (index < 0) {
        entries_.push_back(std::string(nombre) + "=" + std::string(valor));
        return;
    }
    std::string& entry = entries_[static_cast<std::size_t>(index)];
    entry.resize(entry.find('=') + 1);  // keep the stored spelling of the name
    entry += valor;
}

void TkavParametrosCaptura::SetParam(std::string_view nombre, std::string_view valor,
                                     std::string_view precedencia) {
    // Only CRLF pairs in the name are replaced, while the value is fully encoded. The precedence
    // is stored as a separate entry after the value.
    StoreParam(platform::ReplaceAll(nombre, "\r\n", kMarcaSaltoLinea), EncodeValue(valor));
    if (!precedencia.empty()) SetParamPrecedencia(nombre, precedencia);
}

void TkavParametrosCaptura::SetParamPrecedencia(std::string_view nombre,
                                                std::string_view precedencia) {
    static const std::string prefix = "Error en TkavParametrosCaptura.SetParamPrecedencia, ";
    // A precedence can only be attached to a name that already exists, and only its first letter
    // is checked, so "Primero" passes as 'P'.
    if (IndexOfName(nombre) < 0)
        throw Exception(prefix + platform::Cp1252("el parámetro ") + std::string(nombre) +
                        " no existe.");
    if (precedencia.empty() || (precedencia[0] != 'P' && precedencia[0] != 'U'))
        throw Exception(prefix + "la precedencia es incorrecta.");
    // Stored as an ordinary entry "@Pre:<name>", so it counts in GetNumParams and appears in
    // GetTexto like any other parameter.
    StoreParam("@Pre:" + std::string(nombre), precedencia);
}

// An entry without '=' yields an empty name rather than an error.
std::string TkavParametrosCaptura::GetParamNombre(std::int32_t index) const {
    if (index < 0 || index >= GetNumParams())
        throw Exception("Error en TkavParametrosCaptura. Indice fuera de rango.");
    bool hasSeparator = false;
    return std::string(NameOf(entries_[static_cast<std::size_t>(index)], hasSeparator));
}

std::string TkavParametrosCaptura::GetParam(std::string_view nombre) const {
    const std::int32_t index = IndexOfName(nombre);
    // A missing name and an empty value both come back as the empty text.
    if (index < 0) return {};
    const std::string& entry = entries_[static_cast<std::size_t>(index)];
    // Every marker becomes "\r\n", so a lone "\r" or "\n" passed to SetParam is read back as
    // "\r\n".
    return platform::ReplaceAll(std::string_view(entry).substr(entry.find('=') + 1),
                                kMarcaSaltoLinea, "\r\n");
}

std::string TkavParametrosCaptura::GetParamValor(std::int32_t index) const {
    // Goes through the name, so the index of a later entry that repeats a name gives the value of
    // the first entry with that name.
    return GetParam(GetParamNombre(index));
}

void TkavParametrosCaptura::LoadArchivo(const std::string& path) {
    // Cleared first, so a file that cannot be read leaves the list empty.
    entries_.clear();
    const platform::ReadResult r = platform::ReadRegularFile(path, kMaxArchivoBytes, true);
    if (!r.Bytes) {
        // A file that is too large, or a failure with no errno, was opened and so gets the "read"
        // wording. Size and non-regular-file failures are reported as EFBIG and EINVAL.
        const bool opened = r.Failure == platform::ReadFailure::TooLarge || r.Error == 0;
        const int error = r.Failure == platform::ReadFailure::TooLarge     ? EFBIG
                          : r.Failure == platform::ReadFailure::NotRegular ? EINVAL
                                                                           : r.Error;
        throw platform::EInOutError((opened ? "Cannot read file \"" : "Cannot open file \"") +
                                    path + "\". " + platform::SysErrorMessage(error));
    }
    const std::string& content = *r.Bytes;
    // The raw bytes are split into lines first, so the encoding is decided for the whole file and
    // converted entry by entry.
    SetTexto(content);
    // A file written by hand in a UTF-8 editor: cp1252 text with accents is practically never
    // valid UTF-8, so a valid UTF-8 file with any non-ASCII byte is taken as UTF-8.
    if (HasNonAscii(content) && platform::IsValidUtf8(content)) DecodeUtf8Entries();
}

void TkavParametrosCaptura::DecodeUtf8Entries() {
    // Entries are converted in place, so when one cannot be converted, the entries before it are
    // already cp1252 when the error is raised.
    for (auto& entry : entries_) {
        if (auto converted = platform::TryUtf8ToCp1252(entry)) {
            entry = *std::move(converted);
            continue;
        }
        bool hasSeparator = false;
        const std::string name(NameOf(entry, hasSeparator));
        // The message names the key (or "Una línea" for an entry without '=') and quotes only the
        // value part.
        const std::string what = hasSeparator ? "El valor de " + platform::Utf8ToCp1252(name)
                                              : platform::Cp1252("Una línea");
        throw platform::EEncodingError(
            what +
            platform::Cp1252(" tiene caracteres que la página de códigos 1252 no puede "
                             "representar: ") +
            platform::Utf8ToCp1252(entry.substr(hasSeparator ? name.size() + 1 : 0)));
    }
}

// Every entry, the last one included, is followed by CRLF. SetTexto of the result gives back the
// same entries, because no empty line follows the final break.
std::string TkavParametrosCaptura::GetTexto() const {
    std::string out;
    for (const auto& entry : entries_) {
        out += entry;
        out += "\r\n";
    }
    return out;
}

// CR, LF and CRLF each end a line, while "\n\r" counts as two breaks. Empty lines are kept:
// "a\r\n\r\nb" gives "a", "", "b".
void TkavParametrosCaptura::SetTexto(std::string_view texto) {
    entries_.clear();
    texto = texto.substr(0, texto.find('\0'));  // a NUL byte ends the text
    std::size_t pos = 0;
    while (pos < texto.size()) {
        const std::size_t end = texto.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            entries_.emplace_back(texto.substr(pos));
            break;
        }
        entries_.emplace_back(texto.substr(pos, end - pos));
        pos = end + 1;
        if (texto[end] == '\r' && pos < texto.size() && texto[pos] == '\n') ++pos;
    }
}

// For example, "a;;b;" with ";" gives "a", "", "b", "". An empty separator gives the whole text as
// one piece.
void SplitTexto(std::string_view texto, std::string_view separador, platform::TStringList& lista) {
    lista.Clear();
    if (texto.empty()) return;
    if (separador.empty()) {
        lista.Add(std::string(texto));
        return;
    }
    for (std::size_t pos = 0;;) {
        const std::size_t cut = texto.find(separador, pos);
        if (cut == std::string_view::npos) {
            lista.Add(std::string(texto.substr(pos)));
            return;
        }
        lista.Add(std::string(texto.substr(pos, cut - pos)));
        pos = cut + separador.size();
        if (pos >= texto.size()) {  // a separator at the very end leaves an empty last piece
            lista.Add(std::string());
            return;
        }
    }
}

// Signs, spaces and decimal points all fail the test.
bool IsNumerico(std::string_view texto) noexcept {
    for (char c : texto)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace orbisal::config
