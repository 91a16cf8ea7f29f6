// One run's sequence, shared by orbisal and its preview: the log, the configuration, the
// connection, the warehouses, the period settings and the calculation, each early ending with
// its message. The run stores and commits; a preview computes the same and rolls back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/CalcNivInvMgrKav.h"
#include "app/ProgresoConsola.h"
#include "calc/CalcNivInvKav.h"
#include "config/ArchivoConfigCalcNivInv.h"
#include "config/ParametrosCapturaKav.h"
#include "log/ObserverTextFileKav.h"
#include "platform/StringList.h"

namespace orbisal::app {

// A preview's part in a run.
class IVistaPrevia : public calc::IVistaPrevia {
public:
    // Once the warehouses are chosen, before any is calculated, in the run's transaction.
    virtual void Antes(TkavCalcNivInvMgr& manager,
                       const config::TkavArchivoConfigCalcNivInv& configuracion) = 0;
};

// Where a run's log goes.
enum class TDestinoLog {
    Carpeta,         // calculo_<start>.log in the folder given (standard output if it is empty)
    SalidaEstandar,  // standard output
    Ninguno,         // nowhere: the ending message is all the caller reports
};

// How a run ended.
struct TFinal {
    bool Completo = false;  // the calculation ran to its end
    std::string Mensaje;    // otherwise what ended it, as the log has it (cp1252)
};

// Members are destroyed in the reverse of their order here, which is the order the run needs:
// the configuration first (it holds the password), then the parameter list, then the manager,
// which rolls back whatever a failure left uncommitted while the log it reports to still
// exists, and the log last.
class TCorrida {
public:
    // Without a view the run stores and commits; with one (borrowed) it is its preview.
    explicit TCorrida(IVistaPrevia* vista = nullptr);
    TCorrida(const TCorrida&) = delete;
    TCorrida& operator=(const TCorrida&) = delete;

    // Opens the log (`carpeta` is the argument as the command line gives it). False when it
    // cannot be created; the reason is then on standard output, as there is no log to hold it.
    bool AbrirLog(TDestinoLog destino, const std::string& carpeta = {});
    // The steps in order, up to the calculation's end; any failure's message is also logged.
    TFinal Correr(const std::string& argumentoConfiguracion);
    // Logs a message that ends the run before it starts (nothing is read or connected).
    void Registrar(const std::string& mensaje);
    // Closes the log; a failure to close it goes to the error stream.
    void CerrarLog() noexcept;
    // Called with the connection string before the first connection (see
    // TkavCalcNivInvMgr::AntesDeConectar).
    void AntesDeConectar(std::function<void(const std::string&)> paso) {
        manager_.AntesDeConectar = std::move(paso);
    }

private:
    std::optional<std::string> Calcular(const std::string& argumento);

    IVistaPrevia* vista_ = nullptr;  // borrowed
    bool conLog_ = false;
    platform::TStringList nombresAlmacenes_;
    std::unique_ptr<TProgresoConsola> progreso_;  // only on a terminal
    log::TkavObserverTextFile log_;
    TkavCalcNivInvMgr manager_;
    config::TkavParametrosCaptura parametros_;
    config::TkavArchivoConfigCalcNivInv configuracion_;
};

}  // namespace orbisal::app
