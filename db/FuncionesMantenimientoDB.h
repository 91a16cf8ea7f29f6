// Where a company keeps its databases: given a named connection and a company, the path of the
// company database ("EM"), the configuration database ("CM") or the metadata database ("MD"),
// plain or as a Firebird connection string.
#pragma once

#include <memory>
#include <string>

#include "db/ConexionesKav.h"

namespace orbisal::db {

class TkavFuncionesMantenimientoBD {
public:
    TkavFuncionesMantenimientoBD() = default;
    TkavFuncionesMantenimientoBD(const TkavFuncionesMantenimientoBD&) = delete;
    TkavFuncionesMantenimientoBD& operator=(const TkavFuncionesMantenimientoBD&) = delete;

    std::string NombreConexion;
    // Carried for the caller, who hands them over; no operation here reads them. The
    // manager wipes the password once its connection is made.
    std::string Usuario;
    std::string Password;
    std::string NombreEmpresa;

    // Never raises: on failure the error text holds the reason and the path is emptied (or,
    // when the connection cannot be selected, left as the caller passed it).
    void GetRutaBD(const std::string& tipo, std::string& error, std::string& ruta, bool remoto);
    bool SeleccionarConexionBD(const std::string& nombre, std::string& error);

    const std::string& DirectorioDatos() const noexcept { return directorioDatos_; }

    // The separator between "System" and the system databases' names: decided once per process
    // by the first data folder examined ('\0' until then).
    static char SeparadorRuta() noexcept;
    static char DetectarSeparadorRuta(const std::string& carpeta);
    static void ResetSeparadorRuta() noexcept;  // tests only

private:
    std::unique_ptr<TkavConexiones> conexiones_;
    std::string directorioDatos_;
};

}  // namespace orbisal::db
