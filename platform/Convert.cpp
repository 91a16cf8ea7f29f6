// Delphi-style conversions.
#include "platform/Convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/Clock.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"

namespace orbisal::platform {
namespace {

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every Str* wrapper raises EConvertError through here, with the message "'text' is not a valid
// <what>".
[[noreturn]] void Fail(std::string_view text, const char* what) {
    throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool hex = false;
    // Hex is marked by '$', a bare 'x' or 'X', or '0x'/'0X' after the sign. For example, "-$10"
    // gives -16.
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true, ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true, i += 2;
    }
    // The empty text, or a sign or hex prefix with no digits after it, gives nullopt.
    if (i >= s.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const int digit = hex ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        // Checked after every digit, so the 64-bit accumulator never overflows and at most 32 bits
        // reach the sign step.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    // Hex keeps all 32 bits as a pattern, and a minus negates it modulo 2^32. For example,
    // "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
    if (hex) {
        const auto pattern = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(pattern))
                        : pattern;
    }
    // The decimal range is asymmetric: "-2147483648" is accepted, but "2147483648" is not.
    if (value > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                              : static_cast<std::int64_t>(value));
}

std::int32_t StrToInt(std::string_view text) {
    if (auto v = TryStrToInt(text)) return *v;
    Fail(text, "integer value");
}

std::optional<double> TryStrToFloat(std::string_view s, const TFormatSettings& fs) noexcept {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    std::string plain;  // the number in the form from_chars reads
    std::size_t i = b;
    // A '+' is dropped because from_chars refuses it; a '-' is copied.
    if (i < e && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') plain += '-';
        ++i;
    }
    std::size_t digits = 0;
    for (; i < e && IsDigit(s[i]); ++i, ++digits) plain += s[i];
    // Only the settings' decimal separator is accepted, and it is rewritten as '.' for from_chars.
    // With ',' as the separator, "1,5" reads as 1.5 and "1.5" is refused.
    if (i < e && s[i] == fs.DecimalSeparator) {
        plain += '.';
        for (++i; i < e && IsDigit(s[i]); ++i, ++digits) plain += s[i];
    }
    // Digits on either side of the separator count, so ".5" and "5." are numbers, but "." alone is
    // not.
    if (digits == 0) return std::nullopt;
    if (i < e && (s[i] == 'e' || s[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < e && (s[i] == '+' || s[i] == '-')) plain += s[i++];
        std::size_t expDigits = 0;
        for (; i < e && IsDigit(s[i]); ++i, ++expDigits) plain += s[i];
        // An exponent mark with no digits, as in "1e" or "1e+", is refused.
        if (expDigits == 0) return std::nullopt;
    }
    // Anything left over, such as a thousands separator or letters, makes the whole text invalid.
    if (i != e) return std::nullopt;
    double value = 0;
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // from_chars reports an out-of-range value such as "1e999" as an error, which gives nullopt.
    if (r.ec != std::errc() || r.ptr != plain.data() + plain.size()) return std::nullopt;
    return value;
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
    if (auto v = TryStrToFloat(text, fs)) return *v;
    Fail(text, "floating point value");
}

std::optional<bool> TryStrToBool(std::string_view text, const TFormatSettings& fs) noexcept {
    // A number is tried first, and any nonzero value is true: "0.0" is false and "2" is true. Only
    // after that come True and False, in any case.
    if (auto v = TryStrToFloat(text, fs)) return *v != 0;
    if (AnsiSameText(text, "True")) return true;
    if (AnsiSameText(text, "False")) return false;
    return std::nullopt;
}

bool StrToBool(std::string_view text, const TFormatSettings& fs) {
    if (auto v = TryStrToBool(text, fs)) return *v;
    Fail(text, "boolean value");
}

std::optional<TDate> TryStrToDate(std::string_view s, const TFormatSettings& fs) {
    // Field order from the first of d, M and y in the short date format.
    char order[3] = {'d', 'm', 'y'};
    {
        int n = 0;
        for (char c : fs.ShortDateFormat) {
            // Folds ASCII letters to lower case, so 'M' and 'm' name the same field.
            const char k = static_cast<char>(c | 0x20);
            // Each letter counts once, at its first appearance: "dd/MM/yyyy" gives d, m, y and
            // "yyyy-mm-dd" gives y, m, d.
            if ((k == 'd' || k == 'm' || k == 'y') && (n == 0 || order[n - 1] != k)) {
                bool seen = false;
                for (int j = 0; j < n; ++j) seen = seen || order[j] == k;
                if (!seen && n < 3) order[n++] = k;
            }
        }
        // A format that names fewer than all three fields falls back to day, month, year.
        if (n != 3) order[0] = 'd', order[1] = 'm', order[2] = 'y';
    }
    int values[3] = {0, 0, 0};
    int lengths[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && s[i] == ' ') ++i;
    };
    skipBlanks();
    while (count < 3) {
        int len = 0, v = 0;
        // A field takes at most four digits; a fifth digit right after it makes the text invalid
        // rather than starting a new field.
        for (; i < s.size() && IsDigit(s[i]) && len < 4; ++i, ++len) v = v * 10 + (s[i] - '0');
        if (len == 0 || (i < s.size() && IsDigit(s[i]))) return std::nullopt;
        values[count] = v, lengths[count] = len, ++count;
        skipBlanks();
        // Blanks around the separator are allowed. A separator after the third field is left
        // unread and fails the end check.
        if (i < s.size() && s[i] == fs.DateSeparator && count < 3) {
            ++i;
            skipBlanks();
            continue;
        }
        break;
    }
    if (i != s.size() || count < 2) return std::nullopt;
    int day = 0, month = 0, year = 0, yearLength = 4;
    if (count == 2) {  // no year: the current one, day and month in their usual order
        year = YearOf(Now().Date);
        // With two fields the year's slot is ignored, and a format starting with y is ordered by
        // its next letter. So "yyyy/mm/dd" reads "3/4" as month 3, day 4.
        const bool dayFirst = order[0] == 'd' || (order[0] == 'y' && order[1] == 'd');
        day = dayFirst ? values[0] : values[1];
        month = dayFirst ? values[1] : values[0];
    } else {
        for (int k = 0; k < 3; ++k) {
            if (order[k] == 'd') day = values[k];
            if (order[k] == 'm') month = values[k];
            if (order[k] == 'y') year = values[k], yearLength = lengths[k];
        }
    }
    // Years of one or two digits go into the hundred years that start 50 before the current year.
    // With a window start of 1980, 79 becomes 2079 and 80 becomes 1980; "0079" stays 79.
    if (year <= 99 && yearLength <= 2) {
        const int windowStart = YearOf(Now().Date) - 50;
        year += windowStart / 100 * 100;
        if (year < windowStart) year += 100;
    }
    return TryEncodeDate(year, month, day);
}

TDate StrToDate(std::string_view text, const TFormatSettings& fs) {
    if (auto v = TryStrToDate(text, fs)) return *v;
    Fail(text, "date");
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // Zero, negative zero included, prints as "0" with no sign.
    if (value == 0) return "0";
    char buf[32];
    // d.dddddddddddddde±x: 15 significant digits, correctly rounded.
    const auto r =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (IsDigit(c)) digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exponent = 0;
    // The '+' that to_chars writes before a positive exponent is skipped because from_chars
    // refuses it; a '-' is read by from_chars.
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    std::string out = value < 0 ? "-" : "";
    // Exponents from -5 to 14 print in plain notation, the rest as d.ddE±x. For example, 1e15
    // gives "1E15" and 1.5e-6 gives "1.5E-6".
    if (exponent >= 15 || exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) out += fs.DecimalSeparator + digits.substr(1);
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent >= 0) {
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        // Fewer digits than integer places are padded with zeros: 1.2e3 has digits "12" and four
        // integer places, so it prints "1200".
        if (digits.size() <= intDigits) {
            out += digits + std::string(intDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, intDigits) + fs.DecimalSeparator + digits.substr(intDigits);
        }
    } else {
        out += '0';
        out += fs.DecimalSeparator;
        // An exponent of -n needs n-1 zeros after the separator: 0.00125 has exponent -3, digits
        // "125", and prints "0.00125".
        out += std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return out;
}

std::string FormatDateTime(std::string_view f, const TDateTime& v, const TFormatSettings& fs) {
    const int ms = v.MSecOfDay % 1000;
    const int sec = v.MSecOfDay / 1000 % 60;
    const int min = v.MSecOfDay / 60000 % 60;
    const int hour = v.MSecOfDay / 3600000;
    // AMPM anywhere in the format switches every h field to the 12-hour clock, where hours 0 and
    // 12 both show as 12.
    const bool twelveHour = f.find("AMPM") != std::string_view::npos;
    auto pad = [](int n, std::size_t width) {
        std::string t = std::to_string(n);
        return t.size() < width ? std::string(width - t.size(), '0') + t : t;
    };
    std::string out;
    for (std::size_t i = 0; i < f.size();) {
        const char c = f[i];
        const char k = static_cast<char>(c | 0x20);
        std::size_t run = 1;
        while (i + run < f.size() && (f[i + run] | 0x20) == k) ++run;
        // AMPM is matched exactly, in upper case, before any field, and prints the settings' AM or
        // PM text.
        if (f.substr(i, 4) == "AMPM") {
            out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
            i += 4;
            continue;
        }
        switch (k) {
            case 'd':
                out += pad(DayOf(v.Date), run >= 2 ? 2 : 1);
                break;
            case 'm':
                out += pad(MonthOf(v.Date), run >= 2 ? 2 : 1);
                break;
            case 'y':
                // Fewer than three y's give the year modulo 100, always two digits.
                out += run >= 3 ? pad(YearOf(v.Date), 4) : pad(YearOf(v.Date) % 100, 2);
                break;
            case 'h': {
                int h = hour;
                if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
                out += pad(h, run >= 2 ? 2 : 1);
                break;
            }
            case 'n':
                out += pad(min, run >= 2 ? 2 : 1);
                break;
            case 's':
                out += pad(sec, run >= 2 ? 2 : 1);
                break;
            case 'z':
                // "z" and "zz" print the milliseconds unpadded; "zzz" or longer pads them to three
                // digits.
                out += pad(ms, run >= 3 ? 3 : 1);
                break;
            // '/' and ':' stand for the settings' date and time separators, once per character in
            // the run.
            case '/':
                out += std::string(run, fs.DateSeparator);
                break;
            case ':':
                out += std::string(run, fs.TimeSeparator);
                break;
            default:
                out.append(f.substr(i, run));
                break;
        }
        i += run;
    }
    return out;
}

std::string DateTimeToStr(const TDateTime& v, const TFormatSettings& fs) {
    std::string out = FormatDateTime(fs.ShortDateFormat, v, fs);
    // The time is appended only when the value is not exactly midnight.
    if (v.MSecOfDay != 0) out += ' ' + FormatDateTime(fs.LongTimeFormat, v, fs);
    return out;
}

double RoundHalfEven(double value) noexcept {
    // nearbyint follows the current rounding mode, which by default is to nearest, ties to even:
    // 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value);
}

std::int32_t RoundToInt32(double value) noexcept {
    const double r = RoundHalfEven(value);
    // NaN gives 0, and values outside the int32 range saturate at its limits instead of going
    // through an overflowing cast.
    if (std::isnan(r)) return 0;
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

double Divide(double dividend, double divisor) {
    // Only an exact zero divisor raises; a tiny divisor can still give an infinite result.
    if (divisor == 0) throw EZeroDivide("Floating point division by zero");
    return dividend / divisor;
}

}  // namespace orbisal::platform
