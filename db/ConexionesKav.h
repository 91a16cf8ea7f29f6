// The named connections defined per machine in the suite's settings file: where the database
// server is, whether the databases are reached locally or over the network, and their folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/StringList.h"

namespace orbisal::db {

struct TDatosConexion {
    std::uint8_t TipoAcceso = 0;  // 1: local access; anything else: over the network
    std::string NombreServidor;   // host, optionally "/" and a port; empty for local access
    std::uint8_t Protocolo = 0;
    std::string DirectorioDatos;  // the databases' folder as the server sees it
    std::string Falla;            // why the definition cannot be used; empty when it can
};

class TkavConexiones {
public:
    TkavConexiones() = default;
    TkavConexiones(const TkavConexiones&) = delete;
    TkavConexiones& operator=(const TkavConexiones&) = delete;

    // Loads the definitions on the first call, then lists every connection name in stored order.
    void GetNombresConexiones(platform::TStringList& nombres);
    // Selects among the loaded connections (letter case ignored); raises
    // "Error al seleccionar conexión. <name> no existe." and leaves none selected.
    void SeleccionarConexion(const std::string& nombre);
    // "No esta asignada una conexión." without a selection.
    std::string GetServidor() const;
    std::string GetCadenaConexion() const;

    const std::string& ConexionActual() const noexcept { return conexionActual_; }
    std::int32_t IndiceActual() const noexcept { return indiceActual_; }
    bool Cargadas() const noexcept { return cargadas_; }
    const TDatosConexion& Datos(std::int32_t index) const { return *datos_.at(index); }

private:
    void CargarConexiones();
    bool AgregarConexion(const std::string& nombre, std::int32_t tipoAcceso,
                         const std::string& servidor, std::int32_t protocolo,
                         const std::string& directorio);
    bool ValidarConexion(const std::string& nombre, std::int32_t tipoAcceso,
                         const std::string& servidor, const std::string& directorio) const;
    const TDatosConexion& Seleccionada() const;

    platform::TStringList listaConexiones_;               // names, with their records below
    std::vector<std::unique_ptr<TDatosConexion>> datos_;  // one per name, same order
    std::string conexionActual_;
    std::int32_t indiceActual_ = -1;
    bool cargadas_ = false;
    bool silencioso_ = false;
};

}  // namespace orbisal::db
