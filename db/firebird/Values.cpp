// Conversion and display rules of values.
#include "db/firebird/Values.h"

#include <charconv>
#include <cmath>

#include "db/DAErrors.h"
#include "platform/Convert.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"

namespace orbisal::db::firebird {
namespace {

using Kind = Value::Kind;

}  // namespace

// The switch lists each kind by name, so a value outside them falls through to "unknown" instead
// of reaching an unnamed case.
const char* KindName(Value::Kind k) noexcept {
    switch (k) {
        case Kind::Null:
            return "null";
        case Kind::Int:
            return "integer";
        case Kind::Float:
            return "float";
        case Kind::Text:
            return "text";
        case Kind::Bool:
            return "boolean";
        case Kind::Date:
            return "date";
        case Kind::DateTime:
            return "timestamp";
        case Kind::Decimal:
            return "decimal";
        case Kind::Time:
            return "time";
    }
    return "unknown";
}

double PowerOfTen(int n) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    // Scales 0 to 18 come from the table, where each power is exactly representable; any other n,
    // negatives included, goes to std::pow, so PowerOfTen(-2) is pow(10, -2).
    return n >= 0 && n <= 18 ? kPowers[n] : std::pow(10.0, n);
}

namespace {

// An unscaled decimal in its exact form: 1234500 with scale -5 is "12.345".
std::string ExactDecimal(std::int64_t v, int scale, char separator) {
    // The magnitude is taken in unsigned arithmetic so the most negative int64 negates without
    // overflow; the sign is added back only as text.
    std::string digits = std::to_string(v < 0 ? -static_cast<unsigned long long>(v)
                                              : static_cast<unsigned long long>(v));
    // A non-negative scale appends one zero per step and writes no separator: 123 with scale 2 is
    // "12300".
    if (scale >= 0) return (v < 0 ? "-" : "") + digits + std::string(scale, '0');
    const auto decimals = static_cast<std::size_t>(-scale);
    // Leading zeros keep at least one integer digit: 5 with scale -3 becomes "0005", split into
    // "0" and "005", giving "0.005".
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    std::string intPart = digits.substr(0, digits.size() - decimals);
    std::string frac = digits.substr(digits.size() - decimals);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    return (v < 0 ? "-" : "") + intPart + (frac.empty() ? "" : separator + frac);
}

const platform::TFormatSettings& Iso() {
    // Built once on first call and shared after that; EngineText passes it so floats and dates do
    // not follow the regional settings.
    static const platform::TFormatSettings iso = [] {
        platform::TFormatSettings s;
        s.ShortDateFormat = "yyyy-mm-dd";
        s.DateSeparator = '-';
        s.LongTimeFormat = "hh:nn:ss.zzz";
        return s;
    }();
    return iso;
}

[[noreturn]] void CannotRead(const Value& v, const char* as, const char* textMessage) {
    // Text is reported as EConvertError quoting the text; any other kind as EDatabaseError naming
    // it, so a date read as a number gives "Cannot read a date value as a number".
    if (v.kind == Kind::Text)
        throw platform::EConvertError("'" + v.s + "' is not a valid " + textMessage);
    throw EDatabaseError(std::string("Cannot read a ") + KindName(v.kind) + " value as " + as);
}

}  // namespace

// Digits, an optional fraction and an optional exponent, as decimal floats write themselves.
std::optional<std::pair<std::int64_t, int>> ExactDecimalOf(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::string digits;
    int scale = 0;
    bool point = false, any = false;
    std::size_t k = 0;
    // At most one point is taken, and each digit after it lowers the scale by one, so "-12.340"
    // gives digits "12340" with scale -3; the loop stops at the first other character, a second
    // point included.
    for (; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits += c, any = true;
            if (point) --scale;
        } else {
            break;
        }
    }
    // At least one digit is required, so "" and "." give nullopt.
    if (!any) return std::nullopt;
    // Whatever is left must be an exponent running to the end: 'E' or 'e', an optional '+', then
    // an integer. "1.5E+3" gives digits "15" with scale -1 + 3 = 2.
    if (k < text.size()) {
        if (text[k] != 'E' && text[k] != 'e') return std::nullopt;
        int exponent = 0;
        const auto [end, error] = std::from_chars(text.data() + k + 1 + (text[k + 1] == '+'),
                                                  text.data() + text.size(), exponent);
        if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        scale += exponent;
    }
    while (scale < 0 && digits.size() > 1 && digits.back() == '0') digits.pop_back(), ++scale;
    // "2E-7" gives digits "2" with scale -7 and passes; a scale below -18 left after the zeros are
    // trimmed gives nullopt.
    if (scale < -18) return std::nullopt;
    // A positive scale is folded into the digits, so the returned scale is never above zero: "15"
    // with scale 2 becomes "1500" with scale 0.
    for (; scale > 0; --scale) digits += '0';
    const std::size_t first = digits.find_first_not_of('0');
    // Leading zeros are not counted, so "0001" passes; more than 19 significant digits cannot fit
    // the 64-bit magnitude.
    if (first != std::string::npos && digits.size() - first > 19) return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // A negative value may reach 2^63 because its negation, done in unsigned arithmetic before the
    // cast, is the smallest int64.
    const std::uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    if (magnitude > limit) return std::nullopt;
    const auto value =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return std::pair{value, scale};
}

