/*
 * Tests TkavConexiones against a machine settings file written by SettingsFolders. The fixture
 * writes a mix of valid and invalid connection definitions, then loads the list of names once. The
 * tests check which definitions survive loading, how names are shown, how connection strings are
 * built from the access type, and how a selection is kept or cleared.
 */
#include "db/ConexionesKav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/SettingsFiles.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"

namespace orbisal::db {
namespace {

using test::SettingsFolders;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

class Conexiones : public ::testing::Test {
protected:
    Conexiones() {
        // Dropped on loading: the second "oficina_central" (names clash regardless of case, and
        // the first is kept), a network entry with a blank server, a blank folder, type 256 (its
        // low bits give 0) with a blank server, and a non-numeric type; 257 reads as type 1.
        folders.WriteMachine(SettingsFolders::WithConnections(
            SettingsFolders::Connection("Oficina_Central", "ignorado", 1, "/srv/datos/") +
            SettingsFolders::Connection("oficina_central", "otro", 1, "/otro/") +
            SettingsFolders::Connection("Red", "srv01/3050", 0, "/datos/") +
            SettingsFolders::Connection("Sin_servidor", " ", 0, "/datos/") +
            SettingsFolders::Connection("Tipo2", "", 2, "/datos/") +
            SettingsFolders::Connection("Sin_carpeta", "srv", 0, "  ") +
            SettingsFolders::Connection("Otra_red", "srv", 0, "/x/") +
            // The access type is the low 8 bits of the stored value, everywhere it is read.
            SettingsFolders::Connection("Red_256", " ", 256, "/datos/") +
            SettingsFolders::Connection("Local_257", "", 257, "/l/") +
            "<Mal_tipo><Tipo_de_acceso>abc</Tipo_de_acceso><Directorio_de_datos>/x/"
            "</Directorio_de_datos></Mal_tipo>"));
        // Loaded once here, so every test starts from this list.
        conexiones.GetNombresConexiones(nombres);
    }
    SettingsFolders folders;
    TkavConexiones conexiones;
    platform::TStringList nombres;
};

TEST_F(Conexiones, LoadsTheValidDefinitionsSilently) {
    // Underscores are shown as spaces.
    EXPECT_EQ(nombres.Items(), (std::vector<std::string>{"Oficina Central", "Red", "Tipo2",
                                                         "Otra red", "Local 257"}));
    EXPECT_TRUE(conexiones.Cargadas());
    // Type 1 clears the server; Datos(0) is that local entry.
    EXPECT_EQ(conexiones.Datos(0).NombreServidor, "");  // local access keeps no server
    EXPECT_EQ(conexiones.Datos(0).Protocolo, 0);
    EXPECT_EQ(conexiones.Datos(1).Protocolo, 1);
}

TEST_F(Conexiones, BuildsConnectionStrings) {
    const struct {
        const char* nombre;
        const char* cadena;
        const char* servidor;
    } cases[] = {
        {"oficina central", "xnet:///srv/datos/", ""},
        {"RED", "inet://srv01:3050//datos/", "srv01:3050"},
        {"Tipo2", "inet:////datos/", ""},
        {"Local 257", "xnet:///l/", ""},
    };
    for (const auto& c : cases) {
        conexiones.SeleccionarConexion(c.nombre);
        EXPECT_EQ(conexiones.ConexionActual(), c.nombre);
        EXPECT_EQ(conexiones.GetCadenaConexion(), c.cadena);
        EXPECT_EQ(conexiones.GetServidor(), c.servidor);
    }
}

TEST_F(Conexiones, AFailedSelectionLeavesNoneSelected) {
    conexiones.SeleccionarConexion("Red");
    // "Sin servidor" was dropped on loading, and the failure also clears the earlier "Red"
    // selection.
    EXPECT_THAT([&] { conexiones.SeleccionarConexion("Sin servidor"); },
                ThrowsMessage<platform::Exception>(StrEq(
                    platform::Cp1252("Error al seleccionar conexión. Sin servidor no existe."))));
    EXPECT_EQ(conexiones.IndiceActual(), -1);
    EXPECT_THAT([&] { conexiones.GetCadenaConexion(); },
                ThrowsMessage<platform::Exception>(
                    StrEq(platform::Cp1252("No esta asignada una conexión."))));
    EXPECT_THROW(conexiones.GetServidor(), platform::Exception);
}

TEST_F(Conexiones, NothingIsSelectableBeforeLoadingOrWithoutAFile) {
    // A fresh object refuses any selection before it has loaded.
    TkavConexiones nuevas;
    EXPECT_THROW(nuevas.SeleccionarConexion("Red"), platform::Exception);
    std::remove(folders.MachineFile().c_str());
    platform::TStringList vacia{"viejo"};
    // With the file removed, the call still empties the target list.
    nuevas.GetNombresConexiones(vacia);
    EXPECT_TRUE(vacia.Empty());
}

}  // namespace
}  // namespace orbisal::db
