/*
 * Checks text crossing the program's boundaries between UTF-8 and cp1252. Covered are strict
 * conversion, error messages that name the bad value, system texts that may be in either encoding,
 * paths and client parameters leaving as UTF-8, and command-line arguments read by the locale's
 * codeset.
 */
#include "platform/Boundaries.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <optional>

#include "platform/Text1252.h"

namespace orbisal::platform {
namespace {

TEST(Boundaries, StrictConversionRefusesWhatCp1252CannotHold) {
    const struct {
        const char* utf8;
        bool converts;
    } cases[] = {
        {"Compañía Ñandú", true}, {"contraseña€", true},  // the euro sign is 0x80 in cp1252
        {"\xC2\x81", true},     // an undefined byte's C1 control comes back as that byte
        {"datos 数据", false},  // Chinese
        {"caf\xC3", false},     // truncated sequence
        {"\xE9t\xE9", false},   // cp1252 bytes are not UTF-8
        {"\xC0\xAF", false},    // overlong "/"
    };
    // Every text that converts must convert back to the exact same UTF-8 bytes.
    for (const auto& c : cases) {
        const auto converted = TryUtf8ToCp1252(c.utf8);
        EXPECT_EQ(converted.has_value(), c.converts) << c.utf8;
        if (converted) {
            EXPECT_EQ(Cp1252ToUtf8(*converted), c.utf8);
        }
    }
}

TEST(Boundaries, AnUnrepresentableValueIsNamedInTheMessage) {
    try {
        Utf8ValueToCp1252("/srv/datos/数据/", "La carpeta de datos");
        FAIL() << "no error";
    } catch (const EEncodingError& e) {
        EXPECT_EQ(e.Message(), Cp1252("La carpeta de datos tiene caracteres que la página de "
                                      "códigos 1252 no puede representar: /srv/datos/??"
                                      "/"));
    }
}

TEST(Boundaries, TextsOfTheSystemAreDecodedWhereverTheyAreUtf8) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"No such file", "No such file"},
        {"Demasiados niveles de enlaces simb\xC3\xB3licos", Cp1252("Demasiados niveles de enlaces "
                                                                   "simbólicos")},
        // Already cp1252 (a Latin-1 locale's text): kept byte for byte.
        {Cp1252("El carácter multibyte"), Cp1252("El carácter multibyte")},
        // Both in one message: a file name in UTF-8 after an engine text in cp1252.
        {Cp1252("acción: ") + "Compa\xC3\xB1\xC3\xAD"
                              "a.fdb",
         Cp1252("acción: Compañía.fdb")},
        {"\xE6\x95\xB0", "?"},
    };
    // Decoding is done run by run. UTF-8 parts are converted and cp1252 parts are kept, even
    // within one message. A UTF-8 character with no cp1252 form becomes ?.
    for (const auto& c : cases) EXPECT_EQ(SystemText(c.in), c.out) << c.in;
}

TEST(Boundaries, PathsAndClientParametersLeaveAsUtf8) {
    EXPECT_EQ(FsPath(Cp1252("/srv/datos año/Compañía.fdb")), "/srv/datos año/Compañía.fdb");
    EXPECT_EQ(ClientParameter(Cp1252("contraseña€")), "contraseña€");
}

// The codeset is passed explicitly, so these cases do not depend on the locale of the machine
// running them.
TEST(Boundaries, ArgumentsFollowTheLocalesCharacterSet) {
    const struct {
        const char* codeset;
        std::string argument;
        std::optional<std::string> cp1252;
    } cases[] = {
        {"UTF-8", "configuración.txt", Cp1252("configuración.txt")},
        {"UTF-8", "日志", std::nullopt},
        // The C locale names ASCII; its arguments are taken as UTF-8, the file-name convention.
        {"ANSI_X3.4-1968", "bitácora", Cp1252("bitácora")},
        {"ANSI_X3.4-1968", "\xE9", std::nullopt},
        {"ISO-8859-1",
         "bit\xE1"
         "cora",
         Cp1252("bitácora")},
        {"ISO-8859-15", "\xA4", Cp1252("€")},
    };
    for (const auto& c : cases) {
        if (c.cp1252) {
            EXPECT_EQ(ArgumentToCp1252(c.argument, "El archivo", c.codeset), *c.cp1252)
                << c.codeset << " " << c.argument;
        } else {
            // An argument that is invalid in its codeset, or that cp1252 cannot hold, raises
            // EEncodingError instead of being altered.
            EXPECT_THROW(ArgumentToCp1252(c.argument, "El archivo", c.codeset), EEncodingError)
                << c.codeset << " " << c.argument;
        }
    }
}

TEST(Boundaries, ASpanishSystemErrorTextIsCp1252) {
    // setlocale returns a pointer to text that the next call may overwrite, so the current locale
    // is copied into a string. The destructor puts it back even when the test skips or fails.
    struct Restore {
        std::string locale = std::setlocale(LC_ALL, nullptr);
        ~Restore() { std::setlocale(LC_ALL, locale.c_str()); }
    } restore;
    // Machines without this locale installed skip the test rather than fail it.
    if (std::setlocale(LC_ALL, "es_MX.UTF-8") == nullptr) GTEST_SKIP() << "no es_MX.UTF-8 locale";
    EXPECT_EQ(SysErrorMessage(ELOOP), Cp1252("Demasiados niveles de enlaces simbólicos"));
}

}  // namespace
}  // namespace orbisal::platform
