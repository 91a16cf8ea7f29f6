/*
 * Tests how TkavFuncionesMantenimientoBD builds database paths from named connections in the
 * machine settings. The fixture resets the process-wide path separator and writes four
 * connections: a local one, a networked one, one without a trailing separator and one with forward
 * slashes. Ruta sets the connection name, calls GetRutaBD and returns the path. The path starts as
 * "antes", so a result left untouched shows.
 */
#include "db/FuncionesMantenimientoDB.h"

#include <gtest/gtest.h>

#include "db/SettingsFiles.h"
#include "platform/Text1252.h"

namespace orbisal::db {
namespace {

using test::SettingsFolders;

class Rutas : public ::testing::Test {
protected:
    Rutas() {
        // The separator is fixed by the first folder seen in the process, so each test starts from
        // a reset.
        TkavFuncionesMantenimientoBD::ResetSeparadorRuta();
        folders.WriteMachine(SettingsFolders::WithConnections(
            SettingsFolders::Connection("Local", "", 1, "C:\\Datos\\") +
            SettingsFolders::Connection("Red", "srv01/3050", 0, "D:\\Empresas\\") +
            SettingsFolders::Connection("Sin_barra", "", 1, "C:\\Datos") +
            SettingsFolders::Connection("Posix", "", 1, "/srv/datos/")));
        f.NombreEmpresa = "ACME";
    }
    std::string Ruta(const std::string& conexion, const std::string& tipo, bool remoto,
                     std::string ruta = "antes") {
        f.NombreConexion = conexion;
        f.GetRutaBD(tipo, error, ruta, remoto);
        return ruta;
    }
    SettingsFolders folders;
    TkavFuncionesMantenimientoBD f;
    std::string error;
};

TEST_F(Rutas, BuildsThePathOfEachDatabaseKind) {
    EXPECT_EQ(Ruta("Local", "EM", true), "xnet://C:\\Datos\\ACME.fdb");
    EXPECT_EQ(Ruta("Local", "EM", false), "C:\\Datos\\ACME.fdb");
    EXPECT_EQ(Ruta("Local", "CM", false), "C:\\Datos\\System\\Config.fdb");
    EXPECT_EQ(Ruta("Local", "MD", true), "xnet://C:\\Datos\\System\\Metadatos.fdb");
    EXPECT_EQ(error, "");
}

TEST_F(Rutas, ANetworkConnectionGoesThroughItsServer) {
    EXPECT_EQ(Ruta("red", "EM", true), "inet://srv01:3050/D:\\Empresas\\ACME.fdb");
}

TEST_F(Rutas, AFolderWithoutItsSeparatorIsUsedAsStored) {
    // "Sin barra" finds "Sin_barra", and with no trailing backslash the file name is joined
    // straight onto the folder.
    EXPECT_EQ(Ruta("Sin barra", "EM", true), "xnet://C:\\DatosACME.fdb");
}

TEST_F(Rutas, UnknownKindsAndConnectionsLeaveThePath) {
    // Kinds match exactly: "em" is unknown and leaves both the path and the error untouched.
    EXPECT_EQ(Ruta("Local", "em", true), "antes");
    EXPECT_EQ(error, "");
    // An unknown connection leaves the path unchanged and fills the error.
    EXPECT_EQ(Ruta("Nadie", "EM", true), "antes");
    EXPECT_EQ(error, platform::Cp1252("Error al seleccionar conexión. Nadie no existe."));
}

TEST_F(Rutas, TheFirstFolderDecidesForTheProcess) {
    EXPECT_EQ(Ruta("Posix", "CM", false), "/srv/datos/System/Config.fdb");
    // The data folder stays the first connection's; the connection string follows the new one.
    EXPECT_EQ(Ruta("Local", "CM", false), "/srv/datos/System/Config.fdb");
    EXPECT_EQ(Ruta("Local", "EM", true), "xnet://C:\\Datos\\ACME.fdb");
    EXPECT_EQ(TkavFuncionesMantenimientoBD::SeparadorRuta(), '/');
}

TEST(DetectarSeparadorRuta, TellsPosixFoldersFromWindowsOnes) {
    const struct {
        const char* carpeta;
        char separador;
    } cases[] = {
        {"inet://srv01//home/datos/", '/'},    {"srv01:/home/datos/", '/'}, {"C:\\Datos\\", '\\'},
        {"xnet://C:\\Datos\\", '\\'},          {"XNET:///srv/datos/", '/'}, {"/home/datos/", '/'},
        {"inet://srv01/D:\\Empresas\\", '\\'},
    };
    // A forward-slash path after a protocol prefix, after a host, or on its own gives '/'; a drive
    // letter gives '\\'.
    for (const auto& c : cases)
        EXPECT_EQ(TkavFuncionesMantenimientoBD::DetectarSeparadorRuta(c.carpeta), c.separador)
            << c.carpeta;
}

}  // namespace
}  // namespace orbisal::db
