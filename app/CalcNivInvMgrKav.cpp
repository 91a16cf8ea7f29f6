// Calculation manager.
#include "app/CalcNivInvMgrKav.h"

#include "db/DAErrors.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/Secret.h"
#include "platform/StopSignals.h"
#include "platform/Text1252.h"

namespace orbisal::app {

TkavCalcNivInvMgr::TkavCalcNivInvMgr() {
    qryNombres_.SelectSQL().Add("SELECT NOMBRE");
    qryNombres_.SelectSQL().Add("FROM ALMACENES");
    qryIdAlmacen_.SelectSQL().Add("SELECT ALMACEN_ID");
    qryIdAlmacen_.SelectSQL().Add("FROM ALMACENES");
    qryIdAlmacen_.SelectSQL().Add("WHERE NOMBRE = :NOMBRE");
    qryVersion_.SelectSQL().Add("SELECT MAX(VERSION_DB) AS VERSION_DB");
    qryVersion_.SelectSQL().Add("FROM VERSIONES_DB");
    // The aggregate's one row joined to every warehouse, in the list's own order; E_ is null
    // when there is none. The procedures' parameters follow as rows of their own (K, N, P).
    for (const char* line :
         {"SELECT V.VERSION_DB, L.E_, L.NOMBRE, L.ALMACEN_ID, NULL AS K, NULL AS N, NULL AS P",
          "FROM (SELECT MAX(VERSION_DB) AS VERSION_DB FROM VERSIONES_DB) V",
          "LEFT JOIN (SELECT 1 AS E_, NOMBRE, ALMACEN_ID FROM ALMACENES) L ON 1 = 1"})
        consultaInicio_.Add(line);
    // The first warehouse of the name, with its first profile; PERFIL_ALMACEN_ID is null when
    // it has none.
    for (const char* line :
         {"SELECT A.ALMACEN_ID, P.ALMACEN_ID AS PERFIL_ALMACEN_ID,",
          "P.PERFIL_DIAS_INV_ALMACEN_ID, P.APLICA_SALIDAS_TRASPASOS", "FROM ALMACENES A",
          "LEFT JOIN PERFIL_DIAS_INV_ALMACENES P ON P.ALMACEN_ID = A.ALMACEN_ID",
          "WHERE A.NOMBRE = :NOMBRE"})
        qryAlmacen_.SelectSQL().Add(line);
}

TkavCalcNivInvMgr::~TkavCalcNivInvMgr() {
    platform::SetStopAction({});  // nothing to cancel from here on: the connection goes
    try {
        if (transaction_.Active()) transaction_.Rollback();
    } catch (...) {  // the connection's close rolls back what is left
    }
}

void TkavCalcNivInvMgr::ConnectEmpresa(const std::string& usuario, const std::string& password,
                                       const std::string& conexion, const std::string& empresa,
                                       std::string& error) {
    error.clear();
    funciones_.NombreConexion = conexion;
    funciones_.Usuario = usuario;
    funciones_.Password = password;
    funciones_.NombreEmpresa = empresa;
    // Every copy of the password made here is wiped once the attachment is made or has failed.
    struct WipePassword {
        TkavCalcNivInvMgr& m;
        ~WipePassword() { m.WipePassword(); }
    } wipe{*this};

    database_.LibraryName = "fbclient.dll";
    database_.DBParams.Clear();
    database_.DBParams.Add("user_name=" + usuario);
    std::string secret;
    secret.reserve(9 + password.size());  // one buffer: no reallocation leaves a copy behind
    secret.append("password=").append(password);
    database_.DBParams.Add(std::move(secret));
    if (usuario != "SYSDBA") database_.DBParams.Add("sql_role_name=USUARIO_QUORVANE");
    database_.Options.Charset = "ISO8859_1";

    std::string ruta;
    funciones_.GetRutaBD("EM", error, ruta, true);
    // The helper's own message says what is wrong (an unknown connection); connecting to an
    // empty path would only hide it behind the client library's complaint.
    if (!error.empty()) return;
    database_.DBName = ruta;
    if (AntesDeConectar) AntesDeConectar(ruta);

    transaction_.SetTPBMode(db::TTPBMode::tpbDefault);
    transaction_.TRParams.Clear();
    for (const char* item : {"read_committed", "rec_version", "nowait"})
        transaction_.TRParams.Add(item);
    transaction_.SetDefaultDatabase(&database_);
    for (db::TkavDAQuery* q :
         {&qryNombres_, &qryIdAlmacen_, &qryVersion_, &qryInicio_, &qryAlmacen_}) {
        q->SetDatabase(&database_);
        q->SetTransaction(&transaction_);
    }
    calc_.SetTransaction(transaction_);

    const std::int32_t version = VersionBDOConversion(empresa);
    // Connected: a stop from now on has the engine cancel the run's work; one that came
    // while connecting ends the run here.
    platform::SetStopAction([this] { database_.CancelOperation(); });
    platform::CheckStop();
    if (version < 1154)
        // The company name is already cp1252: only the literal text is converted.
        error = "La base de datos " + empresa +
                platform::Cp1252(
                    " no es compatible con la versión de este programa.\r"
                    "Convierta la base de datos por medio del módulo "
                    "\"Administración del sistema\".");
}

void TkavCalcNivInvMgr::WipePassword() noexcept {
    platform::Wipe(funciones_.Password);
    for (std::int32_t i = database_.DBParams.Count() - 1; i >= 0; --i)
        if (database_.DBParams[i].starts_with("password=")) database_.DBParams.WipeItem(i);
}

// The database's version, read on the first request: a file that another release of the
// engine wrote (its on-disk structure) fails there with the engine's message, to which the run
// adds how to convert it, since no setting of this machine opens it.
std::int32_t TkavCalcNivInvMgr::VersionBDOConversion(const std::string& empresa) {
    try {
        return VersionYAlmacenes();
    } catch (const db::EFirebirdError& e) {
        if (e.ErrorCode() != db::kWrongOds) throw;
        throw db::EFirebirdError(
            std::string(e.what()) + "\r\n" + "La base de datos " + empresa +
                platform::Cp1252(
                    " tiene el formato de otra versión de Firebird, que este equipo no abre.\r\n"
                    "Conviértala respaldándola con gbak (gbak -b) donde se abre y "
                    "restaurándola con el gbak de este equipo (gbak -c)."),
            {e.Codes(), e.Messages(), e.SqlState()});
    }
}

std::int32_t TkavCalcNivInvMgr::GetVersionBD() {
    qryVersion_.Close();
    qryVersion_.ExecuteQuery();
    return qryVersion_.Eof() ? 0 : qryVersion_.FieldByName("VERSION_DB").AsInteger();
}

// The version, and the list GetAlmacenes then hands out, in one request. Where the server
// refuses the joint statement, each is read by itself as before: whatever is wrong is then
// reported by the statement that meets it, with its own message and at its own point.
std::int32_t TkavCalcNivInvMgr::VersionYAlmacenes() {
    nombresLeidos_.reset();
    idsLeidos_.clear();
    database_.Connect();  // a file the engine cannot open is refused here, as before
    // The procedures' parameters, asked with them, spare the batches' preparation a request.
    const std::vector<db::TkavDAStoredProc*> procedimientos =
        db::TkavDAStoredProc::ToDescribe(calc_.Procedimientos());
    qryInicio_.SelectSQL().Clear();
    for (const std::string& line : consultaInicio_) qryInicio_.SelectSQL().Add(line);
    if (!procedimientos.empty())
        qryInicio_.SelectSQL().Add("UNION ALL SELECT NULL, NULL, NULL, NULL, K, N, P FROM (" +
                                   db::TkavDAStoredProc::DescribeQuery(procedimientos.size()) +
                                   ") D");
    try {
        for (std::size_t k = 0; k < procedimientos.size(); ++k)
            qryInicio_.ParamByName("PROCEDIMIENTO_" + std::to_string(k))
                .SetAsString(procedimientos[k]->StoredName());
        qryInicio_.Close();
        qryInicio_.ExecuteQuery();
        // The aggregate gives one row whatever the table holds, and it comes first.
        const std::int32_t version =
            qryInicio_.Eof() ? 0 : qryInicio_.FieldByName("VERSION_DB").AsInteger();
        platform::TStringList nombres;
        std::vector<db::TkavDAStoredProc::TFilaParametro> parametros;
        for (; !qryInicio_.Eof(); qryInicio_.Next()) {
            if (!qryInicio_.FieldByName("K").IsNull()) {
                parametros.push_back(
                    {static_cast<std::size_t>(qryInicio_.FieldByName("K").AsLargeInt()),
                     qryInicio_.FieldByName("N").AsLargeInt(),
                     qryInicio_.FieldByName("P").AsString()});
            } else if (!qryInicio_.FieldByName("E_").IsNull()) {
                nombres.Add(qryInicio_.FieldByName("NOMBRE").AsString());
                Previsto(nombres[nombres.Count() - 1], qryInicio_.FieldByName("ALMACEN_ID"));
            }
        }
        qryInicio_.Close();
        nombresLeidos_ = std::move(nombres);
        if (!procedimientos.empty())
            db::TkavDAStoredProc::Described(procedimientos, std::move(parametros));
        return version;
    } catch (const db::EFirebirdError& e) {
        if (e.ErrorCode() == db::kCancelled) throw;  // a stop, not a refusal
        qryInicio_.Close();
    }
    return GetVersionBD();
}

// The id a warehouse of this name is expected to have when the run reaches it: the first one
// listed that is a whole number. Only a guess: each warehouse's id is still read at its turn.
void TkavCalcNivInvMgr::Previsto(const std::string& nombre, const db::TField& almacen) {
    db::firebird::Value id;
    almacen.GetValue(id);
    if (id.kind == db::firebird::Value::Kind::Int && id.i >= INT32_MIN && id.i <= INT32_MAX &&
        !idsLeidos_.contains(nombre))
        idsLeidos_.emplace(nombre, static_cast<std::int32_t>(id.i));
}

bool TkavCalcNivInvMgr::GetAlmacenes(platform::TStringList& lista, std::string& error) {
    if (nombresLeidos_) {
        for (const std::string& nombre : *nombresLeidos_) lista.Add(nombre);
        nombresLeidos_.reset();  // once: a later call asks the database
        return true;
    }
    bool ok = true;
    try {
        qryNombres_.Close();
        qryNombres_.ExecuteQuery();
        for (; !qryNombres_.Eof(); qryNombres_.Next())
            lista.Add(qryNombres_.FieldByName("NOMBRE").AsString());
    } catch (const std::exception& e) {
        error = e.what();
        ok = false;
    }
    qryNombres_.Close();
    return ok;
}

void TkavCalcNivInvMgr::NotifyProgress() {
    TkavSubject::NotifyProgress(actual_, total_, porcentaje_);
}

void TkavCalcNivInvMgr::SetVistaPrevia(calc::IVistaPrevia* vista) noexcept {
    vistaPrevia_ = vista;
    calc_.SetVistaPrevia(vista);
}

namespace {

// The profile as the calculation reads it from its own query; none where a value would not read
// the same way (the calculation then asks, and meets it at its own point).
std::optional<calc::TkavCalcNivInv::TPerfilAlmacen> PerfilLeido(db::TkavDAQuery& q) {
    calc::TkavCalcNivInv::TPerfilAlmacen p;
    if (q.FieldByName("PERFIL_ALMACEN_ID").IsNull()) return p;
    try {
        p.Existe = true;
        p.Id = q.FieldByName("PERFIL_DIAS_INV_ALMACEN_ID").AsInteger();
        p.AplicaSalidasTraspasos = q.FieldByName("APLICA_SALIDAS_TRASPASOS").AsBoolean();
    } catch (const db::EDatabaseError&) {
        return std::nullopt;
    } catch (const platform::EConvertError&) {
        return std::nullopt;
    }
    return p;
}

}  // namespace

// The warehouse's id by its name, and its profile for the calculation from the same request.
// Where the server refuses the joint statement, the id is read by itself as before and the
// calculation reads the profile where it always did, so that a failure of either is reported
// at the same point of the log; the rest of the run asks apart.
std::int32_t TkavCalcNivInvMgr::IdAlmacen(const std::string& nombre) {
    calc_.PerfilAlmacen.reset();
    if (almacenConjunto_) {
        try {
            return IdYPerfil(nombre);
        } catch (const db::EFirebirdError& e) {
            if (e.ErrorCode() == db::kCancelled) throw;  // a stop, not a refusal
            qryAlmacen_.Close();
            calc_.PerfilAlmacen.reset();
            almacenConjunto_ = false;
        }
    }
    qryIdAlmacen_.Close();
    qryIdAlmacen_.ParamByName("NOMBRE").SetAsString(nombre);
    qryIdAlmacen_.ExecuteQuery();
    const std::int32_t id =
        qryIdAlmacen_.Eof() ? 0 : qryIdAlmacen_.FieldByName("ALMACEN_ID").AsInteger();
    qryIdAlmacen_.Close();
    return id;
}

std::int32_t TkavCalcNivInvMgr::IdYPerfil(const std::string& nombre) {
    qryAlmacen_.Close();
    qryAlmacen_.ParamByName("NOMBRE").SetAsString(nombre);
    qryAlmacen_.ExecuteQuery();
    std::int32_t id = 0;
    if (!qryAlmacen_.Eof()) {
        id = qryAlmacen_.FieldByName("ALMACEN_ID").AsInteger();
        // The join matches the profile to the id as stored; the calculation's own query to
        // the id as read. They agree when the id is a whole number and a warehouse's: a
        // missing or null one is looked up as 0.
        db::firebird::Value almacen;
        qryAlmacen_.FieldByName("ALMACEN_ID").GetValue(almacen);
        if (almacen.kind == db::firebird::Value::Kind::Int)
            calc_.PerfilAlmacen = PerfilLeido(qryAlmacen_);
    }
    qryAlmacen_.Close();
    return id;
}

void TkavCalcNivInvMgr::RunCalculo(const config::TkavParametrosCaptura& parametros) {
    ventaPromedio_ = std::make_unique<calc::TVentaPromedioDiaria>(parametros);
    ventaPromedio_->Observador = vistaPrevia_;
    calc_.SetVentaPromedioDiaria(*ventaPromedio_);
    calc_.SetDiasLaborales(diasLaborales_);
    procesados_ = 0;
    for (std::int32_t i = 0; i < almacenes_.Count(); ++i) {
        const std::string& nombre = almacenes_[i];
        calc_.AlmacenId = IdAlmacen(nombre);
        // The ids the warehouses after this one are expected to have.
        calc_.AlmacenesPrevistos.clear();
        for (std::int32_t j = i + 1; j < almacenes_.Count(); ++j)
            if (const auto id = idsLeidos_.find(almacenes_[j]); id != idsLeidos_.end())
                calc_.AlmacenesPrevistos.push_back(id->second);

        total_ = almacenes_.Count();
        actual_ = i + 1;
        // The share of warehouses finished before this one.
        porcentaje_ = platform::RoundToInt32(static_cast<double>(i) / total_ * 100);
        platform::CheckStop();
        Publish(platform::Cp1252("Almacén: ") + platform::VisibleText(nombre));
        NotifyProgress();
        Publish(" Hora de inicio: " + platform::DateTimeToStr(platform::Now()));
        numArticulos_ = 0;
        numArticulos_ = calc_.Calcular();
        Publish(" Hora final: " + platform::DateTimeToStr(platform::Now()));
        Publish(" " + std::to_string(numArticulos_) +
                platform::Cp1252(" artículos fueron procesados."));
        ++procesados_;
    }
    Publish(" " + std::to_string(procesados_) + " almacenes fueron procesados.");
    // The log is on disk before the levels are committed: a log that cannot be written
    // fails the run instead of leaving committed levels without their record.
    FlushObservers();
    calc_.FlushObservers();
    if (vistaPrevia_) {
        transaction_.Rollback();
    } else {
        // A stop that reaches the commit would leave stored levels behind a run that looks
        // stopped: from here on the run ends as it would have. One that came first ends it.
        if (!platform::IgnoreStopRequests()) platform::CheckStop();
        transaction_.Commit();
    }
}

}  // namespace orbisal::app
