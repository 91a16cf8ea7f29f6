/*
 * Checks the dataset and query classes against a scratch database: their default flags, reading
 * rows, fields and types through named parameters, re-running without new prepares, byte-exact
 * text, cached default expressions, refresh after posting, filter callbacks and statements that
 * return no rows. The DatasetOnDb fixture creates and fills a NOTAS table and binds one database
 * and transaction to it. Wire then attaches both to each dataset before any SQL runs, so every
 * statement in a test shares that one transaction.
 */
#include "db/DAIBCDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/DAErrors.h"
#include "db/DAIBCQuery.h"
#include "db/TestDatabase.h"

namespace orbisal::db {
namespace {

// The dataset and the query differ on the default-value flags: the dataset reads column defaults
// and the query does not. Neither commits by itself.
TEST(Dataset, StartsWithTheDocumentedDefaults) {
    TkavDADataset dataset;
    EXPECT_FALSE(dataset.AutoCommit);
    EXPECT_TRUE(dataset.RefreshAfterPost);
    EXPECT_TRUE(dataset.LegacyFilterRecord);
    EXPECT_TRUE(dataset.DefaultValuesKav);
    EXPECT_TRUE(dataset.Options.DefaultValues);
    EXPECT_TRUE(dataset.Options.SetEmptyStrToNull);
    EXPECT_FALSE(dataset.Options.StrictUpdate);
    EXPECT_TRUE(dataset.Options.AutoPrepare);
    EXPECT_TRUE(dataset.Options.DeferredBlobRead);
    EXPECT_FALSE(dataset.Options.CacheBlobs);
    TkavDAQuery query;
    EXPECT_FALSE(query.AutoCommit);
    EXPECT_FALSE(query.DefaultValuesKav);
    EXPECT_FALSE(query.Options.DefaultValues);
}

class DatasetOnDb : public ::testing::Test {
protected:
    // Three rows with IDs 1 to 3. Only row 1 sets CANTIDAD and NOTA, so rows 2 and 3 hold NULL
    // there and take the column defaults for NIVEL and MODIFICADO.
    DatasetOnDb() {
        db.Exec(
            "CREATE TABLE NOTAS (ID INTEGER NOT NULL PRIMARY KEY, "
            "TEXTO VARCHAR(200) DEFAULT 'sin texto', "
            "NIVEL INTEGER DEFAULT 3, CANTIDAD NUMERIC(18,5), NOTA BLOB SUB_TYPE TEXT, "
            "MODIFICADO INTEGER DEFAULT 0);"
            "INSERT INTO NOTAS (ID, TEXTO, CANTIDAD, NOTA) VALUES (1, 'uno', 12.5, 'memo');"
            "INSERT INTO NOTAS (ID, TEXTO) VALUES (2, 'dos');"
            "INSERT INTO NOTAS (ID, TEXTO) VALUES (3, 'tres')");
        // Points the shared database and transaction at the scratch database; nothing connects
        // yet, since the first executed statement does that.
        db.Bind(database, transaction);
    }
    // A template so that one helper serves both TkavDAQuery and TkavDADataset; both pointers must
    // be set before ExecuteQuery or Open.
    template <class T>
    void Wire(T& dataset) {
        dataset.SetDatabase(&database);
        dataset.SetTransaction(&transaction);
    }

