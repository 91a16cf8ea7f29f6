#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

namespace orbisal::platform {
namespace {

TEST(FormatSettings, MapsTheLocaleFormatsToTokens) {
    const struct {
        const char* strftime;
        const char* tokens;
    } cases[] = {
        {"%d/%m/%Y", "dd/MM/yyyy"},
        {"%m/%d/%y", "MM/dd/yy"},
        {"%d.%m.%Y", "dd.MM.yyyy"},
        {"%Y-%m-%d", "yyyy-MM-dd"},
        {"%e/%m/%Y", "d/MM/yyyy"},
        {"%H:%M:%S", "hh:nn:ss"},
        {"%T", "hh:nn:ss"},
        {"%r", "hh:nn:ss AMPM"},
        {"%I:%M:%S %p", "hh:nn:ss AMPM"},
        {"%Ey", "yy"},
    };
    for (const auto& c : cases) EXPECT_EQ(StrftimeToFormat(c.strftime), c.tokens) << c.strftime;
}

}  // namespace
}  // namespace orbisal::platform
