/*
 * Checks two parts of the locale handling. StrftimeToFormat turns strftime patterns into the
 * program's date and time tokens. RevisarLocale reads the locale variables through a getenv-shaped
 * callback, so each case can fake its environment through Getenv and the map it reads.
 */
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace orbisal::platform {
namespace {

// Zero-padded fields map to doubled tokens; %e, which does not pad, maps to a single d; %T and %r
// expand to their full time fields; %p becomes AMPM; the E modifier is dropped.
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

// Replaced whole at the start of each case, so no variable leaks from one case into the next.
std::map<std::string, std::string> entorno;  // what the fake getenv answers

// Returns nullptr for an unset name, as getenv does; an empty value is still returned as "".
const char* Getenv(const char* name) {
    const auto it = entorno.find(name);
    return it == entorno.end() ? nullptr : it->second.c_str();
}

// es_MX.UTF-8 is on every machine the tests run on (scripts/setup makes it); xx_YY is on none.
TEST(LocaleEntorno, SaysWhetherTheDatesHaveAChosenLocaleTheMachineHas) {
    using E = TEstadoLocale;
    const struct {
        std::map<std::string, std::string> variables;
        E estado;
        const char* variable;
        const char* nombre;
    } cases[] = {
        {{}, E::SinNombre, "", ""},
        {{{"LC_ALL", ""}, {"LANG", ""}, {"LC_NUMERIC", "C.UTF-8"}}, E::SinNombre, "", ""},
        {{{"LANG", "C.UTF-8"}}, E::Listo, "", ""},
        {{{"LC_TIME", "es_MX.UTF-8"}}, E::Listo, "", ""},
        {{{"LANG", "C.UTF-8"}, {"LC_TIME", "xx_YY.UTF-8"}}, E::Falta, "LC_TIME", "xx_YY.UTF-8"},
        {{{"LANG", "xx_YY.UTF-8"}, {"LC_TIME", "C.UTF-8"}}, E::Falta, "LANG", "xx_YY.UTF-8"},
        {{{"LC_ALL", "xx_YY.UTF-8"}, {"LC_TIME", "es_MX.UTF-8"}},
         E::Falta,
         "LC_ALL",
         "xx_YY.UTF-8"},
    };
    for (const auto& c : cases) {
        entorno = c.variables;
        std::string nombre;
        // Builds the failure trace from the case's variables, e.g. "LANG=C.UTF-8
        // LC_TIME=xx_YY.UTF-8 ".
        for (const auto& [k, v] : c.variables) nombre += k + "=" + v + " ";
        const TLocaleEntorno r = RevisarLocale(Getenv);
        EXPECT_EQ(r.Estado, c.estado) << nombre;
        EXPECT_EQ(r.Variable, c.variable) << nombre;
        EXPECT_EQ(r.Nombre, c.nombre) << nombre;
    }
}

}  // namespace
}  // namespace orbisal::platform