    test::TestDatabase db;
    TkavDADatabase database;
    TkavDATransaction transaction;
};

TEST_F(DatasetOnDb, ReadsRowsColumnsAndTypes) {
    TkavDAQuery q;
    Wire(q);
    // Once the text is set, :DESDE becomes a named parameter that ParamByName can reach.
    q.SelectSQL().Add("SELECT ID, TEXTO, CANTIDAD, NOTA FROM NOTAS WHERE ID >= :DESDE ORDER BY ID");
    q.ParamByName("DESDE").SetAsInteger(1);
    q.ExecuteQuery();
    EXPECT_EQ(q.FieldByName("TEXTO").AsString(), "uno");
    // NUMERIC(18,5) maps to ftBCD, and the lookup ignores case, so "cantidad" finds CANTIDAD.
    EXPECT_EQ(q.FieldByName("cantidad").DataType(), TFieldType::ftBCD);
    // The scaled value prints without trailing zeros, so the stored 12.50000 reads as "12.5".
    EXPECT_EQ(q.FieldByName("CANTIDAD").AsString(), "12.5");
    // A text-subtype BLOB reads as ftMemo, and its content comes back as a string.
    EXPECT_EQ(q.FieldByName("NOTA").DataType(), TFieldType::ftMemo);
    EXPECT_EQ(q.FieldByName("NOTA").AsString(), "memo");
    std::vector<int> ids;
    // ExecuteQuery leaves the first row current, so the walk starts at ID 1 and stops at Eof.
    for (; !q.Eof(); q.Next()) ids.push_back(q.FieldByName("ID").AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    // The whole result has been walked, and RecordCount reports its three rows.
    EXPECT_EQ(q.RecordCount(), 3);
    // An unknown field name raises EDatabaseError instead of returning a null field.
    EXPECT_THROW(q.FieldByName("NADA"), EDatabaseError);
    // No row has an ID at or above 99, so the rerun returns nothing.
    q.ParamByName("DESDE").SetAsInteger(99);
    q.ExecuteQuery();
    EXPECT_TRUE(q.Eof());  // no rows: the end is reached at once
    EXPECT_TRUE(q.IsEmpty());
}

// Without a current row every field reads as null, through every accessor: after a run that
// returned rows, and on a fresh query (a CHAR column included) that returned none.
TEST_F(DatasetOnDb, AnEmptyResultReadsAsNull) {
    // CLAVE is CHAR(4) holding 'AB'; the check below expects "AB", so the padding does not show on
    // read.
    db.Exec(
        "CREATE TABLE CODIGOS (ID INTEGER, CLAVE CHAR(4), ACTIVO BOOLEAN);"
        "INSERT INTO CODIGOS VALUES (1, 'AB', TRUE)");
    // again reuses a query that already had a row, while fresh has never had one, so the empty
    // case is checked from both states.
    TkavDAQuery again, fresh;
    for (TkavDAQuery* q : {&again, &fresh}) {
        Wire(*q);
        q->SelectSQL().Add("SELECT ID, CLAVE, ACTIVO FROM CODIGOS WHERE ID = :ID");
    }
    again.ParamByName("ID").SetAsInteger(1);
    again.ExecuteQuery();
    ASSERT_EQ(again.FieldByName("CLAVE").AsString(), "AB");
    // ID 2 matches no row in CODIGOS.
    again.Close();
    again.ParamByName("ID").SetAsInteger(2);
    again.ExecuteQuery();
    fresh.ParamByName("ID").SetAsInteger(2);
    fresh.ExecuteQuery();
    // On null, every accessor returns its type's zero: an empty string, 0, false and a default
    // TDateTime.
    for (TkavDAQuery* q : {&again, &fresh}) {
        EXPECT_TRUE(q->Eof());
        for (const char* name : {"ID", "CLAVE", "ACTIVO"}) {
            const TField& f = q->FieldByName(name);
            EXPECT_TRUE(f.IsNull()) << name;
            EXPECT_EQ(f.AsString(), "") << name;
            EXPECT_EQ(f.AsInteger(), 0) << name;
            EXPECT_EQ(f.AsLargeInt(), 0) << name;
            EXPECT_EQ(f.AsFloat(), 0) << name;
            EXPECT_FALSE(f.AsBoolean()) << name;
            EXPECT_EQ(f.AsDateTime(), platform::TDateTime{}) << name;
        }
    }
}

TEST_F(DatasetOnDb, ReexecutingPreparesNothingAgain) {
    TkavDAQuery q;
    Wire(q);
    q.SelectSQL().Add("SELECT TEXTO FROM NOTAS WHERE ID = :ID");
    q.ExecuteQuery();
    // The baseline is taken after the first run, which has already prepared the statement.
    const auto prepares = firebird::Stats().Prepares;
    // Two hundred close, rebind and run cycles, with IDs cycling 1, 2, 3. Only the parameter
    // values change, so the prepared statement is reused each time.
    for (int i = 0; i < 200; ++i) {
        q.Close();
        q.ParamByName("ID").SetAsInteger(1 + i % 3);
        q.ExecuteQuery();
    }
    EXPECT_EQ(firebird::Stats().Prepares, prepares);
    // Add appends a second line, so the text differs and exactly one new prepare follows.
    q.SelectSQL().Add("AND ID > 0");  // a changed text is prepared again
    q.ExecuteQuery();
    EXPECT_EQ(firebird::Stats().Prepares, prepares + 1);
}

TEST_F(DatasetOnDb, KeepsCp1252TextByteForByte) {
    std::string text;
    // Every byte from 0xA0 to 0xFF, 96 characters, all outside 7-bit ASCII.
    for (int b = 0xA0; b <= 0xFF; ++b) text += static_cast<char>(b);
    TkavDAQuery insert, read;
    // The comma operator runs both Wire calls in order.
    Wire(insert), Wire(read);
    insert.SelectSQL().Add("INSERT INTO NOTAS (ID, TEXTO) VALUES (10, :T)");
    insert.ParamByName("T").SetAsString(text);
    insert.ExecuteQuery();
    // Matching on the text itself checks the parameter path as well as the column read.
    read.SelectSQL().Add("SELECT TEXTO FROM NOTAS WHERE TEXTO = :T");
    read.ParamByName("T").SetAsString(text);
    read.ExecuteQuery();
    ASSERT_FALSE(read.Eof());
    EXPECT_EQ(read.FieldByName("TEXTO").AsString(), text);
}

TEST_F(DatasetOnDb, DefaultValuesAreReadOncePerStatementText) {
    TkavDADataset ds;
    Wire(ds);
    ds.SelectSQL().Add("SELECT ID, TEXTO, NIVEL FROM NOTAS");
    ds.Open();
    // DefaultReads counts how often the column defaults were looked up; the first Open does it
    // once.
    EXPECT_EQ(ds.DefaultReads(), 1);
    EXPECT_EQ(ds.FieldByName("TEXTO").DefaultExpression, "'sin texto'");
    EXPECT_EQ(ds.FieldByName("NIVEL").DefaultExpression, "3");
    // A column without DEFAULT gets an empty expression.
    EXPECT_EQ(ds.FieldByName("ID").DefaultExpression, "");
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.DefaultReads(), 1);  // restored from the buffer, not asked again
    EXPECT_EQ(ds.FieldByName("TEXTO").DefaultExpression, "'sin texto'");
    // Filled stays true after Close, and that is what lets the second Open skip the lookup.
    EXPECT_TRUE(ds.DefaultValuesBuffer().Filled);
    ds.Close();
    ds.SelectSQL().Set(0, "SELECT ID, TEXTO, NIVEL, MODIFICADO FROM NOTAS");
    ds.Open();
    EXPECT_EQ(ds.DefaultReads(), 2);
    EXPECT_EQ(ds.FieldByName("MODIFICADO").DefaultExpression, "0");
}

TEST_F(DatasetOnDb, ADefaultWithALineBreakSurvivesTheBuffer) {
    // A default holding CR LF checks that the buffered copy keeps the line break intact across a
    // reopen.
    db.Exec("ALTER TABLE NOTAS ADD LARGO VARCHAR(20) DEFAULT 'a\r\nb'");
    TkavDADataset ds;
    Wire(ds);
    ds.SelectSQL().Add("SELECT LARGO FROM NOTAS");
    ds.Open();
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.DefaultReads(), 1);
    // The expression keeps its quotes, as the database stores it.
    EXPECT_EQ(ds.FieldByName("LARGO").DefaultExpression, "'a\r\nb'");
}

TEST_F(DatasetOnDb, APostedRowIsRefreshedFromTheDatabase) {
    // The trigger increments MODIFICADO and upper-cases TEXTO on each update, so only a row that
    // is read again shows the server's values.
    db.Exec(
        "SET TERM ^ ; CREATE TRIGGER NOTAS_BU FOR NOTAS BEFORE UPDATE AS "
        "BEGIN NEW.MODIFICADO = OLD.MODIFICADO + 1; NEW.TEXTO = UPPER(NEW.TEXTO); END^");
    for (bool refresh : {true, false}) {
        TkavDADataset ds;
        Wire(ds);
        // With refresh off, the row keeps the text as typed, and MODIFICADO keeps its old value.
        ds.RefreshAfterPost = refresh;
        ds.SelectSQL().Add("SELECT ID, TEXTO, MODIFICADO FROM NOTAS WHERE ID = 2");
        ds.UpdateSQL.Add("UPDATE NOTAS SET TEXTO = :TEXTO WHERE ID = :OLD_ID");
        ds.RefreshSQL.Add("SELECT TEXTO, MODIFICADO FROM NOTAS WHERE ID = :ID");
        int afterPost = 0;
        // AfterPost runs once per Post, whether or not the refresh happens.
        ds.AfterPost = [&](TkavDADataset&) { ++afterPost; };
        ds.Open();
        const int before = ds.FieldByName("MODIFICADO").AsInteger();
        ds.Edit();
        ds.FieldByName("TEXTO").SetAsString("cambiado");
        ds.Post();
        EXPECT_EQ(afterPost, 1);
        EXPECT_EQ(ds.FieldByName("TEXTO").AsString(), refresh ? "CAMBIADO" : "cambiado");
        EXPECT_EQ(ds.FieldByName("MODIFICADO").AsInteger(), refresh ? before + 1 : before);
    }
    // Posting on a dataset that was never wired or opened raises EDatabaseError.
    EXPECT_THROW(TkavDADataset().Post(), EDatabaseError);
}

TEST_F(DatasetOnDb, TheFilterCallbackRunsAfterEachScroll) {
    for (bool legacy : {true, false}) {
        TkavDAQuery q;
        Wire(q);
        // In legacy mode, OnFilterRecord is called for each row reached; otherwise it is never
        // called.
        q.LegacyFilterRecord = legacy;
        q.SelectSQL().Add("SELECT ID FROM NOTAS WHERE ID < :HASTA ORDER BY ID");
        std::vector<int> seen;
        int scrolls = 0;
        q.OnFilterRecord = [&](TkavDADataset& d, bool& accept) {
            seen.push_back(d.FieldByName("ID").AsInteger());
            accept = false;  // ignored: every row stays
        };
        // AfterScroll counts three in both modes, so the legacy flag changes only the filter call.
        q.AfterScroll = [&](TkavDADataset&) { ++scrolls; };
        q.ParamByName("HASTA").SetAsInteger(10);
        q.ExecuteQuery();
        while (!q.Eof()) q.Next();
        EXPECT_EQ(seen, legacy ? (std::vector<int>{1, 2, 3}) : std::vector<int>());
        EXPECT_EQ(scrolls, 3);
        seen.clear();
        // HASTA 0 selects no row.
        q.ParamByName("HASTA").SetAsInteger(0);
        q.ExecuteQuery();  // no record: the callback is not called
        EXPECT_TRUE(seen.empty());
    }
}

TEST_F(DatasetOnDb, AStatementWithoutRowsLeavesTheDatasetClosed) {
    TkavDAQuery q;
    Wire(q);
    // An UPDATE yields no result set, so the query runs it and stays inactive.
    q.SelectSQL().Add("UPDATE NOTAS SET NIVEL = :N WHERE ID = :ID AND :N > 0");
    q.ParamByName("N").SetAsInteger(9);
    q.ParamByName("ID").SetAsInteger(1);
    q.ExecuteQuery();
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.Params().Count(), 2);  // the same name twice is one parameter
    // Open requires a statement that returns rows, so it raises for this text.
    EXPECT_THROW(q.Open(), EDatabaseError);
    // Scalar reads through the test database's own connection, which sees the change only after
    // the commit.
    transaction.Commit();
    EXPECT_EQ(db.Scalar("SELECT NIVEL FROM NOTAS WHERE ID = 1"), "9");
}

}  // namespace
}  // namespace orbisal::db