std::optional<double> NumberOf(const Value& v) {
    switch (v.kind) {
        case Kind::Int:
            return static_cast<double>(v.i);
        case Kind::Decimal:
            // The unscaled digits are divided by ten to the number of decimals: 12345 with scale
            // -2 gives 123.45.
            return static_cast<double>(v.i) / PowerOfTen(-v.scale);
        case Kind::Float:
            return v.f;
        case Kind::Bool:
            return v.b ? 1 : 0;
        case Kind::Text: {
            // Trimmed text is tried first with default-constructed settings, then through the
            // overload that takes none.
            const std::string s = platform::Trim(v.s);
            static const platform::TFormatSettings point;
            if (auto d = platform::TryStrToFloat(s, point)) return d;
            return platform::TryStrToFloat(s);
        }
        default:
            return std::nullopt;
    }
}

std::optional<std::int64_t> IntegerOf(const Value& v) {
    // Int and Bool return directly rather than through double, so every 64-bit integer stays
    // exact.
    if (v.kind == Kind::Int) return v.i;
    if (v.kind == Kind::Bool) return v.b ? 1 : 0;
    const std::optional<double> d = NumberOf(v);
    if (!d) return std::nullopt;
    // Half to even: 2.5 gives 2 and 3.5 gives 4.
    const double r = platform::RoundHalfEven(*d);
    // 9.2e18 lies below 2^63, so the cast stays in range; the negated test also rejects a NaN.
    if (!(std::fabs(r) < 9.2e18)) return std::nullopt;
    return static_cast<std::int64_t>(r);
}

std::optional<bool> BooleanOf(const Value& v) {
    if (v.kind == Kind::Bool) return v.b;
    // A number (as NumberOf reads it) is true when it is not zero; text may also say True or
    // False in any letter case.
    if (const std::optional<double> d = NumberOf(v)) return *d != 0;
    // Reached only when NumberOf failed, so numeric text such as "0" has already been decided.
    if (v.kind == Kind::Text) return platform::TryStrToBool(v.s);
    return std::nullopt;
}

std::optional<platform::TDateTime> DateTimeOf(const Value& v) {
    switch (v.kind) {
        case Kind::Date:
        case Kind::DateTime:
        case Kind::Time:
            return v.dt;
        case Kind::Text:
            // Text is read only through TryStrToDate, and the result is built with 0 as its second
            // member.
            if (auto d = platform::TryStrToDate(v.s)) return platform::TDateTime{*d, 0};
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::string DisplayText(const Value& v) {
    // The regional settings are read on each call, so later changes to them show in later results.
    const platform::TFormatSettings& regional = platform::FormatSettings();
    switch (v.kind) {
        case Kind::Text:
            return v.s;
        case Kind::Int:
            return std::to_string(v.i);
        case Kind::Decimal:
            // Decimals keep their exact digits rather than passing through double; only the
            // separator is regional.
            return ExactDecimal(v.i, v.scale, regional.DecimalSeparator);
        case Kind::Float:
            return platform::FloatToStr(v.f);
        case Kind::Bool:
            return v.b ? "True" : "False";
        case Kind::Date:
            return platform::FormatDateTime(regional.ShortDateFormat, v.dt);
        case Kind::Time:
            return platform::FormatDateTime(regional.LongTimeFormat, v.dt);
        case Kind::DateTime:
            return platform::DateTimeToStr(v.dt);
        default:
            return {};
    }
}

std::string EngineText(const Value& v) {
    switch (v.kind) {
        case Kind::Text:
            return v.s;
        case Kind::Int:
            return std::to_string(v.i);
        case Kind::Decimal:
            // Every kind is written with fixed formats, so the result never depends on the
            // regional settings; null gives "".
            return ExactDecimal(v.i, v.scale, '.');
        case Kind::Float:
            return platform::FloatToStr(v.f, Iso());
        case Kind::Bool:
            return v.b ? "TRUE" : "FALSE";
        case Kind::Date:
            return platform::FormatDateTime("yyyy-mm-dd", v.dt, Iso());
        case Kind::Time:
            return platform::FormatDateTime("hh:nn:ss.zzz", v.dt, Iso());
        case Kind::DateTime:
            return platform::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v.dt, Iso());
        default:
            return {};
    }
}

std::optional<std::string> ReadString(const Value& v) {
    if (v.IsNull()) return std::nullopt;
    // Each non-null kind has a display text, so this reader never throws.
    return DisplayText(v);
}

std::optional<std::int64_t> ReadLargeInt(const Value& v) {
    if (v.IsNull()) return std::nullopt;
    if (auto x = IntegerOf(v)) return x;
    // IntegerOf failed yet the value is numeric, so it lies beyond the 64-bit bound: text "1e20"
    // raises this error, while text "abc" falls through to EConvertError.
    if (NumberOf(v)) throw EDatabaseError("Value out of range for an integer");
    CannotRead(v, "a number", "integer value");
}

std::optional<double> ReadFloat(const Value& v) {
    if (v.IsNull()) return std::nullopt;
    if (auto x = NumberOf(v)) return x;
    // Any kind NumberOf rejects, such as a date, raises EDatabaseError; unparsable text raises
    // EConvertError.
    CannotRead(v, "a number", "floating point value");
}

std::optional<bool> ReadBoolean(const Value& v) {
    if (v.IsNull()) return std::nullopt;
    // Numeric text has already been read as a number, so "2" is true.
    if (auto x = BooleanOf(v)) return x;
    CannotRead(v, "a boolean", "boolean value");
}

std::optional<platform::TDateTime> ReadDateTime(const Value& v) {
    if (v.IsNull()) return std::nullopt;
    if (auto x = DateTimeOf(v)) return x;
    // A number read as a date raises EDatabaseError; text that is not a date raises EConvertError.
    CannotRead(v, "a date", "date");
}

}  // namespace orbisal::db::firebird
