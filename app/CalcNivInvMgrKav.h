// The database side of a run: connects to the company database and checks its version, lists
// the warehouses, and runs the warehouse calculation over the chosen ones inside one
// transaction, committed only when every warehouse is done.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "calc/CalcNivInvKav.h"
#include "calc/VentaPromedioDiaria.h"
#include "config/ParametrosCapturaKav.h"
#include "db/DAIBCDatabase.h"
#include "db/DAIBCQuery.h"
#include "db/FuncionesMantenimientoDB.h"
#include "log/SubjectObserverKav.h"
#include "platform/StringList.h"

namespace orbisal::app {

class TkavCalcNivInvMgr final : public log::TkavSubject {
public:
    TkavCalcNivInvMgr();
    ~TkavCalcNivInvMgr();  // rolls back a transaction that a failure left open
    TkavCalcNivInvMgr(const TkavCalcNivInvMgr&) = delete;
    TkavCalcNivInvMgr& operator=(const TkavCalcNivInvMgr&) = delete;

    // Configures connection and transaction and checks the database version. The error text is
    // empty on success; a failure of the database layer is raised.
    // Wipes and drops every copy of the password it holds (ConnectEmpresa does it on return).
    void WipePassword() noexcept;
    void ConnectEmpresa(const std::string& usuario, const std::string& password,
                        const std::string& conexion, const std::string& empresa,
                        std::string& error);
    std::int32_t GetVersionBD();
    // Appends every warehouse name; never raises (false with the failure's message).
    bool GetAlmacenes(platform::TStringList& lista, std::string& error);
    void AddAlmacen(const std::string& nombre) { almacenes_.Add(nombre); }
    void AddDiaLaboral(const std::string& dia) { diasLaborales_.Add(dia); }
    void AttachObserver(log::IkavObserver* observer) { TkavSubject::Attach(observer); }
    void AttachObserverCalc(log::IkavObserver* observer) { calc_.Attach(observer); }
    // The interface's Attach does what AttachObserver does.
    void Attach(log::IkavObserver* observer) override { AttachObserver(observer); }
    void RunCalculo(const config::TkavParametrosCaptura& parametros);
    void NotifyProgress();

    // The run's mode. Without a view (the default) it stores every level and commits at its
    // end. With a view (borrowed) it is a preview: it stores nothing, shows the view every
    // evaluation and article, and rolls back at its end.
    void SetVistaPrevia(calc::IVistaPrevia* vista) noexcept;

    // The run's connection and transaction, for reading in it before the calculation.
    db::TkavDADatabase& Database() noexcept { return database_; }
    db::TkavDATransaction& Transaction() noexcept { return transaction_; }

    // The statement that reads the version and the warehouse list in one request; a test makes
    // the server refuse it.
    platform::TStringList& ConsultaConjunta() noexcept { return consultaInicio_; }

    // Called with the connection string once it is known, before the first connection: a run
    // started as root changes user there (ActuarComoDuenoDeLaBase).
    std::function<void(const std::string& baseDeDatos)> AntesDeConectar;

private:
    std::int32_t VersionBDOConversion(const std::string& empresa);
    std::int32_t VersionYAlmacenes();
    std::int32_t IdAlmacen(const std::string& nombre);
    std::int32_t IdYPerfil(const std::string& nombre);
    void Previsto(const std::string& nombre, const db::TField& almacen);
    // Declared so that destruction runs in the order the run needs: the run's lists, the
    // location helper, the calculation and its average daily sales, the five queries, the
    // transaction and last the connection.
    db::TkavDADatabase database_;
    db::TkavDATransaction transaction_;
    db::TkavDAQuery qryVersion_;
    db::TkavDAQuery qryIdAlmacen_;
    db::TkavDAQuery qryNombres_;
    db::TkavDAQuery qryInicio_;  // the version, the warehouse list and the procedures together
    platform::TStringList consultaInicio_;  // its version and list, without the procedures
    db::TkavDAQuery qryAlmacen_;            // a warehouse's id and its profile together
    // The warehouse list read with the version, for the next GetAlmacenes.
    std::optional<platform::TStringList> nombresLeidos_;
    // The ids listed with those names, by name: the run's expected warehouses.
    std::map<std::string, std::int32_t> idsLeidos_;
    // False once the server refused qryAlmacen_: the rest of the run asks apart.
    bool almacenConjunto_ = true;
    std::unique_ptr<calc::TVentaPromedioDiaria> ventaPromedio_;  // one per run
    calc::TkavCalcNivInv calc_;
    db::TkavFuncionesMantenimientoBD funciones_;
    platform::TStringList diasLaborales_;
    platform::TStringList almacenes_;
    calc::IVistaPrevia* vistaPrevia_ = nullptr;  // borrowed; none on a run that stores
    std::int32_t procesados_ = 0, numArticulos_ = 0, actual_ = 0, total_ = 0, porcentaje_ = 0;
};

}  // namespace orbisal::app
