// The data-access layer through a real Firebird server on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "db/DAErrors.h"
#include "db/DAIBCQuery.h"
#include "db/DAIBCStoredProc.h"
#include "db/TestDatabase.h"
#include "db/firebird/Values.h"
#include "platform/Convert.h"
#include "tools/gendb/CompanyDb.h"

namespace orbisal::db {
namespace {

using ::testing::HasSubstr;

class Server : public ::testing::Test {
protected:
    // Skips when no server is running. Otherwise it creates a fresh company database whose file
    // name carries the process ID and the test name, so concurrent runs and tests do not collide,
    // then grants the role.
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
        // A skipped test created no database to drop.
        if (server == nullptr) return;
        // Drops the test's database through a SYSDBA attachment.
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
        // nowait makes a locked row fail at once instead of waiting, which the lock-conflict test
        // depends on.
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
    // One row of context values: the network protocol, whether the wire is encrypted, and the
    // active role.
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
    // Runs the procedure as the non-SYSDBA user under the role, then commits.
    act.ExecuteProcedure();
    transaction.Commit();
}

TEST_F(Server, AWrongPasswordIsRefusedWithoutShowingIt) {
    TkavDADatabase database;
    TkavDATransaction transaction;
    Connect(database, transaction, "no-es-la-clave");
    try {
        // Connect is called directly, because the wrong password must fail at attachment.
        database.Connect();
        FAIL();
    } catch (const EFirebirdError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Your user name and password are not defined"));
        // The message must not echo the password that was given.
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("no-es-la-clave")));
    }
}

TEST_F(Server, ARowHeldByAnotherTransactionFailsAtOnceWithALockConflict) {
    {  // the row exists: both transactions update it
        // Seeds article 5 through a separate SYSDBA attachment, which closes at the end of the
        // block.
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
    // The first call holds the row in t1, so the second call meets a held row.
    a.ExecuteProcedure();
    try {
        b.ExecuteProcedure();
        FAIL();
    } catch (const EFirebirdError& e) {
        // Either code is accepted: the conflict may be reported as a lock conflict, or as an
        // update conflict in the secondary code.
        EXPECT_TRUE(e.ErrorCode() == kLockConflict || e.SecondCode() == kUpdateConflict)
            << e.ErrorCode() << " " << e.what();
    }
    // Rolls back the loser, then commits the winner.
    t2.Rollback();
    t1.Commit();
}

// What a newer engine computes in wider types than the program reads (sums and products of
// scaled numbers in 128 bits, time stamps with a time zone) arrives as an older engine sends it:
// the same exact values, and an overflow where the older engine overflows. A decimal float,
// which no older engine has, is read exactly by a client that knows it and refused by one that
// does not; it is never read as another type.
TEST_F(Server, ValuesOfWiderTypesReadAsAnOlderEngineGivesThem) {
    auto a = firebird::Attachment::Attach(tools::DatabaseOptions(url, "SYSDBA", server->Password));
    const firebird::Version engine = a->EngineVersion();
    const firebird::Version client = firebird::ClientVersion("");
    EXPECT_GE(engine.Major, 3);
    EXPECT_GE(client.Major, 3);
    // Decimal float exists only on engine 4 and later, so that case runs only there.
    const bool decfloat = engine.Major >= 4;
    // Each case holds a statement, its expected text, its expected column type, and whether it
    // runs. For example, 4611686018427.38750 + 1.5 gives 4611686018428.88750, printed without the
    // trailing zero. 99999999.5 squared needs scale 10 and about 26 digits, beyond 64 bits, so it
    // overflows.
    const struct {
        const char* sql;
        const char* value;  // null: the statement fails with an overflow
        firebird::ColumnType type;
        bool run;
    } cases[] = {
        {"SELECT SUM(X) FROM (SELECT CAST(4611686018427.38750 AS NUMERIC(18,5)) AS X FROM "
         "RDB$DATABASE UNION ALL SELECT CAST(1.5 AS NUMERIC(18,5)) FROM RDB$DATABASE)",
         "4611686018428.8875", firebird::ColumnType::Decimal, true},
        {"SELECT CAST(12345.12345 AS NUMERIC(18,5)) * CAST(1000.5 AS NUMERIC(18,5)) FROM "
         "RDB$DATABASE",
         "12351296.011725", firebird::ColumnType::Decimal, true},
        {"SELECT CAST(99999999.5 AS NUMERIC(18,5)) * CAST(99999999.5 AS NUMERIC(18,5)) FROM "
         "RDB$DATABASE",
         nullptr, firebird::ColumnType::Decimal, true},
        {"SELECT CAST('2024-01-02 03:04:05' AS TIMESTAMP) + 0 FROM RDB$DATABASE",
         "2024-01-02 03:04:05", firebird::ColumnType::Timestamp, true},
        {"SELECT CAST(CURRENT_TIMESTAMP AS DATE) - CAST(CURRENT_TIMESTAMP AS DATE) FROM "
         "RDB$DATABASE",
         "0", firebird::ColumnType::Integer, true},
        {"SELECT CAST('123.4500' AS DECFLOAT(34)) FROM RDB$DATABASE",
         client.Major >= 4 ? "123.45" : nullptr, firebird::ColumnType::Other, decfloat},
    };
    for (const auto& c : cases) {
        if (!c.run) continue;
        // A read-only, read-committed transaction per case, so a failure in one case leaves the
        // next untouched.
        firebird::Transaction t(*a, {{"read_committed", ""}, {"read", ""}});
        try {
            firebird::Statement s(*a, t, c.sql);
            s.Execute(t, {});
            ASSERT_TRUE(s.Fetch()) << c.sql;
            // Timestamps are formatted to the second; every other type goes through EngineText.
            const std::string text =
                s.Type(0) == firebird::ColumnType::Timestamp
                    ? platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", s.GetDateTime(0).value())
                    : firebird::EngineText(s.GetValue(0));
            // Reaching this point with a null expected value means the expected overflow did not
            // happen.
            EXPECT_NE(c.value, nullptr) << c.sql << " gave " << text;
            if (c.value) {
                EXPECT_EQ(text, c.value) << c.sql;
            }
            // Other skips the type check, so the decimal float case checks only its text.
            if (c.type != firebird::ColumnType::Other) {
                EXPECT_EQ(s.Type(0), c.type) << c.sql;
            }
        } catch (const EDatabaseError& e) {
            // A thrown error is right only where an overflow was expected.
            EXPECT_EQ(c.value, nullptr) << c.sql << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace orbisal::db
