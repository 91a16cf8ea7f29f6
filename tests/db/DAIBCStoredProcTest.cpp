/*
 * Tests the stored-procedure component against a scratch database. It covers the defaults,
 * describing parameters from the procedure on first use, outputs after each call, describing
 * several procedures in one round trip, writes that wait for the commit, and how unknown names and
 * names that need quotes are handled. The fixture inserts one row in each profile table, whose
 * values the tests expect back as outputs. It also wires sp to GET_PERFIL_DIAS_INV_ART.
 */
#include "db/DAIBCStoredProc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/DAErrors.h"
#include "db/TestDatabase.h"

namespace orbisal::db {
namespace {

class StoredProc : public ::testing::Test {
protected:
    StoredProc() {
        db.Exec(
            "INSERT INTO PERFIL_DIAS_INV_ALMACENES VALUES (10, 1, TRUE, 30, 10, 5);"
            "INSERT INTO PERFILES_DIAS_INV_ART VALUES (1, 10, 7, 45, 15, 0, FALSE)");
        // Only the name is set here; the parameters are described on first access.
        db.Bind(database, transaction);
        sp.SetDatabase(&database);
        sp.SetTransaction(&transaction);
        sp.SetStoredProcName("GET_PERFIL_DIAS_INV_ART");
    }
    test::TestDatabase db;
    TkavDADatabase database;
    TkavDATransaction transaction;
    TkavDAStoredProc sp;
};

TEST(StoredProcDefaults, AutoCommitOffAndDescribeOn) {
    TkavDAStoredProc sp;
    EXPECT_FALSE(sp.AutoCommit);
    EXPECT_TRUE(sp.Options.DescribeParams);
    EXPECT_FALSE(sp.Prepared());
    EXPECT_EQ(sp.Params().Count(), 0);  // no database: nothing is described
}

TEST_F(StoredProc, DescribesItsParametersOnFirstRead) {
    // Looking up one name prepares the procedure and describes all its parameters.
    TkavDAParam& out = sp.ParamByName("DIAS_INVENTARIO_MAX");  // never executed
    EXPECT_EQ(out.ParamType, TParamType::ptOutput);
    EXPECT_TRUE(sp.Prepared());
    std::vector<std::string> names;
    // The described order is the two inputs, then the five outputs.
    for (int i = 0; i < sp.Params().Count(); ++i) names.push_back(sp.Params().Items(i).Name());
    EXPECT_EQ(names, (std::vector<std::string>{"V_PERFIL_DIAS_INV_ALM_ID", "V_ARTICULO_ID",
                                               "PERFIL_DIAS_INV_ID", "DIAS_INVENTARIO_MAX",
                                               "DIAS_INVENTARIO_MIN", "DIAS_ENTREGA_PROM",
                                               "APLICA_CALCULO_NIVELES_INV"}));
    EXPECT_EQ(sp.Params().Items(0).ParamType, TParamType::ptInput);
    // Lookup also accepts a wide name and ignores case, returning the same object as Items(1).
    EXPECT_EQ(&sp.ParamByName(std::wstring_view(L"v_articulo_id")), &sp.Params().Items(1));
}

TEST_F(StoredProc, ReturnsItsOutputsAfterEachExecution) {
    const struct {
        int article;
        int max, min, entrega;
        bool aplica;
    } cases[] = {
        {7, 45, 15, 0, false},  // the article's own profile
        {8, 30, 10, 5, true},   // the warehouse defaults
    };
    // Three rounds of both cases show that no output carries over from one call to the next.
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            sp.Close();
            sp.ParamByName("V_PERFIL_DIAS_INV_ALM_ID").SetAsInteger(10);
            sp.ParamByName("V_ARTICULO_ID").SetAsInteger(c.article);
            sp.ExecuteProcedure();
            EXPECT_EQ(sp.ParamByName("DIAS_INVENTARIO_MAX").AsInteger(), c.max);
            EXPECT_EQ(sp.ParamByName("DIAS_INVENTARIO_MIN").AsInteger(), c.min);
            EXPECT_EQ(sp.ParamByName("DIAS_ENTREGA_PROM").AsInteger(), c.entrega);
            EXPECT_EQ(sp.ParamByName("APLICA_CALCULO_NIVELES_INV").AsBoolean(), c.aplica);
        }
    }
    // Six executions, one describe.
    EXPECT_EQ(sp.Describes(), 1);
    // Profile 999 has no row, so every output is null, and the accessors read null as 0 and false.
    sp.ParamByName("V_PERFIL_DIAS_INV_ALM_ID").SetAsInteger(999);  // unknown profile: nulls
    sp.ExecuteProcedure();
    EXPECT_TRUE(sp.ParamByName("DIAS_INVENTARIO_MAX").IsNull());
    EXPECT_EQ(sp.ParamByName("DIAS_INVENTARIO_MAX").AsInteger(), 0);
    EXPECT_FALSE(sp.ParamByName("APLICA_CALCULO_NIVELES_INV").AsBoolean());
}

