#include "db/firebird/Values.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "db/DAErrors.h"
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
    v.SetDate(platform::EncodeDateTime(y, m, d, 0, 0, 0).Date);
    return v;
}

// One set of rules for fields and parameters: what a value shows, what the engine is sent,
// and how it reads as a number or a boolean, under regional settings with a comma.
TEST(Values, OneSetOfRulesUnderRegionalSettings) {
    platform::TFormatSettings comma;
    comma.DecimalSeparator = ',';
    comma.ShortDateFormat = "dd/MM/yyyy";
    const platform::ScopedFormatSettings regional(comma);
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

TEST(Values, ReadersGiveNullsTheirZeroAndRefuseWhatDoesNotConvert) {
    EXPECT_EQ(ValueAsLargeInt(Value{}), 0);
    EXPECT_EQ(ValueAsString(Value{}), "");
    EXPECT_FALSE(ValueAsBoolean(Value{}));
    EXPECT_EQ(ValueAsLargeInt(Decimal(125, -1)), 12);  // 12.5, half to even
    EXPECT_EQ(ValueAsLargeInt(Text("13.5")), 14);
    EXPECT_THROW(ValueAsFloat(Text("doce")), platform::EConvertError);
    EXPECT_THROW(ValueAsFloat(Date(2024, 1, 1)), EDatabaseError);
    EXPECT_THROW(ValueAsDateTime(Boolean(true)), EDatabaseError);
    Value huge;
    huge.SetFloat(1e300);
    EXPECT_THROW(ValueAsLargeInt(huge), EDatabaseError);
}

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
