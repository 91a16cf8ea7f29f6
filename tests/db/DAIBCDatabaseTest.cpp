/*
 * Tests the database and transaction components: their defaults, how the transaction's mode
 * becomes a parameter block, connecting and starting on the first statement, what ends an open
 * transaction, and the commit and rollback events. The Bound fixture binds one database and
 * transaction to a scratch database. Count reads ALMACENES through a separate connection, which
 * sees only committed rows.
 */
#include "db/DAIBCDatabase.h"

#include <gtest/gtest.h>

#include "db/DAIBCQuery.h"
#include "db/TestDatabase.h"

namespace orbisal::db {
namespace {

// Turns flag names into parameter-block items with empty values, the form TpbItems gives for flags
// without an argument.
firebird::BlockItems Items(std::initializer_list<const char*> names) {
    firebird::BlockItems items;
    for (const char* n : names) items.emplace_back(n, "");
    return items;
}

TEST(Database, StartsWithTheDocumentedDefaults) {
    TkavDADatabase database;
    EXPECT_EQ(database.LibraryName, "fbclient.dll");
    EXPECT_FALSE(database.UseLoginPrompt);
    EXPECT_TRUE(database.Options.EnableBCD);
    EXPECT_FALSE(database.Connected());
    TkavDATransaction transaction;
    EXPECT_EQ(transaction.TPBMode(), TTPBMode::tpbReadCommitted);
    EXPECT_EQ(transaction.TimeoutAction, TIBCTransactionAction::taRollback);
    EXPECT_FALSE(transaction.Active());
}

TEST(Transaction, TpbModeMapsToTheParameterBlock) {
    TkavDATransaction t;
    const struct {
        TTPBMode mode;
        firebird::BlockItems items;
    } cases[] = {
        {TTPBMode::tpbReadCommitted, Items({"read_committed", "rec_version", "nowait", "write"})},
        {TTPBMode::tpbRepeatableRead, Items({"concurrency", "nowait", "write"})},
        {TTPBMode::tpbDefault,
         {{"read_committed", ""}, {"rec_version", ""}, {"lock_timeout", "5"}}},
    };
    // Custom parameters that only tpbDefault passes through; "lock_timeout=5" comes out split into
    // the name and the value "5".
    t.TRParams = {"read_committed", "rec_version", "lock_timeout=5"};
    // Each named mode yields its own fixed item list and ignores TRParams.
    for (const auto& c : cases) {
        t.SetTPBMode(c.mode);
        EXPECT_EQ(t.TPBMode(), c.mode);
        EXPECT_EQ(t.TpbItems(), c.items);
    }
    // Isolation levels without a named mode report tpbDefault.
    for (auto level :
         {TIBCIsolationLevel::ilReadOnlyReadCommitted, TIBCIsolationLevel::ilTableStability,
          TIBCIsolationLevel::ilTableStabilityReadOnly, TIBCIsolationLevel::ilCustom}) {
        t.IsolationLevel = level;
        EXPECT_EQ(t.TPBMode(), TTPBMode::tpbDefault);
    }
}

class Bound : public ::testing::Test {
protected:
    Bound() { db.Bind(database, transaction); }
    std::string Count() { return db.Scalar("SELECT COUNT(*) FROM ALMACENES"); }

    test::TestDatabase db;
    TkavDADatabase database;
    TkavDATransaction transaction;
};

TEST_F(Bound, ConnectsAndStartsOnTheFirstStatementAndCommitsNothingByItself) {
    TkavDAQuery insert, count;
    for (TkavDAQuery* q : {&insert, &count})
        q->SetDatabase(&database), q->SetTransaction(&transaction);
    insert.SelectSQL().Add("INSERT INTO ALMACENES VALUES (:ID, :NOMBRE)");
    count.SelectSQL().Add("SELECT COUNT(*) AS N FROM ALMACENES");
    EXPECT_FALSE(database.Connected());
    EXPECT_FALSE(transaction.Active());
    insert.ParamByName("ID").SetAsInteger(1);
    insert.ParamByName("nombre").SetAsString("Central");
    // This first statement connects the database and starts the transaction.
    insert.ExecuteQuery();
    EXPECT_TRUE(database.Connected());
    EXPECT_TRUE(transaction.Active());
    count.ExecuteQuery();
    EXPECT_EQ(count.FieldByName("N").AsInteger(), 1);  // the same transaction sees its change
    EXPECT_EQ(Count(), "0");                           // nobody else does
    // After the rollback, the next ExecuteQuery starts a new transaction in which the insert is
    // gone.
    transaction.Rollback();
    count.ExecuteQuery();
    EXPECT_EQ(count.FieldByName("N").AsInteger(), 0);
    insert.ExecuteQuery();
    transaction.Commit();
    EXPECT_EQ(Count(), "1");
}

TEST_F(Bound, AnActiveTransactionIsEndedAsTimeoutActionSays) {
    for (auto action : {TIBCTransactionAction::taRollback, TIBCTransactionAction::taCommit}) {
        {
            TkavDATransaction t;
            TkavDAQuery q;
            TkavDADatabase local;  // destroyed first: it ends the transaction as it closes
            db.Bind(local, t);
            t.TimeoutAction = action;
            q.SetDatabase(&local), q.SetTransaction(&t);
            q.SelectSQL().Add("INSERT INTO ALMACENES VALUES (7, 'Temporal')");
            q.ExecuteQuery();
        }
        // TimeoutAction decides whether the open insert survives the connection's close.
        EXPECT_EQ(Count(), action == TIBCTransactionAction::taCommit ? "1" : "0");
    }
}

TEST_F(Bound, DestroyingTheTransactionRollsBack) {
    TkavDAQuery q;
    {
        TkavDATransaction t;
        t.SetDefaultDatabase(&database);
        q.SetDatabase(&database), q.SetTransaction(&t);
        q.SelectSQL().Add("INSERT INTO ALMACENES VALUES (8, 'Temporal')");
        q.ExecuteQuery();
    }
    // Destroying the transaction clears the query's pointer to it.
    EXPECT_EQ(q.Transaction(), nullptr);
    database.Disconnect();
    // The destroyed transaction's insert never became visible.
    EXPECT_EQ(Count(), "0");
}

TEST_F(Bound, CommitFiresItsEvents) {
    int commits = 0, rollbacks = 0;
    transaction.OnCommit = [&] { ++commits; };
    transaction.OnRollback = [&] { ++rollbacks; };
    transaction.StartTransaction();
    transaction.Commit();
    transaction.StartTransaction();
    transaction.Rollback();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(rollbacks, 1);
    // Commit with no active transaction throws.
    EXPECT_THROW(transaction.Commit(), std::exception);
}

}  // namespace
}  // namespace orbisal::db