// Several procedures' parameters read in one question give each the call it gives alone, and
// its Prepare asks nothing more; an unknown procedure still fails where it would have.
TEST_F(StoredProc, DescribedTogetherEachCallsAsItWouldAlone) {
    TkavDAStoredProc niveles, desconocido;
    for (TkavDAStoredProc* p : {&niveles, &desconocido}) {
        p->SetDatabase(&database);
        p->SetTransaction(&transaction);
    }
    niveles.SetStoredProcName("act_niveles_articulos");
    desconocido.SetStoredProcName("NO_EXISTE");
    // Executes counts statements run on the engine; one statement describes all three procedures.
    const auto antes = firebird::Stats().Executes;
    TkavDAStoredProc::DescribeTogether({&sp, &niveles, &desconocido});
    EXPECT_EQ(firebird::Stats().Executes - antes, 1u);
    EXPECT_EQ(sp.CallText(),
              "EXECUTE PROCEDURE GET_PERFIL_DIAS_INV_ART(:V_PERFIL_DIAS_INV_ALM_ID, "
              ":V_ARTICULO_ID)");
    // The name keeps its lower-case spelling in the call text.
    EXPECT_EQ(niveles.CallText(),
              "EXECUTE PROCEDURE act_niveles_articulos(:V_ALMACEN_ID, :V_ARTICULO_ID, "
              ":V_INVENTARIO_MAXIMO, :V_INVENTARIO_MINIMO, :V_PUNTO_REORDEN)");
    // Reading CallText runs nothing more.
    EXPECT_EQ(firebird::Stats().Executes - antes, 1u);
    // The unknown procedure fails at its own Prepare, with its name in the message.
    EXPECT_THAT([&] { desconocido.Prepare(); },
                ::testing::ThrowsMessage<EFirebirdError>(::testing::HasSubstr("NO_EXISTE")));
}

TEST_F(StoredProc, WritesStayInTheTransaction) {
    TkavDAStoredProc act;
    act.SetDatabase(&database);
    act.SetTransaction(&transaction);
    act.SetStoredProcName("ACT_NIVELES_ARTICULOS");
    act.ParamByName("V_ALMACEN_ID").SetAsInteger(1);
    act.ParamByName("V_ARTICULO_ID").SetAsInteger(7);
    act.ParamByName("V_INVENTARIO_MAXIMO").SetAsFloat(12);
    act.ParamByName("V_INVENTARIO_MINIMO").SetAsFloat(4);
    act.ParamByName("V_PUNTO_REORDEN").SetAsFloat(12.5);
    // The procedure writes through the shared transaction, so Scalar's separate connection sees
    // nothing until the commit.
    act.ExecuteProcedure();
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM NIVELES_ARTICULOS"), "0");
    transaction.Commit();
    EXPECT_EQ(db.Scalar("SELECT PUNTO_REORDEN FROM NIVELES_ARTICULOS"), "12.5");
}

TEST_F(StoredProc, AnUnknownProcedureOrParameterIsReported) {
    sp.SetStoredProcName("NO_EXISTE");
    // The engine's error for an unknown procedure surfaces as EFirebirdError.
    EXPECT_THAT([&] { sp.ExecuteProcedure(); }, ::testing::ThrowsMessage<EFirebirdError>(
                                                    ::testing::HasSubstr("Procedure unknown")));
    sp.SetStoredProcName("GET_PERFIL_DIAS_INV_ART");
    // An unknown parameter name is caught locally as an EDatabaseError that names it.
    EXPECT_THAT(
        [&] { sp.ParamByName("V_NADA"); },
        ::testing::ThrowsMessage<EDatabaseError>(::testing::StrEq("Parameter 'V_NADA' not found")));
}

// Names are data in the call's text: a quote in the procedure's name is doubled, and a
// parameter whose name needs quotes is refused rather than pasted into the call.
TEST_F(StoredProc, NamesThatNeedQuotesNeverChangeTheCall) {
    // Two procedures: one whose name contains a double quote, and one whose parameter name
    // contains a space.
    db.Exec(
        "SET TERM ^;"
        "CREATE PROCEDURE \"Doble\"\"Comilla\" (V_X INTEGER) RETURNS (R INTEGER) AS "
        "BEGIN R = V_X + 1; END^"
        "CREATE PROCEDURE CON_ESPACIO (\"v x\" INTEGER) RETURNS (R INTEGER) AS "
        "BEGIN R = 1; END^"
        "SET TERM ;^");
    database.Disconnect();  // sees the new procedures
    // The name is given unquoted; the call text doubles the embedded quote, so the name stays a
    // single identifier.
    sp.SetStoredProcName("Doble\"Comilla");
    sp.ParamByName("V_X").SetAsInteger(41);
    sp.ExecuteProcedure();
    EXPECT_EQ(sp.ParamByName("R").AsInteger(), 42);
    sp.SetStoredProcName("CON_ESPACIO");
    // The parameter whose name contains a space is refused before any call, and the message names
    // both the procedure and the parameter.
    EXPECT_THAT([&] { sp.ExecuteProcedure(); },
                ::testing::ThrowsMessage<EDatabaseError>(::testing::HasSubstr(
                    "CON_ESPACIO recibe el par\xE1metro v x, cuyo nombre no se puede escribir")));
}

}  // namespace
}  // namespace orbisal::db
