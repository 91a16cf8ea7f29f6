/*
 * Tests reading of the calculation configuration file. Each test has the fixture's Write produce a
 * key=value file in a temporary folder, passes it to ReadConfiguracion, and checks the return
 * value, the error string it fills and the fields it sets. Write starts from a complete valid file
 * whose password is encrypted with the reader's own keys, so each case changes only what it tests.
 * A default format setting is held in scope for every test, and conversion failures are thrown as
 * EConvertError instead of being returned as false. Most cases use a fresh reader because a reader
 * keeps, and appends to, what an earlier reading left.
 */
#include "config/ArchivoConfigCalcNivInv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "TestSupport.h"
#include "config/EncryptKav.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Text1252.h"

namespace orbisal::config {
namespace {

using Keys = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Expected error text: the fixed first line, CRLF, then the given detail, converted to cp1252 so
// the accented letters match the bytes the reader builds.
std::string Message(const char* second) {
    return platform::Cp1252(std::string("No fue posible leer el archivo de configuración.\r\n") +
                            second);
}
// Message for a key that is absent or that fails its check; the cases show wrong values such as
// "uno" or a lower-case group also give it.
std::string Missing(const char* key) {
    return Message(
        (std::string("El atributo ") + key + " no está indicado en el archivo.").c_str());
}

// Each test gets its own temporary folder, reader and error string, so nothing carries over
// between tests.
class ConfigFile : public ::testing::Test {
protected:
    // A valid file, with the given keys replaced (or removed when the value is nullopt).
    std::string Write(const Keys& changes = {}) {
        // The baseline that passes every check; the password is encrypted with reader.Clave1 and
        // reader.Clave2 so the same reader can decrypt it.
        Keys keys = {
            {"VERSION_ARCHIVO", "1.0"},
            {"CONEXION", "Oficina Central"},
            {"EMPRESA", "ACME"},
            {"USER_NAME", "ORBISAL"},
            {"PASSWORD", EncryptTexto(platform::Cp1252("señal"), reader.Clave1, reader.Clave2)},
            {"GRUPO_ALMACENES", "S"},
            {"ALMACENES_SELECCIONADOS", "Central,Norte"},
            {"TIPO_PERIODO", "S"},
            {"PERIODOS", "4"},
            {"DIAS_SEMANA", "1,2,3,4,5"},
            {"ELIMINAR_ATIPICOS", "-1"},
            {"PERIODOS_ALTA_VTA", "1"},
            {"PERIODOS_BAJA_VTA", "2"},
            {"FECHA_INI_PER", "01/01/2024"},
            {"FECHA_FIN_PER", "28/01/2024"},
        };
        // A change overwrites every entry whose key matches exactly (case-sensitive), or is
        // appended when none matches; a nullopt value is stored too and suppresses the line below.
        for (const auto& [key, value] : changes) {
            bool found = false;
            for (auto& k : keys)
                if (k.first == key) k.second = value, found = true;
            if (!found) keys.emplace_back(key, value);
        }
        std::string text;
        // A nullopt entry writes nothing, so that key is absent from the file rather than empty.
        for (const auto& [key, value] : keys)
            if (value) text += key + "=" + *value + "\r\n";
        // Always the same name, so each call overwrites the file of the previous call.
        test::WriteFile(dir / "config.txt", text);
        return dir / "config.txt";
    }

