// Regional settings from the POSIX locale.
#include "platform/FormatSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <clocale>
#include <initializer_list>

#include "platform/Text1252.h"

namespace orbisal::platform {
namespace {

// One process-wide settings object, default-constructed on first use and shared by FormatSettings,
// SetFormatSettings and ScopedFormatSettings. It holds locale values only after a caller stores
// the result of FormatSettingsFromLocale.
TFormatSettings& Current() {
    static TFormatSettings settings;
    return settings;
}

// The first character between two fields of a date format: its separator.
char SeparatorOf(const std::string& format, char fallback) {
    // Any character other than a blank or an ASCII letter counts, so "dd.MM.yyyy" gives '.'. A
    // format made only of letters and blanks gives the fallback.
    for (char c : format)
        if (c != ' ' && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z')) return c;
    return fallback;
}

std::string SingleByte(const char* utf8, const std::string& fallback) {
    // A null or empty locale answer falls back; anything else is converted from UTF-8 to cp1252.
    if (utf8 == nullptr || *utf8 == '\0') return fallback;
    return Utf8ToCp1252(utf8);
}

}  // namespace

const TFormatSettings& FormatSettings() noexcept {
    return Current();
}

void SetFormatSettings(const TFormatSettings& settings) {
    Current() = settings;
}

std::string StrftimeToFormat(const std::string& f) {
    std::string out;
    // Characters outside conversions are copied as they are, and a lone '%' at the end is kept.
    // For example "%d.%m.%Y" becomes "dd.MM.yyyy"; "%b" becomes the numeric "MM", and unlisted
    // conversions such as "%A" are dropped.
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%' || i + 1 >= f.size()) {
            out += f[i];
            continue;
        }
        char c = f[++i];
        // "%Ey" is read as "%y". A modifier at the very end stays as 'E' or 'O' and is dropped by
        // the default case.
        if ((c == 'E' || c == 'O') && i + 1 < f.size()) c = f[++i];  // alternative forms
        switch (c) {
            case 'd':
                out += "dd";
                break;
            case 'e':
                out += "d";
                break;
            case 'm':
            case 'b':
            case 'h':
                out += "MM";
                break;
            case 'y':
                out += "yy";
                break;
            case 'Y':
            case 'G':
                out += "yyyy";
                break;
            case 'D':
                out += "MM/dd/yy";
                break;
            case 'F':
                out += "yyyy-MM-dd";
                break;
            case 'H':
            case 'I':
                out += "hh";
                break;
            case 'k':
            case 'l':
                out += "h";
                break;
            case 'M':
                out += "nn";
                break;
            case 'S':
                out += "ss";
                break;
            case 'p':
            case 'P':
                out += "AMPM";
                break;
            case 'T':
                out += "hh:nn:ss";
                break;
            case 'R':
                out += "hh:nn";
                break;
            case 'r':
                out += "hh:nn:ss AMPM";
                break;
            case '%':
                out += '%';
                break;
            default:
                break;  // weekday names and the like have no place in these formats
        }
    }
    return out;
}

TFormatSettings FormatSettingsFromLocale() {
    // setlocale(LC_ALL, "") changes the whole process's locale from the environment before
    // nl_langinfo is queried.
    std::setlocale(LC_ALL, "");
    TFormatSettings s;
    const std::string radix = SingleByte(nl_langinfo(RADIXCHAR), ".");
    // A separator that is not one byte after conversion falls back to '.'.
    s.DecimalSeparator = radix.size() == 1 ? radix[0] : '.';
    const std::string date = StrftimeToFormat(nl_langinfo(D_FMT));
    // The locale's date format is adopted only when it names day, month and year; otherwise the
    // default format and separator are kept.
    if (date.find('d') != std::string::npos && date.find('M') != std::string::npos &&
        date.find('y') != std::string::npos) {
        s.DateSeparator = SeparatorOf(date, '/');
        // "/" in a format means the date separator: keep the locale's own character literal.
        s.ShortDateFormat = date;
    }
    const std::string time = StrftimeToFormat(nl_langinfo(T_FMT));
    // A time format without hours keeps the default time format and separator.
    if (time.find('h') != std::string::npos) {
        s.LongTimeFormat = time;
        s.TimeSeparator = SeparatorOf(time, ':');
    }
    s.TimeAMString = SingleByte(nl_langinfo(AM_STR), "AM");
    s.TimePMString = SingleByte(nl_langinfo(PM_STR), "PM");
    // Our own conversions never depend on the C library's numeric locale; keep it neutral.
    std::setlocale(LC_NUMERIC, "C");
    return s;
}

