// Text-to-number, text-to-date and number-to-text conversions with the forms and the exact
// English failure texts that every setting of the system relies on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

namespace orbisal::platform {

// Leading blanks, an optional sign, then decimal digits or a hexadecimal number introduced by
// "$", "x", "X", "0x" or "0X"; nothing after. Decimal values stay within 32 bits; hexadecimal
// ones up to FFFFFFFF are read as the 32-bit pattern. "'%s' is not a valid integer value".
std::optional<std::int32_t> TryStrToInt(std::string_view text) noexcept;
std::int32_t StrToInt(std::string_view text);

// Blanks around, an optional sign, digits with an optional decimal separator (the regional one)
// and an optional exponent.
std::optional<double> TryStrToFloat(std::string_view text,
                                    const TFormatSettings& settings = FormatSettings()) noexcept;
double StrToFloat(std::string_view text, const TFormatSettings& settings = FormatSettings());

// A number (non-zero is true), else True or False in any letter case.
// "'%s' is not a valid boolean value".
std::optional<bool> TryStrToBool(std::string_view text,
                                 const TFormatSettings& settings = FormatSettings()) noexcept;
bool StrToBool(std::string_view text, const TFormatSettings& settings = FormatSettings());

// Day, month and year in the order of the short date format, separated by the date separator;
// a missing year is the current one, a two-digit year falls within 50 years of it.
// "'%s' is not a valid date".
std::optional<TDate> TryStrToDate(std::string_view text,
                                  const TFormatSettings& settings = FormatSettings());
TDate StrToDate(std::string_view text, const TFormatSettings& settings = FormatSettings());

// Shortest decimal form with at most 15 significant digits; scientific notation only below
// 0.00001 in magnitude or with more than 15 integer digits.
std::string FloatToStr(double value, const TFormatSettings& settings = FormatSettings());

std::string FormatDateTime(std::string_view format, const TDateTime& value,
                           const TFormatSettings& settings = FormatSettings());
// Short date, a blank and long time; the time is left out at exactly 00:00:00.
std::string DateTimeToStr(const TDateTime& value,
                          const TFormatSettings& settings = FormatSettings());

// Nearest whole number, halves to the even neighbour.
double RoundHalfEven(double value) noexcept;
// The same, as a 32-bit integer (saturating outside its range).
std::int32_t RoundToInt32(double value) noexcept;

// "Floating point division by zero" when the divisor is zero.
double Divide(double dividend, double divisor);

}  // namespace orbisal::platform
