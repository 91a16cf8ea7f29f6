// The command-line driver: checks the arguments, opens the log, reads the configuration, has
// the database connected, chooses the warehouses and runs the calculation; owns the exit code.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CorridaUnica.h"
#include "config/ArchivoConfigCalcNivInv.h"
#include "config/ParametrosCapturaKav.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/StringList.h"

namespace orbisal::app {

// What ends a run before its calculation: the message the log gets (the run then exits 0).
// Every step of the driver reports an expected failure this one way.
using Fallo = std::optional<std::string>;

// The log file for a log folder: the folder, "/" unless it already ends with one, "calculo_",
// the local date and time as yyyymmdd_hhnn, and ".log". Empty for an empty folder.
std::string RutaLog(const std::string& carpeta, const platform::TDateTime& ahora);

// The warehouses a run processes, chosen by the group mode "S", "T" or "X".
struct TEleccionAlmacenes {
    platform::TStringList Almacenes;  // in the order they are added to the run
    std::string Ignorados;            // configured names that no longer exist, one per line
    bool Seleccion = false;           // at least one warehouse was added
    Fallo Error;                      // the message that ends the run
};
TEleccionAlmacenes ElegirAlmacenes(const std::string& grupo,
                                   const platform::TStringList& seleccionados,
                                   const platform::TStringList& nombres);

// The message listing the ignored warehouses.
std::string MensajeIgnorados(const std::string& ignorados);

// Copies the period settings into the run's parameter list, in their order; the message that
// ends the run when no working day is configured.
Fallo LlenarParametros(const config::TkavArchivoConfigCalcNivInv& configuracion,
                       config::TkavParametrosCaptura& parametros);

// Run as root with embedded access, the process becomes the user the engine must run as (the
// database file's owner: its user and groups; see IdentidadDelMotor) for good, before the
// client library is loaded: the engine then acts on its lock folder and the database with that
// user's rights only. Nothing happens for server access (the engine is not in this process),
// for a file of root's that only root may write or when we are not root. Raises when the user
// cannot be decided: the run ends with that message, nothing opened.
void ActuarComoDuenoDeLaBase(const std::string& baseDeDatos);

// The lock that keeps a second run of the database from starting (see CorridaUnica.h), taken
// in the engine's lock folder; none for a database reached through a server when the machine
// has no such folder.
std::unique_ptr<TCorridaUnica> TomarCorridaUnica(const std::string& baseDeDatos);

// The message that ends a run before it connects when the environment names no locale for the
// dates, or one the machine lacks; nothing when the dates can be read as someone chose.
Fallo FalloLocale(const platform::TLocaleEntorno& locale);

// The whole run; the arguments exclude the program name. `previo` ends the run once its log is
// open, before anything else (see FalloLocale). Returns the exit code.
int Ejecutar(const std::vector<std::string>& argumentos, const Fallo& previo = std::nullopt);

}  // namespace orbisal::app
