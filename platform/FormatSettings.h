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

// What the environment says about the locale, before anything is read in it. Dates are read in
// the short date format of LC_TIME, so a run must know that a locale was chosen for it, and
// that the machine has it: setlocale(LC_ALL, "") fails as a whole when any category names a
// locale the machine lacks, and the C locale it leaves reads dates month-first.
enum class TEstadoLocale { Listo, SinNombre, Falta };
struct TLocaleEntorno {
    TEstadoLocale Estado = TEstadoLocale::Listo;
    std::string Variable;  // Falta: the variable that names the missing locale (LC_ALL, LANG...)
    std::string Nombre;    // Falta: the locale it names, as written there
};
// Reads LC_ALL, each LC_ category and LANG through `getenv` as setlocale(LC_ALL, "") does.
// SinNombre when nothing names LC_TIME's locale (not even "C"); Falta for the first category
// whose named locale the machine cannot load.
TLocaleEntorno RevisarLocale(const char* (*getenv)(const char*));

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
