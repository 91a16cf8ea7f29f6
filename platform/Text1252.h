// Code page 1252 text: letter-case folding, case-insensitive comparison and UTF-8 conversion.
// Internal text is std::string holding cp1252 bytes; only files and terminals that expect
// UTF-8 see converted text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orbisal::platform {

char UpperCase1252(char c) noexcept;
char LowerCase1252(char c) noexcept;
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

// Equality and ordering without regard to letter case (ASCII and the cp1252 letters).
bool AnsiSameText(std::string_view a, std::string_view b) noexcept;
int AnsiCompareText(std::string_view a, std::string_view b) noexcept;

// Conversions. Bytes that cp1252 leaves undefined map to the C1 controls of the same value,
// so every byte sequence survives a round trip; characters outside cp1252 become "?".
std::string Cp1252ToUtf8(std::string_view cp1252);
std::string Utf8ToCp1252(std::string_view utf8);
bool IsValidUtf8(std::string_view text) noexcept;
// UTF-8 to cp1252 with no loss: nullopt when the text is malformed or holds a character that
// cp1252 cannot represent.
std::optional<std::string> TryUtf8ToCp1252(std::string_view utf8);
// Text of unknown encoding: every valid multi-byte UTF-8 sequence is decoded (cp1252 text with
// accents practically never forms one), every other byte is kept as cp1252.
std::string MixedToCp1252(std::string_view text);
// One character; "?" when cp1252 has no such character.
char UnicodeToCp1252(char32_t codePoint) noexcept;

// A UTF-8 source literal as the system's cp1252 text.
inline std::string Cp1252(std::string_view utf8) {
    return Utf8ToCp1252(utf8);
}

// Text from the database as it may be shown: every control character (C0, DEL, and the bytes
// cp1252 leaves undefined, which reach a terminal as C1 controls) becomes "?", so that a name
// can neither start a new log line nor send an escape sequence to a terminal.
std::string VisibleText(std::string_view cp1252);

// Remove leading and trailing blanks and control characters (Delphi Trim).
std::string Trim(std::string_view text);

// Replace every occurrence of `from` by `to`, left to right, without overlap.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace orbisal::platform
