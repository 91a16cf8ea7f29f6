// The data-access layer through a real Firebird server on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "db/DAErrors.h"
#include "db/DAIBCQuery.h"
#include "db/DAIBCStoredProc.h"
#include "db/TestDatabase.h"
#include "tools/gendb/CompanyDb.h"

namespace orbisal::db {
namespace {

using ::testing::HasSubstr;

class Server : public ::testing::Test {
protected:
    void SetUp() override {
        server = test::TestServer();
        if (server == nullptr) GTEST_SKIP() << "no test server (scripts/fbserver start)";
        path = server->Folder + "/server-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".fdb";
        url = "inet://" + server->Host + "/" + path;
        tools::CreateCompanyDatabase(tools::DatabaseOptions(url, "SYSDBA", server->Password), true);
        tools::GrantRole(tools::DatabaseOptions(url, "SYSDBA", server->Password), "ORBISAL");
    }
    void TearDown() override {
        if (server == nullptr) return;
        auto a =
            firebird::Attachment::Attach(tools::DatabaseOptions(url, "SYSDBA", server->Password));
        a->DropDatabase();
    }
    // A connection as the run makes it: a user that is not SYSDBA, with the suite's role.
    void Connect(TkavDADatabase& database, TkavDATransaction& transaction,
                 const std::string& password) {
        database.DBName = url;
        database.DBParams = {"user_name=ORBISAL", "password=" + password,
                             "sql_role_name=USUARIO_QUORVANE"};
        database.Options.Charset = "ISO8859_1";
        transaction.SetTPBMode(TTPBMode::tpbDefault);
        transaction.TRParams = {"read_committed", "rec_version", "nowait"};
        transaction.SetDefaultDatabase(&database);
    }

    const test::ServerInfo* server = nullptr;
    std::string path, url;
};

TEST_F(Server, RunsThroughTheNetworkWithTheRole) {
    TkavDADatabase database;
    TkavDATransaction transaction;
    Connect(database, transaction, server->UserPassword);
    TkavDAQuery q;
    q.SetDatabase(&database), q.SetTransaction(&transaction);
    q.SelectSQL().Add("SELECT RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') AS P,");
    q.SelectSQL().Add("RDB$GET_CONTEXT('SYSTEM', 'WIRE_ENCRYPTED') AS W, CURRENT_ROLE AS R");
    q.SelectSQL().Add("FROM RDB$DATABASE");
    q.ExecuteQuery();
    EXPECT_EQ(q.FieldByName("P").AsString(), "TCPv4");
    EXPECT_EQ(q.FieldByName("W").AsString(), "TRUE");
    EXPECT_EQ(q.FieldByName("R").AsString(), "USUARIO_QUORVANE");
    TkavDAStoredProc act;
    act.SetDatabase(&database), act.SetTransaction(&transaction);
    act.SetStoredProcName("ACT_NIVELES_ARTICULOS");
    act.ParamByName("V_ALMACEN_ID").SetAsInteger(1);
    act.ParamByName("V_ARTICULO_ID").SetAsInteger(2);
    act.ParamByName("V_INVENTARIO_MAXIMO").SetAsFloat(3);
    act.ParamByName("V_INVENTARIO_MINIMO").SetAsFloat(1);
    act.ParamByName("V_PUNTO_REORDEN").SetAsFloat(2);
    act.ExecuteProcedure();
    transaction.Commit();
}

TEST_F(Server, AWrongPasswordIsRefusedWithoutShowingIt) {
    TkavDADatabase database;
    TkavDATransaction transaction;
    Connect(database, transaction, "no-es-la-clave");
    try {
        database.Connect();
        FAIL();
    } catch (const EFirebirdError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Your user name and password are not defined"));
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("no-es-la-clave")));
    }
}

TEST_F(Server, ARowHeldByAnotherTransactionFailsAtOnceWithALockConflict) {
    {  // the row exists: both transactions update it
        auto a =
            firebird::Attachment::Attach(tools::DatabaseOptions(url, "SYSDBA", server->Password));
        tools::RunScript(*a, "INSERT INTO NIVELES_ARTICULOS VALUES (5, 1, 0, 0, 0);");
    }
    TkavDADatabase one, two;
    TkavDATransaction t1, t2;
    Connect(one, t1, server->UserPassword);
    Connect(two, t2, server->UserPassword);
    TkavDAStoredProc a, b;
    for (auto [sp, db, t] : {std::tuple{&a, &one, &t1}, std::tuple{&b, &two, &t2}}) {
        sp->SetDatabase(db), sp->SetTransaction(t);
        sp->SetStoredProcName("ACT_NIVELES_ARTICULOS");
        sp->ParamByName("V_ALMACEN_ID").SetAsInteger(1);
        sp->ParamByName("V_ARTICULO_ID").SetAsInteger(5);
        sp->ParamByName("V_INVENTARIO_MAXIMO").SetAsFloat(1);
        sp->ParamByName("V_INVENTARIO_MINIMO").SetAsFloat(1);
        sp->ParamByName("V_PUNTO_REORDEN").SetAsFloat(1);
    }
    a.ExecuteProcedure();
    try {
        b.ExecuteProcedure();
        FAIL();
    } catch (const EFirebirdError& e) {
        EXPECT_TRUE(e.ErrorCode() == kLockConflict || e.SecondCode() == kUpdateConflict)
            << e.ErrorCode() << " " << e.what();
    }
    t2.Rollback();
    t1.Commit();
}

}  // namespace
}  // namespace orbisal::db
