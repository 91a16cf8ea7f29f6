/*
 * Checks the Delphi-style conversions: integer, float, boolean and date parsing, float and
 * date-time formatting, half-to-even rounding and checked division. Settings fills only the
 * decimal separator, short date format and date separator; the test that needs the time format
 * sets it itself.
 */
#include "platform/Convert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Exception.h"

namespace orbisal::platform {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TFormatSettings Settings(char decimal, const char* shortDate, char dateSep) {
    TFormatSettings s;
    s.DecimalSeparator = decimal;
    s.ShortDateFormat = shortDate;
    s.DateSeparator = dateSep;
    return s;
}

// $, 0x and x (in any case) mark hexadecimal. "$FFFFFFFF" is taken as a 32-bit pattern and gives
// -1. Leading spaces are skipped.
TEST(IntegerConversion, AcceptsTheDelphiForms) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"42", 42},
        {"  -7", -7},
        {"$1F", 31},
        {"0x10", 16},
        {"x10", 16},
        {"X1f", 31},
        {"0X10", 16},
        {"+3", 3},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"007", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

// Trailing spaces, a leading tab and inner spaces are rejected. A decimal value one past INT32_MAX
// is rejected, and so is a hex value wider than 32 bits. The message quotes the text exactly,
// including an empty one.
TEST(IntegerConversion, RejectsWithTheExactMessage) {
    for (const char* text : {"", "1x", "4 ", "9999999999", "2147483648", "-", "$", "0x", "1.0",
                             "\t1", "$100000000", "1 2"})
        EXPECT_THAT([&] { StrToInt(text); },
                    ThrowsMessage<EConvertError>(
                        StrEq(std::string("'") + text + "' is not a valid integer value")))
            << text;
}

