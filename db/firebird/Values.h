// How a value of one kind reads as another: the one set of conversion and display rules for
// statement parameters, stored-procedure parameters and dataset fields. The statement reads
// and writes typed values; every change of kind goes through these functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/firebird/Client.h"

namespace orbisal::db::firebird {

// The name a message gives a kind of value ("integer", "text"...).
const char* KindName(Value::Kind k) noexcept;

// 10 to the power n, exact for the scales of decimals (0 to 18).
double PowerOfTen(int n);

// The conversions themselves; nullopt when the value does not convert (or is null).
// Text reads as a number with a point or with the regional decimal separator, as a boolean by
// the regional rules ("True", "-1", "0"...), as a date in the regional short date format.
std::optional<double> NumberOf(const Value& v);
// Whole numbers exactly; other numbers rounded half to even; nullopt beyond 64 bits.
std::optional<std::int64_t> IntegerOf(const Value& v);
std::optional<bool> BooleanOf(const Value& v);
// The exact decimal a number's text stands for ("-12.340", "1.5E+3", "2E-7"), as unscaled digits
// and a scale of at most 18 decimals, trailing zeros of the fraction dropped; nullopt for what is
// not a finite number or does not fit 64 bits.
std::optional<std::pair<std::int64_t, int>> ExactDecimalOf(std::string_view text);
std::optional<platform::TDateTime> DateTimeOf(const Value& v);

// The text a field or a parameter shows: regional decimal separator, date and time formats,
// "True"/"False"; decimals in their exact form; null is "".
std::string DisplayText(const Value& v);
// The text the engine parses when a value goes into a text column or parameter: a point,
// ISO dates, "TRUE"/"FALSE", whatever the regional settings.
std::string EngineText(const Value& v);

// The readers of fields, parameters and columns. Null is a value of its own: it reads as nullopt,
// and each caller says what it means there (the Delphi-shaped accessors of DAIBCParams.h read it
// as 0, "", false or the zero date). A value that is there but does not convert raises
// EConvertError (text) or EDatabaseError (another kind, or an integer out of 64 bits).
std::optional<std::string> ReadString(const Value& v);
std::optional<std::int64_t> ReadLargeInt(const Value& v);
std::optional<double> ReadFloat(const Value& v);
std::optional<bool> ReadBoolean(const Value& v);
std::optional<platform::TDateTime> ReadDateTime(const Value& v);

}  // namespace orbisal::db::firebird
