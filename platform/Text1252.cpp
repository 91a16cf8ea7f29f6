// Code page 1252 case folding and conversion tables.
#include "platform/Text1252.h"

#include <array>
#include <cstdint>

namespace orbisal::platform {
namespace {

// Unicode code points of cp1252 bytes 0x80..0x9F. The five bytes that the code page leaves
// undefined map to the C1 control of the same value, as the Windows conversion does.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Maps one cp1252 byte to its code point. Bytes 0x00..0x7F and 0xA0..0xFF equal their Latin-1 code
// points, so only 0x80..0x9F go through the table. For example, 0x80 gives kHighControls[0], which
// is U+20AC.
char32_t ToUnicode(unsigned char b) noexcept {
    if (b >= 0x80 && b <= 0x9F) return kHighControls[b - 0x80];
    return b;
}

int FromUnicode(char32_t cp) noexcept {
    // Inverse of ToUnicode. Code points below 0x80 or in 0xA0..0xFF are the byte itself. Anything
    // else is searched in the 32 entries, and the index plus 0x80 is the byte, so U+0178 at index
    // 31 gives 0x9F. Returns -1 for every other value, including U+0080 and the C1 controls that
    // the table does not hold.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}

// Writes one to three UTF-8 bytes. Callers here pass only ToUnicode results, which stay below
// U+10000, so no four-byte form is needed. Example: U+20AC gives 0xE2 0x82 0xAC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it is malformed
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) noexcept {
    // Requires i < text.size(); every caller loops while i is inside the text.
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        // min is the smallest value that needs this many bytes, so a smaller result is an overlong
        // form. For example, C0 80 decodes to 0, which is below 0x80, and is rejected.
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed, not as a shorter character.
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        // Each continuation byte must have the form 10xxxxxx; its six low bits are shifted into
        // cp.
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Lead bytes F5..F7 pass the four-byte mask but always give values above 0x10FFFF, so this
    // check rejects them. It also rejects UTF-16 surrogate values.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

char UpperCase1252(char c) noexcept {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
    // Lowercase letters lie 32 above their capitals in both ASCII and 0xE0..0xFE. 0xF7 is the
    // division sign, not a letter. ß (0xDF) lies outside the range and stays unchanged.
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
    switch (b) {
        case 0x9A:
            return static_cast<char>(0x8A);  // š Š
        case 0x9C:
            return static_cast<char>(0x8C);  // œ Œ
        case 0x9E:
            return static_cast<char>(0x8E);  // ž Ž
        case 0xFF:
            return static_cast<char>(0x9F);  // ÿ Ÿ
        default:
            return c;
    }
}

char LowerCase1252(char c) noexcept {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
    // Mirror of UpperCase1252: 0xC0..0xDE move up by 32, except the multiplication sign 0xD7. The
    // four switch cases undo the special pairs there.
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 32);
    switch (b) {
        case 0x8A:
            return static_cast<char>(0x9A);
        case 0x8C:
            return static_cast<char>(0x9C);
        case 0x8E:
            return static_cast<char>(0x9E);
        case 0x9F:
            return static_cast<char>(0xFF);
        default:
            return c;
    }
}

std::string AnsiUpperCase(std::string_view text) {
    std::string out(text);
    // Folding works byte by byte, so the length never changes.
    for (char& c : out) c = UpperCase1252(c);
    return out;
}

std::string AnsiLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerCase1252(c);
    return out;
}

bool AnsiSameText(std::string_view a, std::string_view b) noexcept {
    // Folding keeps lengths, so texts of different length can never match. Equal bytes skip the
    // folding calls.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && UpperCase1252(a[i]) != UpperCase1252(b[i])) return false;
    return true;
}

int AnsiCompareText(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Compares the folded bytes as unsigned values, so accented letters (0xC0 and up) sort
        // after all ASCII. A proper prefix sorts first: "ab" against "ABC" gives -1.
        const auto x = static_cast<unsigned char>(UpperCase1252(a[i]));
        const auto y = static_cast<unsigned char>(UpperCase1252(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    // ASCII takes one byte, 0xA0..0xFF take two, and table entries take up to three. The extra
    // quarter is only a first guess; the string grows as needed.
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (char c : cp1252) AppendUtf8(out, ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string VisibleText(std::string_view cp1252) {
    std::string out(cp1252);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        // These five are exactly the bytes that ToUnicode passes through as C1 controls. The other
        // bytes in 0x80..0x9F are printable and stay. Replacement is in place, so the length is
        // kept.
        const bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        if (b < 0x20 || b == 0x7F || undefined) c = '?';
    }
    return out;
}

namespace {

// UTF-8 to cp1252; a malformed byte or a character cp1252 lacks becomes "?", or, when `strict`,
// ends the conversion with nullopt.
std::optional<std::string> FromUtf8(std::string_view utf8, bool strict) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(utf8, i, cp);
        // A malformed sequence skips FromUnicode, and b becomes -1 as for a character that cp1252
        // lacks.
        const int b = len == 0 ? -1 : FromUnicode(cp);
        if (b < 0 && strict) return std::nullopt;
        out += b < 0 ? '?' : static_cast<char>(b);
        // Advancing one byte always makes progress and resynchronizes: "\xC3(" gives "?(".
        i += len == 0 ? 1 : len;  // a malformed byte stands for one unknown character
    }
    return out;
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
    // Without strict, FromUtf8 never returns nullopt, so the dereference always has a value.
    return *FromUtf8(utf8, false);
}

std::optional<std::string> TryUtf8ToCp1252(std::string_view utf8) {
    return FromUtf8(utf8, true);
}

std::string MixedToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(text, i, cp);
        // Length 1 (ASCII) and 0 (a malformed byte) are copied unchanged as cp1252. Only sequences
        // of two or more bytes are decoded. So "\xC3\xA9" becomes 0xE9, and a lone 0xE9 stays
        // 0xE9.
        if (len <= 1) {
            out += text[i++];
            continue;
        }
        out += UnicodeToCp1252(cp);
        i += len;
    }
    return out;
}

char UnicodeToCp1252(char32_t codePoint) noexcept {
    const int b = FromUnicode(codePoint);
    return b < 0 ? '?' : static_cast<char>(b);
}

// Empty text counts as valid.
bool IsValidUtf8(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(b, e - b));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position without moving pos, so the text is returned
    // as it is.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;) {
        out.append(text, pos, hit - pos);
        out.append(to);
        // The search resumes after the replaced match, so the output is never rescanned: "aaa"
        // with "aa" to "b" gives "ba".
        pos = hit + from.size();
    }
    out.append(text, pos);
    return out;
}

}  // namespace orbisal::platform