// Unlike integers, floats allow spaces on both sides. Only the separator from the given settings
// is accepted, and an exponent that overflows ("1e999") fails.
TEST(FloatConversion, UsesTheRegionalDecimalSeparator) {
    const auto point = Settings('.', "dd/MM/yyyy", '/');
    const auto comma = Settings(',', "dd/MM/yyyy", '/');
    const struct {
        const char* text;
        // The reference points at the local settings above, which outlive the table.
        const TFormatSettings& fs;
        bool ok;
        double value;
    } cases[] = {
        {"1.0", point, true, 1.0},  {" 2.5 ", point, true, 2.5}, {"-1e3", point, true, -1000},
        {".5", point, true, 0.5},   {"1.", point, true, 1.0},    {"1,5", comma, true, 1.5},
        {"1.0", comma, false, 0},   {"1,0", point, false, 0},    {"", point, false, 0},
        {".", point, false, 0},     {"1e", point, false, 0},     {"abc", point, false, 0},
        {"1e999", point, false, 0}, {"1 0", point, false, 0},
    };
    for (const auto& c : cases) {
        const auto v = TryStrToFloat(c.text, c.fs);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        // The value is compared only when the parse was expected to succeed and did.
        if (c.ok && v) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
}

// Any non-zero number, fractions included, is true. The words true and false match in any case,
// but other words and abbreviations are rejected.
TEST(BooleanConversion, ReadsNumbersAndWords) {
    const struct {
        const char* text;
        bool value;
    } cases[] = {
        {"1", true},    {"-1", true},   {"0.5", true},    {"0", false},
        {"true", true}, {"TRUE", true}, {"False", false}, {"fAlSe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToBool(c.text), c.value) << c.text;
    for (const char* text : {"", "si", "yes", "T"})
        EXPECT_THAT([&] { StrToBool(text); },
                    ThrowsMessage<EConvertError>(
                        StrEq(std::string("'") + text + "' is not a valid boolean value")))
            << text;
}

TEST(DateConversion, FollowsTheShortDateFormat) {
    // The clock is fixed so that a date without a year takes 2026. The two-digit years show the
    // century choice: 24 becomes 2024 and 80 becomes 1980.
    const ScopedClock clock(EncodeDateTime(2026, 12, 12, 10, 0, 0));
    const auto dmy = Settings('.', "dd/MM/yyyy", '/');
    const auto mdy = Settings('.', "MM/dd/yy", '/');
    const auto ymd = Settings('.', "yyyy-MM-dd", '-');
    const auto dots = Settings(',', "dd.MM.yyyy", '.');
    const struct {
        const char* text;
        const TFormatSettings& fs;
        int y, m, d;
    } cases[] = {
        {"31/01/2024", dmy, 2024, 1, 31}, {"1/2/2024", dmy, 2024, 2, 1},
        {" 05/03/24 ", dmy, 2024, 3, 5},  {"05/03/80", dmy, 1980, 3, 5},
        {"01/31/2024", mdy, 2024, 1, 31}, {"12/25", mdy, 2026, 12, 25},
        {"2024-01-31", ymd, 2024, 1, 31}, {"29.02.2024", dots, 2024, 2, 29},
        {"25/12", dmy, 2026, 12, 25},
    };
    for (const auto& c : cases) {
        const TDate d = StrToDate(c.text, c.fs);
        EXPECT_EQ(YearOf(d), c.y) << c.text;
        EXPECT_EQ(MonthOf(d), c.m) << c.text;
        EXPECT_EQ(DayOf(d), c.d) << c.text;
    }
    // Under day/month/year, an ISO date fails because of its separator. An impossible day, extra
    // or non-numeric fields, a five-digit year and a lone number are also rejected.
    for (const char* text :
         {"", "31/02/2024", "2024-01-31", "1/2/3/4", "aa/bb/cccc", "31/01/20245", "13"})
        EXPECT_THAT(
            [&] { StrToDate(text, dmy); },
            ThrowsMessage<EConvertError>(StrEq(std::string("'") + text + "' is not a valid date")))
            << text;
}

// Values are rounded to 15 significant digits, which is why 0.1 + 0.2 prints as "0.3". Exponent
// form starts at 1E15 and below 0.00001, so 0.00001 stays fixed while 0.0000099 becomes "9.9E-6".
TEST(FloatToText, WritesTheShortestFormWithFifteenDigits) {
    const auto point = Settings('.', "dd/MM/yyyy", '/');
    const auto comma = Settings(',', "dd/MM/yyyy", '/');
    const struct {
        double value;
        const TFormatSettings& fs;
        const char* text;
    } cases[] = {
        {2.5, point, "2.5"},
        {30, point, "30"},
        {0, point, "0"},
        {-1.25, point, "-1.25"},
        {0.1 + 0.2, point, "0.3"},
        {1.0 / 3, point, "0.333333333333333"},
        {0.00001, point, "0.00001"},
        {0.0000099, point, "9.9E-6"},
        {123456789012345.0, point, "123456789012345"},
        {1e15, point, "1E15"},
        {1234567890123456.0, point, "1.23456789012346E15"},
        {2.5, comma, "2,5"},
        {12.5, comma, "12,5"},
        {1e-7, comma, "1E-7"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value, c.fs), c.text) << c.text;
}

TEST(Rounding, SendsHalvesToTheEvenNeighbour) {
    const struct {
        double value, rounded;
    } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {7.5, 8}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {12.0, 12},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
    // RoundToInt32 saturates at INT32_MAX instead of wrapping, and it also rounds half to even:
    // 62.5 gives 62.
    EXPECT_EQ(RoundToInt32(1e12), INT32_MAX);
    EXPECT_EQ(RoundToInt32(62.5), 62);
}

TEST(DateTimeText, LeavesOutAMidnightTime) {
    auto fs = Settings('.', "dd/MM/yyyy", '/');
    fs.LongTimeFormat = "hh:nn:ss";
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 1, 31, 9, 5, 7), fs), "31/01/2024 09:05:07");
    // A time of exactly midnight is left out, leaving only the date.
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 1, 31, 0, 0, 0), fs), "31/01/2024");
    fs.LongTimeFormat = "h:nn:ss AMPM";
    fs.ShortDateFormat = "MM/dd/yy";
    // AMPM switches to the 12-hour clock, so 13:05 is written as "1:05:00 PM". A single h gives no
    // leading zero.
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 1, 31, 13, 5, 0), fs), "01/31/24 1:05:00 PM");
    // In the format string, mm means month and nn means minutes.
    EXPECT_EQ(FormatDateTime("yyyymmdd_hhnn", EncodeDateTime(2024, 1, 31, 9, 5, 0), fs),
              "20240131_0905");
}

TEST(Division, ByZeroRaisesTheFloatingPointMessage) {
    EXPECT_DOUBLE_EQ(Divide(6, 4), 1.5);
    // Division by zero raises EZeroDivide instead of returning an infinity.
    EXPECT_THAT([] { Divide(1, 0); },
                ThrowsMessage<EZeroDivide>(StrEq("Floating point division by zero")));
}

}  // namespace
}  // namespace orbisal::platform
