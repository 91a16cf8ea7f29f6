// The Delphi-style conversions on any text, under several regional settings.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Convert.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbisal::platform;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Each input runs under three settings: the defaults, a month-first date format with a comma
    // separator, and year-first dates with '-'.
    TFormatSettings dmy, mdy, ymd;
    mdy.ShortDateFormat = "MM/dd/yy";
    mdy.DecimalSeparator = ',';
    ymd.ShortDateFormat = "yyyy-MM-dd";
    ymd.DateSeparator = '-';
    if (auto v = TryStrToInt(text)) {
        // Any integer accepted must read back unchanged from its std::to_string text.
        if (StrToInt(std::to_string(*v)) != *v) std::abort();
    }
    for (const TFormatSettings* fs : {&dmy, &mdy, &ymd}) {
        if (auto v = TryStrToFloat(text, *fs)) {
            FloatToStr(*v, *fs);
            RoundHalfEven(*v);
            RoundToInt32(*v);
        }
        try {
            // A rejected boolean must raise EConvertError; any other exception escapes the fuzzer.
            StrToBool(text, *fs);
        } catch (const EConvertError&) {
        }
        if (auto d = TryStrToDate(text, *fs)) DateTimeToStr({*d, 0}, *fs);
    }
    return 0;
}
