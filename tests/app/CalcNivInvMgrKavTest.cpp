/*
 * Tests TkavCalcNivInvMgr against a small company database that the run environment fills:
 * connecting (version check, role, connection names), listing warehouses, and running the
 * calculation with its messages, progress percentages, stored levels and transaction. The Manager
 * fixture fills the company, points XDG_DATA_DIRS at the environment's share folder, and attaches
 * a Recorder that keeps what the manager sends to its observer. Tests connect before reading the
 * database. Some build a fresh manager, so they see a manager's state from its connection on and
 * not the fixture's. Format settings are held at their defaults for the fixture's life, and the
 * expected dates depend on them.
 */
#include "app/CalcNivInvMgrKav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/RunEnvironment.h"
#include "db/DAErrors.h"
#include "platform/Clock.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Text1252.h"

namespace orbisal::app {
namespace {

using platform::Cp1252;

// Keeps every message in arrival order and, from each progress call, only the third argument, the
// percentage.
struct Recorder final : log::IkavObserver {
    virtual ~Recorder() = default;
    void Update(const std::string& m) override { mensajes.push_back(m); }
    void UpdateProgress(std::int32_t, std::int32_t, std::int32_t p) override {
        porcentajes.push_back(p);
    }
    std::vector<std::string> mensajes;
    std::vector<std::int32_t> porcentajes;
};

class Manager : public ::testing::Test {
protected:
    // The company is filled before anything connects. The variable set here is removed in the
    // destructor, so later tests in the same process do not inherit this environment's share
    // folder.
    Manager() {
        test::FillSmallCompany(env);
        setenv("XDG_DATA_DIRS", env.ShareFolder().c_str(), 1);
        manager.AttachObserver(&recorder);
    }
    ~Manager() override { unsetenv("XDG_DATA_DIRS"); }
    // The error starts as "old", so an empty result shows that ConnectEmpresa cleared it on
    // success. It is not just left untouched.
    std::string Connect(const std::string& user = "SYSDBA", const std::string& conexion = "Local") {
        std::string error = "old";
        manager.ConnectEmpresa(user, "masterkey", conexion, "EMPRESA", error);
        return error;
    }
    // One period from FECHA_INI_PER to FECHA_FIN_PER, with ELIMINAR_ATIPICOS at 0. The keys are
    // separated by \r\n.
    config::TkavParametrosCaptura Params() {
        config::TkavParametrosCaptura p;
        p.SetTexto(
            "TIPO_PERIODO=P\r\nPERIODOS=1\r\nELIMINAR_ATIPICOS=0\r\n"
            "FECHA_INI_PER=01/01/2024\r\nFECHA_FIN_PER=10/01/2024");
        return p;
    }

