// Database locations.
#include "db/FuncionesMantenimientoDB.h"

#include "db/XmlRegistryKav.h"
#include "platform/Text1252.h"

namespace orbisal::db {
namespace {

// This is shared by every instance in the process. '\0' means no folder has been examined yet.
char separadorRuta = '\0';

// Removes every occurrence of the text, letter case ignored.
std::string RemoveNoCase(const std::string& text, const std::string& what) {
    // Positions are found in the upper-cased copy and then used to cut the original. This relies
    // on upper-casing keeping a one-byte-per-character length.
    std::string out;
    const std::string upper = platform::AnsiUpperCase(text), key = platform::AnsiUpperCase(what);
    std::size_t pos = 0;
    for (std::size_t hit; (hit = upper.find(key, pos)) != std::string::npos; pos = hit + key.size())
        out.append(text, pos, hit - pos);
    return out + text.substr(pos);
}

bool ContainsNoCase(const std::string& text, const std::string& what) {
    return platform::AnsiUpperCase(text).find(platform::AnsiUpperCase(what)) != std::string::npos;
}

}  // namespace

char TkavFuncionesMantenimientoBD::SeparadorRuta() noexcept {
    return separadorRuta;
}
void TkavFuncionesMantenimientoBD::ResetSeparadorRuta() noexcept {
    separadorRuta = '\0';
}

char TkavFuncionesMantenimientoBD::DetectarSeparadorRuta(const std::string& carpeta) {
    // A folder that starts with "/" is a POSIX path on the server (the Windows rule alone would
    // take it for a Windows folder).
    if (ContainsNoCase(carpeta, "inet://") || ContainsNoCase(carpeta, "xnet://")) {
        const std::string resto = RemoveNoCase(RemoveNoCase(carpeta, "xnet://"), "inet://");
        return resto.find("//") != std::string::npos || resto.starts_with('/') ? '/' : '\\';
    }
    return carpeta.find(":/") != std::string::npos || carpeta.starts_with('/') ? '/' : '\\';
}

bool TkavFuncionesMantenimientoBD::SeleccionarConexionBD(const std::string& nombre,
                                                         std::string& error) {
    error.clear();
    // Each call replaces the previous set of connections with a fresh one.
    conexiones_ = std::make_unique<TkavConexiones>();
    {
        platform::TStringList nombres;
        conexiones_->GetNombresConexiones(nombres);  // a failure here reaches GetRutaBD
    }
    // Only the selection's failure is turned into the error text and false.
    try {
        conexiones_->SeleccionarConexion(nombre);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

void TkavFuncionesMantenimientoBD::GetRutaBD(const std::string& tipo, std::string& error,
                                             std::string& ruta, bool remoto) {
    error.clear();
    try {
        // A failed selection returns with the error set and ruta left as the caller passed it.
        if (!SeleccionarConexionBD(NombreConexion, error)) return;
        // The data folder is looked up once per object and then reused by later calls, whatever
        // the tipo or remoto.
        if (directorioDatos_.empty()) {
            TxmlRegistry registro;
            registro.SetRootKey(HKEY_LOCAL_MACHINE);
            if (registro.OpenKey("\\Software\\Quorvane\\Conexiones\\" + NombreConexion, false)) {
                directorioDatos_ = registro.ReadString("Directorio de datos");
            } else {
                // Without a registry entry, the folder is taken from the connection string minus
                // its server prefix. For example, servidor "srv" and cadena "srv/C:\Datos\" give
                // "C:\Datos\".
                std::string cadena = conexiones_->GetCadenaConexion();
                const std::string prefijo = conexiones_->GetServidor() + "/";
                if (cadena.starts_with(prefijo)) cadena.erase(0, prefijo.size());
                directorioDatos_ = cadena;
            }
            registro.CloseKey();
        }
        // Only the first folder examined in the process decides the separator; later objects reuse
        // it even if their folders differ.
        if (separadorRuta == '\0') separadorRuta = DetectarSeparadorRuta(directorioDatos_);
        // With remoto the full connection string, server included, is the base. Otherwise the
        // plain data folder is.
        const std::string base = remoto ? conexiones_->GetCadenaConexion() : directorioDatos_;
        // With base "C:\Datos\" and separator '\', "CM" gives "C:\Datos\System\Config.fdb". Any
        // tipo other than the three listed leaves ruta unchanged.
        if (tipo == "CM") {
            ruta = base + "System" + separadorRuta + "Config." + "fdb";
        } else if (tipo == "MD") {
            ruta = base + "System" + separadorRuta + "Metadatos." + "fdb";
        } else if (tipo == "EM") {
            ruta = base + NombreEmpresa + "." + "fdb";
        }
    } catch (const std::exception& e) {
        error = e.what();
        ruta.clear();
    }
}

}  // namespace orbisal::db
