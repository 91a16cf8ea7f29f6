/*
 * Checks the conversions on Value. Display text follows the regional settings and engine text does
 * not. The file also covers reading a Value as a number or boolean, the typed Read* readers, and
 * ExactDecimalOf. The small helpers build one Value each through its setters, so every table row
 * can be written as a single expression.
 */
#include "db/firebird/Values.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "db/DAErrors.h"
#include "platform/Convert.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"

namespace orbisal::db::firebird {
namespace {

Value Text(const char* s) {
    Value v;
    v.SetText(s);
    return v;
}
Value Decimal(std::int64_t unscaled, int scale) {
    Value v;
    v.SetDecimal(unscaled, scale);
    return v;
}
Value Boolean(bool b) {
    Value v;
    v.SetBool(b);
    return v;
}
Value Date(int y, int m, int d) {
    Value v;
    // Only the date part of the encoded date-time is stored; the time of day is dropped.
    v.SetDate(platform::EncodeDateTime(y, m, d, 0, 0, 0).Date);
    return v;
}

// One set of rules for fields and parameters: what a value shows, what the engine is sent,
// and how it reads as a number or a boolean, under regional settings with a comma.
TEST(Values, OneSetOfRulesUnderRegionalSettings) {
    // A comma decimal separator and a day-first short date make regional output differ visibly
    // from engine output.
    platform::TFormatSettings comma;
    comma.DecimalSeparator = ',';
    comma.ShortDateFormat = "dd/MM/yyyy";
    const platform::ScopedFormatSettings regional(comma);
    // Decimal(1234500, -5) is 12.34500. It displays as "12,345" with the trailing zeros dropped,
    // and is sent to the engine as "12.345". Text is sent to the engine as typed, even with a
    // comma. A boolean displays as "True", goes out as "TRUE" and reads as the number 1. An empty
    // Value gives empty text in both forms and neither a number nor a boolean.
    const struct {
        Value v;
        const char* display;
        const char* engine;
        std::optional<double> number;
        std::optional<bool> boolean;
    } cases[] = {
        {Decimal(1234500, -5), "12,345", "12.345", 12.345, true},
        {Decimal(-5, -2), "-0,05", "-0.05", -0.05, true},
        {Boolean(true), "True", "TRUE", 1, true},
        {Text("2.5"), "2.5", "2.5", 2.5, true},  // a point always reads
        {Text("2,5"), "2,5", "2,5", 2.5, true},  // and the regional separator
        {Text("false"), "false", "false", std::nullopt, false},
        {Text("abc"), "abc", "abc", std::nullopt, std::nullopt},
        {Date(2024, 3, 9), "09/03/2024", "2024-03-09", std::nullopt, std::nullopt},
        {Value{}, "", "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayText(c.v), c.display) << c.display;
        EXPECT_EQ(EngineText(c.v), c.engine) << c.display;
        EXPECT_EQ(NumberOf(c.v), c.number) << c.display;
        EXPECT_EQ(BooleanOf(c.v), c.boolean) << c.display;
    }
}

// What a reader gives, as text: "null" for nullopt, the value, or the exception's kind and
// message.
template <class T>
std::string Shown(const std::optional<T>& v) {
    // Strings are wrapped in quotes so that an empty string ("''") cannot be mistaken for null.
    if (!v) return "null";
    if constexpr (std::is_same_v<T, std::string>) {
        return "'" + *v + "'";
    } else if constexpr (std::is_same_v<T, platform::TDateTime>) {
        return platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", *v);
    } else {
        std::ostringstream text;
        // boolalpha makes booleans print as true/false, matching the expected outcomes in the
        // table.
        text << std::boolalpha << *v;
        return text.str();
    }
}

// Any reader name other than the first four falls through to ReadDateTime. Both exception kinds
// are turned into text, so each case compares one string.
std::string Outcome(const char* reader, const Value& v) {
    const std::string_view r = reader;
    try {
        if (r == "string") return Shown(ReadString(v));
        if (r == "largeint") return Shown(ReadLargeInt(v));
        if (r == "float") return Shown(ReadFloat(v));
        if (r == "boolean") return Shown(ReadBoolean(v));
        return Shown(ReadDateTime(v));
    } catch (const platform::EConvertError& e) {
        return "EConvertError: " + e.Message();
    } catch (const EDatabaseError& e) {
        return "EDatabaseError: " + e.Message();
    }
}

// Null is a value of its own: every reader gives nullopt for it, never the type's zero, while a
// zero that is there reads as itself. A value that does not convert raises.
TEST(Values, ReadersKeepNullApartAndRefuseWhatDoesNotConvert) {
    // 1e300 is far outside the 64-bit integer range, which triggers the out-of-range error. The
    // zero shows that a present 0 reads as 0 or false, not as null.
    Value zero, huge;
    zero.SetInt(0);
    huge.SetFloat(1e300);
    // Rounding to an integer is half to even. 12.5 becomes 12, while the text "13.5" becomes 14.
    const struct {
        const char* reader;
        Value v;
        const char* outcome;
    } cases[] = {
        {"string", Value{}, "null"},
        {"largeint", Value{}, "null"},
        {"float", Value{}, "null"},
        {"boolean", Value{}, "null"},
        {"datetime", Value{}, "null"},
        {"string", Text(""), "''"},
        {"largeint", zero, "0"},
        {"float", zero, "0"},
        {"boolean", zero, "false"},
        {"boolean", Boolean(false), "false"},
        {"string", Decimal(-5, -2), "'-0.05'"},
        {"largeint", Decimal(125, -1), "12"},  // 12.5, half to even
        {"largeint", Text("13.5"), "14"},
        {"datetime", Date(2024, 3, 9), "2024-03-09 00:00:00"},
        {"largeint", Text("doce"), "EConvertError: 'doce' is not a valid integer value"},
        {"float", Text("doce"), "EConvertError: 'doce' is not a valid floating point value"},
        {"boolean", Text("doce"), "EConvertError: 'doce' is not a valid boolean value"},
        {"datetime", Text("doce"), "EConvertError: 'doce' is not a valid date"},
        {"float", Date(2024, 1, 1), "EDatabaseError: Cannot read a date value as a number"},
        {"datetime", Boolean(true), "EDatabaseError: Cannot read a boolean value as a date"},
        {"largeint", huge, "EDatabaseError: Value out of range for an integer"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(c.reader, c.v), c.outcome) << c.reader << " of " << DisplayText(c.v);
}

// The result is an (unscaled, scale) pair with trailing zeros removed. For example, "123.4500"
// becomes (12345, -2). A positive exponent is folded into the unscaled part, so "1.5E+3" gives
// (1500, 0). Anything that does not fit a 64-bit unscaled value with these scales gives nullopt,
// including one past INT64_MAX, 1E+19 and 1E-19. Non-numeric forms such as Infinity, NaN, "1.2.3"
// and the empty string also give nullopt.
TEST(Values, ADecimalFloatsTextIsReadExactlyOrNotAtAll) {
    const struct {
        const char* text;
        std::optional<std::pair<std::int64_t, int>> exact;
    } cases[] = {
        {"123.4500", {{12345, -2}}},
        {"-0.001", {{-1, -3}}},
        {"1.5E+3", {{1500, 0}}},
        {"2E-7", {{2, -7}}},
        {"-1.000E-2", {{-1, -2}}},
        {"0", {{0, 0}}},
        {"9223372036854775807", {{9223372036854775807LL, 0}}},
        {"-9223372036854775808", {{std::numeric_limits<std::int64_t>::min(), 0}}},
        {"9223372036854775808", std::nullopt},
        {"1E+19", std::nullopt},
        {"1E-19", std::nullopt},
        {"Infinity", std::nullopt},
        {"-Infinity", std::nullopt},
        {"NaN", std::nullopt},
        {"1.2.3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ExactDecimalOf(c.text), c.exact) << c.text;
}

}  // namespace
}  // namespace orbisal::db::firebird
