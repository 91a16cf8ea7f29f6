// Named connections from the settings store.
#include "db/ConexionesKav.h"

#include "db/XmlRegistryKav.h"
#include "platform/Boundaries.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"

namespace orbisal::db {
namespace {
// Each subkey under this path is one connection, named by the subkey.
const char* const kClave = "\\Software\\Quorvane\\Conexiones";
}

// Definitions are read once per object; later changes to the store are not seen.
void TkavConexiones::GetNombresConexiones(platform::TStringList& nombres) {
    if (!cargadas_) CargarConexiones();
    nombres.Clear();
    for (const auto& nombre : listaConexiones_) nombres.Add(nombre);
}

void TkavConexiones::CargarConexiones() {
    TxmlRegistry registro;
    registro.SetAccess(KEY_READ);
    registro.SetRootKey(HKEY_LOCAL_MACHINE);
    platform::TStringList nombres;
    // When the key cannot be opened, the name list stays empty and the object still counts as
    // loaded, with no connections.
    if (registro.OpenKey(kClave, false)) registro.GetKeyNames(nombres);
    registro.CloseKey();
    datos_.clear();
    listaConexiones_.Clear();
    silencioso_ = true;
    // Each name is reopened by its full path, because CloseKey above released the parent key.
    for (const auto& nombre : nombres) {
        if (!registro.OpenKey(std::string(kClave) + "\\" + nombre, false)) continue;
        try {
            const std::string servidor = registro.ReadString("Nombre del servidor");
            const std::int32_t protocolo = registro.ReadInteger("Protocolo");
            const std::string directorio = registro.ReadString("Directorio de datos");
            const std::int32_t tipo = registro.ReadInteger("Tipo de acceso");
            AgregarConexion(nombre, tipo, servidor, protocolo, directorio);
        } catch (const platform::EEncodingError& e) {
            // Kept under its name, so that choosing it says what is wrong with it.
            auto datos = std::make_unique<TDatosConexion>();
            // This record carries only the message; its other fields keep their zero values.
            datos->Falla = e.Message();
            listaConexiones_.Add(nombre);
            datos_.push_back(std::move(datos));
        } catch (const std::exception&) {
            // A definition that cannot be read is left out; the others load.
        }
        // Reached after both handlers as well, so the key is closed whatever happened while
        // reading it.
        registro.CloseKey();
    }
    silencioso_ = false;
    cargadas_ = true;
}

bool TkavConexiones::ValidarConexion(const std::string& nombre, std::int32_t tipoAcceso,
                                     const std::string& servidor,
                                     const std::string& directorio) const {
    const std::string limpio = platform::Trim(nombre);
    // Refuses a blank name and a name that is already listed, so the first definition of a
    // repeated name is the one kept.
    if (limpio.empty() || listaConexiones_.IndexOf(nombre) >= 0) return false;
    // The access type is the low 8 bits of the stored value, as AgregarConexion keeps it.
    if ((tipoAcceso & 0xFF) == 0 && platform::Trim(servidor).empty()) return false;
    if (platform::Trim(directorio).empty()) return false;
    return true;  // a rejection while loading (always silent) shows no message
}

bool TkavConexiones::AgregarConexion(const std::string& nombre, std::int32_t tipoAcceso,
                                     const std::string& servidor, std::int32_t protocolo,
                                     const std::string& directorio) {
    if (!ValidarConexion(nombre, tipoAcceso, servidor, directorio)) return false;
    auto datos = std::make_unique<TDatosConexion>();
    datos->TipoAcceso = static_cast<std::uint8_t>(tipoAcceso & 0xFF);
    // For local access the server and protocol are not kept, even when the store has them.
    if (datos->TipoAcceso != 1) {
        datos->NombreServidor = servidor;
        datos->Protocolo = static_cast<std::uint8_t>(protocolo & 0xFF);
    }
    datos->DirectorioDatos = directorio;
    listaConexiones_.Add(nombre);
    datos_.push_back(std::move(datos));
    return true;
}

void TkavConexiones::SeleccionarConexion(const std::string& nombre) {
    // The index is set before the checks, so either failure leaves nothing selected, while
    // conexionActual_ keeps the previously selected name.
    indiceActual_ = listaConexiones_.IndexOf(nombre);
    if (indiceActual_ < 0)
        throw platform::Exception(platform::Cp1252("Error al seleccionar conexión. ") + nombre +
                                  " no existe.");
    const std::string& falla = datos_[static_cast<std::size_t>(indiceActual_)]->Falla;
    if (!falla.empty()) {
        indiceActual_ = -1;
        throw platform::Exception(falla);
    }
    conexionActual_ = nombre;
}

const TDatosConexion& TkavConexiones::Seleccionada() const {
    if (indiceActual_ < 0)
        throw platform::Exception(platform::Cp1252("No esta asignada una conexión."));
    return *datos_[static_cast<std::size_t>(indiceActual_)];
}

std::string TkavConexiones::GetServidor() const {
    // A port given after "/" is rewritten with ":", for example "srv/3050" becomes "srv:3050".
    return platform::ReplaceAll(Seleccionada().NombreServidor, "/", ":");
}

std::string TkavConexiones::GetCadenaConexion() const {
    const TDatosConexion& d = Seleccionada();
    if (d.TipoAcceso == 1) return "xnet://" + d.DirectorioDatos;
    return "inet://" + platform::ReplaceAll(d.NombreServidor, "/", ":") + "/" + d.DirectorioDatos;
}

}  // namespace orbisal::db