    test::RunEnvironment env;
    Recorder recorder;
    TkavCalcNivInvMgr manager;
    platform::ScopedFormatSettings settings{platform::TFormatSettings{}};
};

// Three cases: an empty VERSIONES_DB, 1153 and 1154. Only 1154 connects without a message. The
// refusal's two sentences are joined by a bare \r.
TEST_F(Manager, RefusesDatabasesOlderThanVersion1154) {
    const struct {
        const char* rows;
        bool ok;
    } cases[] = {
        {"", false},
        {"INSERT INTO VERSIONES_DB (VERSION_DB) VALUES (1153);", false},
        {"INSERT INTO VERSIONES_DB (VERSION_DB) VALUES (1154);", true},
    };
    for (const auto& c : cases) {
        env.Exec(std::string("DELETE FROM VERSIONES_DB;") + c.rows);
        // A fresh manager for each case, because the version is checked while connecting.
        TkavCalcNivInvMgr fresh;
        std::string error;
        fresh.ConnectEmpresa("SYSDBA", "masterkey", "Local", "EMPRESA", error);
        EXPECT_EQ(error, c.ok ? ""
                              : Cp1252("La base de datos EMPRESA no es compatible con la versión "
                                       "de este programa.\rConvierta la base de datos por medio "
                                       "del módulo \"Administración del sistema\"."))
            << c.rows;
    }
}

TEST_F(Manager, AsksForTheRoleUnlessTheUserIsExactlySysdba) {
    EXPECT_EQ(Connect("SYSDBA"), "");
    // Attached: the password's copies are gone from the parameters.
    EXPECT_TRUE(manager.Database().Connected());
    EXPECT_EQ(manager.Database().DBParams.Items(), (std::vector<std::string>{"user_name=SYSDBA"}));
    TkavCalcNivInvMgr other;
    std::string error;
    other.ConnectEmpresa("sysdba", "masterkey", "Local", "EMPRESA", error);
    EXPECT_EQ(other.Database().DBParams.Items(),
              (std::vector<std::string>{"user_name=sysdba", "sql_role_name=USUARIO_QUORVANE"}));
    EXPECT_EQ(other.Database().DBName, "xnet://" + env.DataFolder() + "EMPRESA.fdb");
    EXPECT_EQ(other.Database().Options.Charset, "ISO8859_1");
}

// The message names the unknown connection, and no attachment is made.
TEST_F(Manager, AnUnknownConnectionStopsWithTheHelpersMessage) {
    EXPECT_EQ(Connect("SYSDBA", "Nadie"),
              Cp1252("Error al seleccionar conexión. Nadie no existe."));
    EXPECT_FALSE(manager.Database().Connected());
}

// GetAlmacenes appends to the list, so "previo" stays first. When not connected it returns false
// with a message instead of throwing.
TEST_F(Manager, ListsTheWarehousesWithoutRaising) {
    platform::TStringList nombres{"previo"};
    std::string error;
    EXPECT_FALSE(manager.GetAlmacenes(nombres, error));  // not connected: a message, no raise
    EXPECT_FALSE(error.empty());
    Connect();
    EXPECT_TRUE(manager.GetAlmacenes(nombres, error));
    EXPECT_EQ(nombres.Items(),
              (std::vector<std::string>{"previo", "Central", "Norte", "Sin perfil"}));
}

// "Inexistente" is not in the database. It is still logged with 0 articles and counted among the 3
// warehouses. The fixed clock makes each start and end time the same text. After the run the
// transaction is inactive, because everything was committed at the end.
TEST_F(Manager, ReportsEachWarehouseAndCommitsOnceAtTheEnd) {
    Connect();
    for (const char* nombre : {"Central", "Norte", "Inexistente"}) manager.AddAlmacen(nombre);
    for (const char* dia : {"1", "2", "3", "4", "5", "6", "7"}) manager.AddDiaLaboral(dia);
    const platform::ScopedClock clock(platform::EncodeDateTime(2024, 2, 3, 4, 5, 6));
    manager.RunCalculo(Params());
    EXPECT_FALSE(manager.Transaction().Active());
    const std::vector<std::string> expected = {
        Cp1252("Almacén: Central"),         " Hora de inicio: 03/02/2024 04:05:06",
        " Hora final: 03/02/2024 04:05:06", Cp1252(" 3 artículos fueron procesados."),
        Cp1252("Almacén: Norte"),           " Hora de inicio: 03/02/2024 04:05:06",
        " Hora final: 03/02/2024 04:05:06", Cp1252(" 2 artículos fueron procesados."),
        Cp1252("Almacén: Inexistente"),     " Hora de inicio: 03/02/2024 04:05:06",
        " Hora final: 03/02/2024 04:05:06", Cp1252(" 0 artículos fueron procesados."),
        " 3 almacenes fueron procesados."};
    EXPECT_EQ(recorder.mensajes, expected);
    EXPECT_EQ(env.Levels(),
              "1/1:15.00000/5.00000/8.00000 2/1:0.00000/0.00000/0.00000 "
              "1/2:4.00000/1.00000/2.00000 4/2:20.00000/5.00000/8.00000");
}

// The version and the list, and each warehouse's id and profile, are read in one request each.
// Where the server refuses such a joint statement (here a user's role lacks one table), each
// statement runs alone as before: the refusal is the one that statement gives, at its point of
// the log, and what the role may read is read.
TEST_F(Manager, ARefusedJointStatementFailsWhereItsStatementAloneWould) {
    // First, with ALMACENES revoked from the role, connecting still succeeds and only the listing
    // fails with the server's text. Then, with the profile table revoked, the listing works and
    // the run throws. The log at that point holds only Central's header and start time.
    env.Exec("GRANT USUARIO_QUORVANE TO PRUEBA;");
    {
        env.Exec("REVOKE SELECT ON ALMACENES FROM USUARIO_QUORVANE;");
        TkavCalcNivInvMgr m;
        std::string error;
        m.ConnectEmpresa("PRUEBA", "masterkey", "Local", "EMPRESA", error);
        EXPECT_EQ(error, "");  // the version is read
        platform::TStringList nombres;
        EXPECT_FALSE(m.GetAlmacenes(nombres, error));
        EXPECT_NE(error.find("no permission for SELECT access to TABLE ALMACENES"),
                  std::string::npos)
            << error;
    }
    env.Exec("GRANT SELECT ON ALMACENES TO USUARIO_QUORVANE;");
    env.Exec("REVOKE SELECT ON PERFIL_DIAS_INV_ALMACENES FROM USUARIO_QUORVANE;");
    EXPECT_EQ(Connect("PRUEBA"), "");
    platform::TStringList nombres;
    std::string error;
    EXPECT_TRUE(manager.GetAlmacenes(nombres, error)) << error;
    EXPECT_EQ(nombres.Items(), (std::vector<std::string>{"Central", "Norte", "Sin perfil"}));
    manager.AddAlmacen("Central");
    manager.AddDiaLaboral("1");
    const platform::ScopedClock clock(platform::EncodeDateTime(2024, 2, 3, 4, 5, 6));
    EXPECT_THAT([&] { manager.RunCalculo(Params()); },
                ::testing::ThrowsMessage<db::EFirebirdError>(::testing::HasSubstr(
                    "no permission for SELECT access to TABLE PERFIL_DIAS_INV_ALMACENES")));
    EXPECT_EQ(recorder.mensajes,
              (std::vector<std::string>{Cp1252("Almacén: Central"),
                                        " Hora de inicio: 03/02/2024 04:05:06"}));
}

// A joint statement the server refuses although each of its statements alone runs: the run
// reads the version and the list apart and ends as it would have.
TEST_F(Manager, AJointStatementTheServerRefusesFallsBackToEachAlone) {
    // The joint query is replaced by one on a missing table. Connecting, listing and the run still
    // succeed through the separate statements. The result is Norte's two level rows, the same as
    // in the full run.
    manager.ConsultaConjunta().Clear();
    manager.ConsultaConjunta().Add("SELECT VERSION_DB, 1 AS E_, NOMBRE FROM TABLA_QUE_NO_EXISTE");
    EXPECT_EQ(Connect(), "");
    platform::TStringList nombres;
    std::string error;
    EXPECT_TRUE(manager.GetAlmacenes(nombres, error)) << error;
    EXPECT_EQ(nombres.Items(), (std::vector<std::string>{"Central", "Norte", "Sin perfil"}));
    manager.AddAlmacen("Norte");
    for (const char* dia : {"1", "2", "3", "4", "5", "6", "7"}) manager.AddDiaLaboral(dia);
    manager.RunCalculo(Params());
    EXPECT_EQ(env.Levels(), "1/2:4.00000/1.00000/2.00000 4/2:20.00000/5.00000/8.00000");
}

// A percentage goes out before each warehouse: i*100/n for i from 0 to n-1, and 100 is never sent.
// With n=8 the halves round to the even neighbour: 12.5 gives 12, 37.5 gives 38, 62.5 gives 62 and
// 87.5 gives 88. The warehouses A0 to An-1 do not exist, so each warehouse processes no articles.
TEST_F(Manager, SendsTheShareOfWarehousesFinishedBeforeEach) {
    Connect();
    for (int n : {5, 8}) {
        TkavCalcNivInvMgr m;
        Recorder r;
        m.Attach(&r);  // the interface's Attach works as AttachObserver does
        std::string error;
        m.ConnectEmpresa("SYSDBA", "masterkey", "Local", "EMPRESA", error);
        for (int i = 0; i < n; ++i) m.AddAlmacen("A" + std::to_string(i));
        const platform::ScopedClock midnight(platform::EncodeDateTime(2024, 2, 3, 0, 0, 0));
        m.RunCalculo(Params());
        const std::vector<std::int32_t> expected =
            n == 5 ? std::vector<std::int32_t>{0, 20, 40, 60, 80}
                   : std::vector<std::int32_t>{0, 12, 25, 38, 50, 62, 75, 88};
        EXPECT_EQ(r.porcentajes, expected);
        // At exactly midnight the start time prints the date without a time.
        EXPECT_EQ(r.mensajes[1], " Hora de inicio: 03/02/2024");  // midnight: the date alone
    }
}

// Day "9" leaves no working day, so the first article with sales divides by zero. The run throws,
// and its transaction is still open afterwards. It is rolled back when m is destroyed at the end
// of the block, so no level stays stored.
TEST_F(Manager, AFailedRunIsRolledBackWhenTheManagerGoes) {
    {
        TkavCalcNivInvMgr m;
        std::string error;
        m.ConnectEmpresa("SYSDBA", "masterkey", "Local", "EMPRESA", error);
        m.AddAlmacen("Central");
        m.AddAlmacen("Norte");
        m.AddDiaLaboral("9");  // no working day: the first article with sales divides by zero
        EXPECT_THROW(m.RunCalculo(Params()), platform::EZeroDivide);
        EXPECT_TRUE(m.Transaction().Active());
    }
    EXPECT_EQ(env.Levels(), "");
}

}  // namespace
}  // namespace orbisal::app