    test::TempDir dir;
    TkavArchivoConfigCalcNivInv reader;
    std::string error;
    // Pins the default format settings for the test's lifetime so "1.0" is read with a point; the
    // comma test overrides this with an inner scope.
    const platform::ScopedFormatSettings point{platform::TFormatSettings{}};
};

TEST_F(ConfigFile, ReadsEveryField) {
    ASSERT_TRUE(reader.ReadConfiguracion(Write(), error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(reader.VersionArchivo, "1.0");
    EXPECT_EQ(reader.Conexion, "Oficina Central");
    EXPECT_EQ(reader.Empresa, "ACME");
    EXPECT_EQ(reader.UserName, "ORBISAL");
    EXPECT_EQ(reader.Password, platform::Cp1252("señal"));
    EXPECT_EQ(reader.GrupoAlmacenes, "S");
    EXPECT_EQ(reader.AlmacenesSeleccionados.Items(),
              (std::vector<std::string>{"Central", "Norte"}));
    EXPECT_EQ(reader.TipoPeriodo, "S");
    EXPECT_EQ(reader.Periodos, 4);
    EXPECT_EQ(reader.DiasSemana.Count(), 5);
    // "-1" in the baseline is read as true.
    EXPECT_TRUE(reader.EliminarAtipicos);
    EXPECT_EQ(reader.PeriodosAltaVta, 1);
    EXPECT_EQ(reader.PeriodosBajaVta, 2);
    EXPECT_EQ(reader.FechaIniPer, "01/01/2024");
    EXPECT_EQ(reader.FechaFinPer, "28/01/2024");
}

TEST_F(ConfigFile, GivesOneMessagePerFailedCheck) {
    const struct {
        const char* name;
        Keys changes;
        std::string message;
    } cases[] = {
        {"version absent", {{"VERSION_ARCHIVO", std::nullopt}}, Missing("VERSION_ARCHIVO")},
        {"version text", {{"VERSION_ARCHIVO", "uno"}}, Missing("VERSION_ARCHIVO")},
        {"connection", {{"CONEXION", ""}}, Missing("CONEXION")},
        {"company", {{"EMPRESA", std::nullopt}}, Missing("EMPRESA")},
        {"user", {{"USER_NAME", ""}}, Missing("USER_NAME")},
        {"group lower case", {{"GRUPO_ALMACENES", "s"}}, Missing("GRUPO_ALMACENES")},
        {"group absent", {{"GRUPO_ALMACENES", std::nullopt}}, Missing("GRUPO_ALMACENES")},
        {"no list for S",
         {{"ALMACENES_SELECCIONADOS", ""}},
         Message("El archivo no incluye la lista de almacenes a procesar.")},
        {"no list for X",
         {{"GRUPO_ALMACENES", "X"}, {"ALMACENES_SELECCIONADOS", std::nullopt}},
         Message("El archivo no incluye la lista de almacenes a procesar.")},
        {"period type", {{"TIPO_PERIODO", "W"}}, Missing("TIPO_PERIODO")},
        {"zero weeks", {{"PERIODOS", "0"}}, Missing("PERIODOS")},
        {"zero months", {{"TIPO_PERIODO", "M"}, {"PERIODOS", "0"}}, Missing("PERIODOS")},
        {"P without start",
         {{"TIPO_PERIODO", "P"}, {"FECHA_INI_PER", ""}},
         Missing("FECHA_INI_PER")},
        {"P without end",
         {{"TIPO_PERIODO", "P"}, {"FECHA_FIN_PER", std::nullopt}},
         Missing("FECHA_FIN_PER")},
        {"no password", {{"PASSWORD", ""}}, Missing("PASSWORD")},
        {"damaged password",
         {{"PASSWORD", "bm0cR3oobmCxjv=="}},
         Message("Verifique que el archivo no esté dañado y vuelva a intentar leerlo.")},
        {"broken cipher",
         {{"PASSWORD", EncodeBase64(std::string(36, 'x'))}},
         Message("Verifique que el archivo no esté dañado y vuelva a intentar leerlo.")},
    };
    for (const auto& c : cases) {
        TkavArchivoConfigCalcNivInv fresh;
        // error is shared by all cases and compared exactly, so each reading replaces whatever an
        // earlier case left in it.
        EXPECT_FALSE(fresh.ReadConfiguracion(Write(c.changes), error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
    }
}

// Boundary values: 5200 weeks is the highest count allowed, type P accepts 0 periods, group T
// needs no list, and a lone comma counts as a list.
TEST_F(ConfigFile, AcceptsWhatTheChecksAllow) {
    const struct {
        const char* name;
        Keys changes;
    } cases[] = {
        {"other version number", {{"VERSION_ARCHIVO", "2.5"}}},
        {"group T without list",
         {{"GRUPO_ALMACENES", "T"}, {"ALMACENES_SELECCIONADOS", std::nullopt}}},
        {"single comma", {{"ALMACENES_SELECCIONADOS", ","}}},
        {"P with zero periods", {{"TIPO_PERIODO", "P"}, {"PERIODOS", "0"}}},
        {"the most weeks", {{"PERIODOS", "5200"}}},
        {"no working days", {{"DIAS_SEMANA", std::nullopt}}},
    };
    for (const auto& c : cases) {
        TkavArchivoConfigCalcNivInv fresh;
        EXPECT_TRUE(fresh.ReadConfiguracion(Write(c.changes), error)) << c.name << ": " << error;
    }
}

// Weeks and months need at least one period (none would store 0 for every level), and no type
// more than a window can use (the tables would take the memory).
TEST_F(ConfigFile, RefusesPeriodCountsOutOfRange) {
    // Both ends are refused for weeks and months, and P is capped at the top even though it
    // accepts 0.
    const Keys cases[] = {{{"PERIODOS", "-3"}},
                          {{"TIPO_PERIODO", "M"}, {"PERIODOS", "-2147483648"}},
                          {{"PERIODOS", "5201"}},
                          {{"TIPO_PERIODO", "P"}, {"PERIODOS", "50000000"}}};
    for (const auto& changes : cases) {
        TkavArchivoConfigCalcNivInv fresh;
        EXPECT_FALSE(fresh.ReadConfiguracion(Write(changes), error));
        // All four counts give the same message, which names the range 1 to 5200.
        EXPECT_EQ(error, platform::Cp1252("No fue posible leer el archivo de configuración.\r\n"
                                          "El atributo PERIODOS debe ser un número de 1 a 5200."));
    }
}

// With "W" as the period type, "cuatro" still gives the conversion error, not the TIPO_PERIODO
// message, so the integer is converted before the type is checked.
TEST_F(ConfigFile, RaisesConversionErrorsBeforeThePeriodMessages) {
    const struct {
        Keys changes;
        const char* message;
    } cases[] = {
        {{{"PERIODOS", std::nullopt}}, "'' is not a valid integer value"},
        {{{"PERIODOS", "cuatro"}, {"TIPO_PERIODO", "W"}}, "'cuatro' is not a valid integer value"},
        {{{"PERIODOS_ALTA_VTA", std::nullopt}}, "'' is not a valid integer value"},
        {{{"PERIODOS_BAJA_VTA", "1.5"}}, "'1.5' is not a valid integer value"},
        {{{"ELIMINAR_ATIPICOS", std::nullopt}}, "'' is not a valid boolean value"},
        {{{"ELIMINAR_ATIPICOS", "si"}}, "'si' is not a valid boolean value"},
    };
    for (const auto& c : cases) {
        TkavArchivoConfigCalcNivInv fresh;
        EXPECT_THAT([&] { fresh.ReadConfiguracion(Write(c.changes), error); },
                    ::testing::ThrowsMessage<platform::EConvertError>(::testing::StrEq(c.message)))
            << c.message;
    }
}

TEST_F(ConfigFile, RefusesAMissingFileOrAFolder) {
    // A missing name and a folder path both give the same message about the file's existence.
    for (const std::string& path : {dir / "nada.txt", dir.Path()}) {
        EXPECT_FALSE(reader.ReadConfiguracion(path, error));
        EXPECT_EQ(error, Message("Verifique que el archivo exista en el directorio especificado."));
    }
}

TEST_F(ConfigFile, ReadsKeysInAnyCaseAndValuesUntrimmed) {
    // Lowercases every key up to its '=' and leaves values alone; setting i to eol + 1 and then
    // ++i steps over the CRLF, and since the text ends with CRLF the last step lands on its end.
    test::WriteFile(dir / "lower.txt", [&] {
        std::string text = test::ReadFile(Write({{"ALMACENES_SELECCIONADOS", "Central, Norte"}}));
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::size_t eq = text.find('=', i), eol = text.find("\r\n", i);
            for (std::size_t k = i; k < eq; ++k) text[k] = platform::LowerCase1252(text[k]);
            i = eol + 1;
        }
        return text;
    }());
    ASSERT_TRUE(reader.ReadConfiguracion(dir / "lower.txt", error)) << error;
    // The space after the comma survives, so list entries are not trimmed.
    EXPECT_EQ(reader.AlmacenesSeleccionados.Items(),
              (std::vector<std::string>{"Central", " Norte"}));
}

TEST_F(ConfigFile, ACommaDecimalSeparatorRefusesVersionOnePointZero) {
    platform::TFormatSettings comma;
    comma.DecimalSeparator = ',';
    const platform::ScopedFormatSettings scoped(comma);
    // With ',' as the decimal separator "1.0" no longer converts, and the reader reports
    // VERSION_ARCHIVO as missing.
    EXPECT_FALSE(reader.ReadConfiguracion(Write(), error));
    EXPECT_EQ(error, Missing("VERSION_ARCHIVO"));
}

TEST_F(ConfigFile, KeepsWhatWasReadAndAppendsOnASecondReading) {
    // The failed reading keeps Empresa, Periodos and FechaFinPer as it had set them, while
    // Password is still empty.
    EXPECT_FALSE(reader.ReadConfiguracion(Write({{"TIPO_PERIODO", "Q"}}), error));
    EXPECT_EQ(reader.Empresa, "ACME");
    EXPECT_EQ(reader.Periodos, 4);
    EXPECT_EQ(reader.FechaFinPer, "28/01/2024");
    EXPECT_EQ(reader.Password, "");
    ASSERT_TRUE(reader.ReadConfiguracion(Write(), error));
    // A second reading appends to the lists: 2 + 2 warehouses and 5 + 5 days.
    EXPECT_EQ(reader.AlmacenesSeleccionados.Count(), 4);
    EXPECT_EQ(reader.DiasSemana.Count(), 10);
}

TEST_F(ConfigFile, SurvivesHostileFiles) {
    std::string garbage;
    // 70000 bytes filled by i * 7919 mod 256, so every byte value appears.
    for (int i = 0; i < 70000; ++i) garbage += static_cast<char>((i * 7919) % 256);
    // Empty text, the garbage bytes, a 3 << 20 (3,145,728) character key with an empty value, and
    // 30 bytes holding a NUL in the middle.
    const std::string files[] = {"", garbage, std::string(3 << 20, 'A') + "=" + "\r\n",
                                 std::string("VERSION_ARCHIVO=1.0\0CONEXION=x", 30)};
    for (const auto& content : files) {
        test::WriteFile(dir / "h.txt", content);
        TkavArchivoConfigCalcNivInv fresh;
        // Each file must be refused with a message and no exception escaping.
        EXPECT_FALSE(fresh.ReadConfiguracion(dir / "h.txt", error));
        EXPECT_FALSE(error.empty());
    }
    // files[3] was written last, so matching it after the reading shows the reader left the file
    // untouched.
    EXPECT_EQ(test::ReadFile(dir / "h.txt"), files[3]);  // only read, never written
}

}  // namespace
}  // namespace orbisal::config
