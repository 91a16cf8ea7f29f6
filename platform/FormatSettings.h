// Regional settings: decimal separator, short date and long time formats. The program takes
// them from the process's POSIX locale at start-up; tests set them explicitly.
#pragma once

#include <string>

namespace orbisal::platform {

// Date and time formats use the tokens d dd M MM yy yyyy h hh n nn s ss zzz AMPM; "/" stands
// for the date separator and ":" for the time separator; anything else is written as is.
struct TFormatSettings {
    char DecimalSeparator = '.';
    char DateSeparator = '/';
    std::string ShortDateFormat = "dd/MM/yyyy";
    char TimeSeparator = ':';
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
};

// The settings every conversion of the process uses.
const TFormatSettings& FormatSettings() noexcept;
void SetFormatSettings(const TFormatSettings& settings);

// Reads the locale selected by the environment (setlocale(LC_ALL, "")) and maps its
// strftime formats to the settings above. Numeric formatting of the C library stays "C".
TFormatSettings FormatSettingsFromLocale();

// Maps one strftime date or time format (as nl_langinfo gives it) to the token form.
std::string StrftimeToFormat(const std::string& strftimeFormat);

// Restores the previous settings when it goes out of scope (tests).
class ScopedFormatSettings {
public:
    explicit ScopedFormatSettings(const TFormatSettings& settings);
    ~ScopedFormatSettings();
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    TFormatSettings saved_;
};

}  // namespace orbisal::platform
