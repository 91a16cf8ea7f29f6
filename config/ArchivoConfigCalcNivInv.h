// The run's configuration file: read and checked key by key in a fixed order, every setting in a
// field of its own. The file is only read.
#pragma once

#include <cstdint>
#include <string>

#include "config/EncryptKav.h"
#include "config/ParametrosCapturaKav.h"
#include "platform/StringList.h"

namespace orbisal::config {

// The most periods a window may have: a hundred years of weeks. A larger count is refused
// before anything is computed.
constexpr std::int32_t kMaxPeriodos = 5200;
// The message for a count outside 1..kMaxPeriodos ("S" and "M"; "P" takes any count below one
// as one period).
std::string MensajePeriodosFueraDeRango();

class TkavArchivoConfigCalcNivInv {
public:
    TkavArchivoConfigCalcNivInv() = default;
    ~TkavArchivoConfigCalcNivInv();
    TkavArchivoConfigCalcNivInv(const TkavArchivoConfigCalcNivInv&) = delete;
    TkavArchivoConfigCalcNivInv& operator=(const TkavArchivoConfigCalcNivInv&) = delete;

    // True when every check passed. False with exactly one message in `error`. A value that is
    // not a number where one is required raises the conversion error instead.
    bool ReadConfiguracion(const std::string& path, std::string& error);

    std::string Conexion;
    std::string VersionArchivo;
    std::string GrupoAlmacenes;
    platform::TStringList AlmacenesSeleccionados;
    TkavParametrosCaptura Parametros;
    std::string Empresa;
    std::string UserName;
    std::string Password;  // decrypted; wiped once used, or when the reader is freed
    void WipePassword() noexcept;
    const std::string Clave1{kClave1};
    const std::string Clave2{kClave2};
    std::string TipoPeriodo;
    std::int32_t Periodos = 0;
    bool EliminarAtipicos = false;
    std::int32_t PeriodosAltaVta = 0;
    std::int32_t PeriodosBajaVta = 0;
    std::string FechaIniPer;
    std::string FechaFinPer;
    platform::TStringList DiasSemana;
};

}  // namespace orbisal::config
