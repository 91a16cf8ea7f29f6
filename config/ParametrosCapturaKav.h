// The named parameter list: ordered NAME=VALUE texts read and written by name, letter case
// ignored, the first entry of a name winning; line breaks inside values are held as a
// five-byte marker so that a value never spans lines in the text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"

namespace orbisal::config {

// Record separator, "kav", unit separator: a line break inside a stored value.
inline constexpr std::string_view kMarcaSaltoLinea =
    "\x1E"
    "kav\x1F";

// A parameter file larger than this is refused rather than read (they hold a few lines).
constexpr std::size_t kMaxArchivoBytes = 1u << 20;

class TkavParametrosCaptura {
public:
    TkavParametrosCaptura() = default;
    virtual ~TkavParametrosCaptura() = default;

    std::int32_t GetNumParams() const noexcept;
    void SetParam(std::string_view nombre, std::string_view valor, std::string_view precedencia);
    void SetParamPrecedencia(std::string_view nombre, std::string_view precedencia);
    void SetCaseSensitive(bool caseSensitive) noexcept { caseSensitive_ = caseSensitive; }
    std::string GetParamNombre(std::int32_t index) const;
    std::string GetParam(std::string_view nombre) const;
    std::string GetParamValor(std::int32_t index) const;
    void LoadArchivo(const std::string& path);
    std::string GetTexto() const;
    void SetTexto(std::string_view texto);
    void ClearParams() noexcept { entries_.clear(); }

private:
    // Converts the entries of a file read as UTF-8; raises EEncodingError naming the key of
    // the first entry that cp1252 cannot hold.
    void DecodeUtf8Entries();
    // Position of the first entry with that name (entries without "=" have none), or -1.
    std::int32_t IndexOfName(std::string_view nombre) const noexcept;
    void StoreParam(std::string_view nombre, std::string_view valor);

    std::vector<std::string> entries_;
    bool caseSensitive_ = false;
};

// Splits the text at every occurrence of the separator; k separators give k + 1 pieces, the
// empty text gives none. Pieces are not trimmed.
void SplitTexto(std::string_view texto, std::string_view separador, platform::TStringList& lista);

// True when every character is a decimal digit (the empty text included).
bool IsNumerico(std::string_view texto) noexcept;

}  // namespace orbisal::config