// Reports whether every locale category named by the environment can be loaded. getenv is a
// parameter so the environment can be supplied by the caller. Only the first failing category is
// recorded, with its variable and locale name. A successful result becomes SinNombre when nothing
// names LC_TIME.
TLocaleEntorno RevisarLocale(const char* (*getenv)(const char*)) {
    const auto named = [&](const char* variable) -> const char* {
        const char* value = getenv(variable);
        return value != nullptr && *value != '\0' ? value : nullptr;
    };
    // Every category setlocale(LC_ALL, "") sets: one it cannot load fails them all.
    const struct {
        const char* variable;
        int mask;
    } categorias[] = {
        {"LC_CTYPE", LC_CTYPE_MASK},
        {"LC_NUMERIC", LC_NUMERIC_MASK},
        {"LC_TIME", LC_TIME_MASK},
        {"LC_COLLATE", LC_COLLATE_MASK},
        {"LC_MONETARY", LC_MONETARY_MASK},
        {"LC_MESSAGES", LC_MESSAGES_MASK},
        {"LC_PAPER", LC_PAPER_MASK},
        {"LC_NAME", LC_NAME_MASK},
        {"LC_ADDRESS", LC_ADDRESS_MASK},
        {"LC_TELEPHONE", LC_TELEPHONE_MASK},
        {"LC_MEASUREMENT", LC_MEASUREMENT_MASK},
        {"LC_IDENTIFICATION", LC_IDENTIFICATION_MASK},
    };
    TLocaleEntorno r;
    bool tiempoNombrado = false;
    for (const auto& c : categorias) {
        // Each category follows the usual precedence: LC_ALL, then its own variable, then LANG.
        // For example, with LC_ALL unset, LC_TIME set but empty and LANG set, LC_TIME is judged by
        // LANG.
        const char* variable = named("LC_ALL") ? "LC_ALL" : named(c.variable) ? c.variable : "LANG";
        const char* nombre = named(variable);
        // No variable names a locale here, so the category stays at the C locale and is not
        // checked.
        if (nombre == nullptr) continue;  // the C locale, which no one chose
        if (c.mask == LC_TIME_MASK) tiempoNombrado = true;
        // The locale is built only to see whether it loads, and is freed at once.
        const locale_t loaded = newlocale(c.mask, nombre, static_cast<locale_t>(0));
        if (loaded == static_cast<locale_t>(0)) {
            if (r.Estado != TEstadoLocale::Falta) r = {TEstadoLocale::Falta, variable, nombre};
            continue;
        }
        freelocale(loaded);
    }
    if (r.Estado == TEstadoLocale::Listo && !tiempoNombrado) r.Estado = TEstadoLocale::SinNombre;
    return r;
}

// saved_ is taken from the settings current at construction, and the destructor sets it back as
// current. Nested scopes therefore unwind in reverse order.
ScopedFormatSettings::ScopedFormatSettings(const TFormatSettings& settings)
    : saved_(FormatSettings()) {
    SetFormatSettings(settings);
}

ScopedFormatSettings::~ScopedFormatSettings() {
    SetFormatSettings(saved_);
}

}  // namespace orbisal::platform
