/*
 * Tests the Firebird client wrapper against a fresh embedded TestDatabase in each case. It checks
 * that local access never goes through a server, which engine release is loaded, and that Shutdown
 * stops the library's threads while a later attachment loads it again. It also checks that the
 * leak checker can run beside those threads, how unusable names, ended transactions and server
 * errors are reported, and how values convert between C++ and SQL types. An Attachment comes
 * first, then a Transaction on it, then a Statement that needs both.
 */
#include "db/firebird/Client.h"

#include <filesystem>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/DAErrors.h"
#include "db/TestDatabase.h"
#include "platform/Text1252.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Defined only under the address sanitizer; without it the leak-check test is skipped.
#define ORBISAL_LEAK_CHECKER 1
#endif

namespace orbisal::db::firebird {
namespace {

using ::testing::HasSubstr;

TEST(FirebirdClient, LocalAccessIsTheEmbeddedEngineOnly) {
    test::TestDatabase db;
    // No network protocol in the context means the engine is embedded; COALESCE turns the null
    // into "none".
    EXPECT_EQ(db.Scalar("SELECT COALESCE(RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL'), 'none') "
                        "FROM RDB$DATABASE"),
              "none");
    auto options = db.Options();
    options.DatabaseName = "xnet://" + db.Path();
    auto a = Attachment::Attach(options);
    // A file that does not exist fails at once, with no attempt through a server.
    options.DatabaseName = db.Path() + ".no";
    try {
        Attachment::Attach(options);
        FAIL();
    } catch (const EFirebirdError& e) {
        // The missing-file message without the network-request text shows the attach never tried a
        // server.
        EXPECT_THAT(e.what(), HasSubstr("No such file or directory"));
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("Unable to complete network request")));
    }
}

// Local access opens the engine that ships with the client library, whichever release it is;
// the engine's release is read once per attachment.
TEST(FirebirdClient, TheEmbeddedEngineIsTheClientsOwnRelease) {
    test::TestDatabase db;
    auto a = Attachment::Attach(db.Options());
    const Version client = ClientVersion("");
    EXPECT_GE(client.Major, 3);
    EXPECT_EQ(a->EngineVersion().Major, client.Major);
    // Two calls give the same value.
    EXPECT_EQ(a->EngineVersion(), a->EngineVersion());
}

TEST(FirebirdClient, ShutdownLeavesNoLibraryThreadAndTheNextConnectionLoadsItAgain) {
    const auto threads = [] {
        // Each entry of /proc/self/task is one thread of this process.
        const std::filesystem::directory_iterator tasks("/proc/self/task");
        return std::distance(begin(tasks), end(tasks));
    };
    test::TestDatabase db;
    EXPECT_EQ(db.Scalar("SELECT 1 FROM RDB$DATABASE"), "1");
    // The query leaves the client library's threads running beside the test's own.
    EXPECT_GT(threads(), 1);
    Shutdown();
    // Only the test's own thread is left; the query after it loads the library again.
    EXPECT_EQ(threads(), 1);
    EXPECT_EQ(db.Scalar("SELECT 2 FROM RDB$DATABASE"), "2");
}

// The leak check stops every thread and scans its stack and thread-local blocks; the threads of
// the client library and the engine, with the dynamic TLS of a library loaded by dlopen, must not
// make it crash. Only meaningful under the address sanitizer.
TEST(FirebirdClient, TheLeakCheckCanScanTheLibraryThreadsWhileTheyRun) {
#ifdef ORBISAL_LEAK_CHECKER
    test::TestDatabase db;
    // The attachment, transaction and open cursor stay alive through the check, so the library's
    // threads are running while it scans.
    auto a = Attachment::Attach(db.Options());
    Transaction t(*a, {{"read_committed", ""}, {"rec_version", ""}, {"nowait", ""}});
    Statement q(*a, t, "SELECT COUNT(*) FROM RDB$RELATIONS");
    q.Execute(t, {});
    ASSERT_TRUE(q.Fetch());
    // The check returns 0 when it finds no leak, and it must get that far without crashing.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    GTEST_SKIP() << "built without the address sanitizer";
#endif
}

TEST(FirebirdClient, NamesWhatCannotBeUsed) {
    test::TestDatabase db;
    auto options = db.Options();
    options.LibraryName = "fbcliente.dll";
    EXPECT_THAT([&] { Attachment::Attach(options); },
                ::testing::ThrowsMessage<EDatabaseError>(HasSubstr(
                    "Cannot load the Firebird client library fbcliente.dll (libfbcliente.so.2)")));
    options = db.Options();
    // An unknown connection parameter fails the attach instead of being skipped.
    options.Params.emplace_back("isc_dpb_no_such_thing", "1");
    EXPECT_THAT([&] { Attachment::Attach(options); },
                ::testing::ThrowsMessage<EDatabaseError>(
                    HasSubstr("Unknown connection parameter: isc_dpb_no_such_thing")));
    auto a = Attachment::Attach(db.Options());
    EXPECT_THAT(
        [&] {
            // The misspelled name is refused, not ignored.
            Transaction t(*a, {{"read_commited", ""}});
        },
        ::testing::ThrowsMessage<EDatabaseError>(
            HasSubstr("Unknown transaction parameter: read_commited")));
    // Names with and without the "isc_tpb_" prefix are accepted, and lock_timeout takes its value.
    Transaction ok(*a, {{"isc_tpb_concurrency", ""}, {"lock_timeout", "3"}, {"wait", ""}});
    EXPECT_TRUE(ok.Active());
}

// A blob is read in the transaction of its row; once that has ended the read is refused with a
// clear error instead of using the handle the commit freed.
TEST(FirebirdClient, ABlobIsNotReadAfterItsTransactionEnded) {
    test::TestDatabase db;
    auto a = Attachment::Attach(db.Options());
    {
        Transaction t(*a, {});
        a->ExecuteImmediate(t, "CREATE TABLE NOTAS (NOTA BLOB SUB_TYPE TEXT)");
        t.Commit();
    }
    {
        Transaction t(*a, {});
        a->ExecuteImmediate(t, "INSERT INTO NOTAS VALUES ('memo')");
        t.Commit();
    }
    for (const bool ended : {false, true}) {
        // A unique_ptr lets the transaction be destroyed while the statement and its fetched row
        // stay alive.
        auto t = std::make_unique<Transaction>(*a, BlockItems{});
        Statement s(*a, *t, "SELECT NOTA FROM NOTAS");
        s.Execute(*t, {});
        ASSERT_TRUE(s.Fetch());
        if (!ended) {
            EXPECT_EQ(s.GetString(0), "memo");
            continue;
        }
        // Committing ends the row's transaction while the cursor still holds the blob.
        t->Commit();
        EXPECT_THAT([&] { s.GetString(0); }, ::testing::ThrowsMessage<EDatabaseError>(HasSubstr(
                                                 "the transaction it was read in has ended")));
        t.reset();
        // Even with the transaction object gone, the read throws instead of touching freed
        // handles.
        EXPECT_THROW(s.GetString(0), EDatabaseError);
    }
}

TEST(FirebirdClient, ServerErrorsKeepTheirMessageAndCode) {
    test::TestDatabase db;
    auto a = Attachment::Attach(db.Options());
    Transaction t(*a, {{"read_committed", ""}, {"rec_version", ""}, {"nowait", ""}});
    const struct {
        const char* sql;
        const char* text;
    } cases[] = {
        {"SELECT NO_SUCH_COLUMN FROM ALMACENES", "Column unknown\r\n-NO_SUCH_COLUMN"},
        {"EXECUTE PROCEDURE NO_SUCH_PROC", "Procedure unknown\r\n-NO_SUCH_PROC"},
        {"SELECT * FROM NO_SUCH_TABLE", "Table unknown\r\n-NO_SUCH_TABLE"},
    };
    for (const auto& c : cases) {
        try {
            // Preparing the statement alone raises these errors.
            Statement s(*a, t, c.sql);
            FAIL() << c.sql;
        } catch (const EFirebirdError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.text)) << c.sql;
            EXPECT_NE(e.ErrorCode(), 0);
        }
    }
}

TEST(FirebirdClient, ServerErrorsKeepEachMessageOfTheStatusAndItsSqlState) {
    test::TestDatabase db;
    // Exec commits the table before the insert, so U holds key 1 when the cases run.
    db.Exec("CREATE TABLE U (K INTEGER NOT NULL PRIMARY KEY); INSERT INTO U VALUES (1)");
    auto a = Attachment::Attach(db.Options());
    Transaction t(*a, {{"concurrency", ""}, {"write", ""}});
    const struct {
        const char* sql;
        std::vector<std::string> messages;  // each a part of its line, in order
        const char* sqlState;
    } cases[] = {
        {"SELECT NO_SUCH_COLUMN FROM ALMACENES",
         {"Dynamic SQL Error", "SQL error code = -206", "Column unknown", "NO_SUCH_COLUMN"},
         "42S22"},
        {"SELECT * FROM NO_SUCH_TABLE",
         {"Dynamic SQL Error", "SQL error code = -204", "Table unknown", "NO_SUCH_TABLE"},
         "42S02"},
        {"INSERT INTO U VALUES (1)", {"violation of PRIMARY or UNIQUE KEY constraint"}, "23000"},
        {"SELECT 1 / 0 FROM RDB$DATABASE", {"arithmetic exception", "divide by zero"}, "22012"},
    };
    for (const auto& c : cases) {
        // Some errors appear only when executing or fetching, so each case runs all three steps.
        try {
            Statement s(*a, t, c.sql);
            s.Execute(t, {});
            s.Fetch();
            FAIL() << c.sql;
        } catch (const EFirebirdError& e) {
            // Messages holds the status's messages in order; each expected text must be part of
            // the entry at the same position.
            ASSERT_GE(e.Messages().size(), c.messages.size()) << c.sql << ": " << e.what();
            for (std::size_t i = 0; i < c.messages.size(); ++i)
                EXPECT_THAT(e.Messages()[i], HasSubstr(c.messages[i])) << c.sql;
            EXPECT_EQ(e.SqlState(), c.sqlState) << c.sql;
            EXPECT_FALSE(e.Codes().empty()) << c.sql;
            // ErrorCode is the first entry of Codes.
            EXPECT_EQ(e.ErrorCode(), e.Codes().front()) << c.sql;
        }
    }
}

TEST(FirebirdClient, AValueThatDoesNotConvertNamesTheParametersType) {
    test::TestDatabase db;
    db.Exec("CREATE TABLE V (I INTEGER, F DATE, N NUMERIC(18,4))");
    auto a = Attachment::Attach(db.Options());
    Transaction t(*a, {{"concurrency", ""}, {"write", ""}});
    Statement insert(*a, t, "INSERT INTO V VALUES (?, ?, ?)");
    const struct {
        unsigned parameter;
        void (*set)(Value&);
        const char* message;
    } cases[] = {
        {0, [](Value& v) { v.SetText("doce"); },
         "Parameter 1: cannot convert text value to type INTEGER"},
        {1, [](Value& v) { v.SetBool(true); },
         "Parameter 2: cannot convert boolean value to type DATE"},
        {2, [](Value& v) { v.SetDate({}); },
         "Parameter 3: cannot convert date value to type NUMERIC(18,4)"},
    };
    for (const auto& c : cases) {
        Value values[3];
        // Every case starts from values that convert and replaces one, so the error belongs to
        // that parameter alone.
        values[0].SetInt(1), values[1].SetDate({}), values[2].SetInt(2);
        c.set(values[c.parameter]);
        const Value* pointers[] = {&values[0], &values[1], &values[2]};
        // The message numbers parameters from 1, one more than c.parameter.
        EXPECT_THAT([&] { insert.Execute(t, pointers); },
                    ::testing::ThrowsMessage<EDatabaseError>(::testing::StrEq(c.message)))
            << c.message;
    }
}

TEST(FirebirdClient, ConvertsValuesToTheDescribedTypes) {
    test::TestDatabase db;
    db.Exec(
        "CREATE TABLE T (I INTEGER, N NUMERIC(18,5), D DOUBLE PRECISION, S VARCHAR(3), "
        "C CHAR(4), B BOOLEAN, F DATE, TS TIMESTAMP)");
    auto a = Attachment::Attach(db.Options());
    Transaction t(*a, {{"concurrency", ""}, {"write", ""}});
    Statement insert(*a, t, "INSERT INTO T VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Value i, n, d, s, c, b, f, ts;
    // Each value's type differs from its column's: text "42" for INTEGER, a double for NUMERIC,
    // and integers for DOUBLE and BOOLEAN.
    i.SetText("42"), n.SetFloat(12.345678), d.SetInt(7), s.SetText("abc"), c.SetText("x");
    b.SetInt(1), f.SetDate(platform::TryEncodeDate(2024, 12, 30).value());
    ts.SetDateTime(platform::EncodeDateTime(2024, 2, 29, 13, 5, 7, 250));
    const Value* values[] = {&i, &n, &d, &s, &c, &b, &f, &ts};
    insert.Execute(t, values);
    const Value null;
    const Value* nulls[] = {&null, &null, &null, &null, &null, &null, &null, &null};
    // A default Value is null, so this inserts a row of nulls.
    insert.Execute(t, nulls);
    s.SetText("abcd");  // longer than the column: the server refuses it, nothing overflows
    EXPECT_THROW(insert.Execute(t, values), EFirebirdError);
    Statement select(*a, t,
                     "SELECT I, N, D, S, C, B, F, TS, EXTRACT(WEEK FROM F) FROM T "
                     "ORDER BY I NULLS LAST");
    select.Execute(t, {});
    ASSERT_TRUE(select.Fetch());
    EXPECT_EQ(select.GetInt64(0), 42);
    // NUMERIC(18,5) keeps five decimals, so 12.345678 is rounded to 12.34568.
    EXPECT_EQ(select.GetString(1), "12.34568");
    EXPECT_EQ(select.Type(1), ColumnType::Decimal);
    EXPECT_DOUBLE_EQ(select.GetDouble(2).value(), 7);
    EXPECT_EQ(select.GetString(3), "abc");
    // The CHAR(4) value is read back without its padding.
    EXPECT_EQ(select.GetString(4), "x");
    EXPECT_EQ(select.GetBool(5), true);
    // Only the date part is compared, since the column is a DATE.
    EXPECT_EQ(select.GetDateTime(6).value().Date, f.dt.Date);
    EXPECT_EQ(select.GetDateTime(7), ts.dt);
    // EXTRACT(WEEK) puts the date stored in F in week 1.
    EXPECT_EQ(select.GetInt64(8), 1);
    // Null is not the type's zero: every reader of every column type gives nullopt.
    ASSERT_TRUE(select.Fetch());
    // Every column, whatever its type, is null in the second row.
    for (unsigned k = 0; k < select.ColumnCount(); ++k) {
        EXPECT_TRUE(select.IsNull(k)) << k;
        EXPECT_EQ(select.GetInt64(k), std::nullopt) << k;
        EXPECT_EQ(select.GetDouble(k), std::nullopt) << k;
        EXPECT_EQ(select.GetString(k), std::nullopt) << k;
        EXPECT_EQ(select.GetBool(k), std::nullopt) << k;
        EXPECT_EQ(select.GetDateTime(k), std::nullopt) << k;
    }
    // There is no third row because the refused insert added none.
    EXPECT_FALSE(select.Fetch());
}

}  // namespace
}  // namespace orbisal::db::firebird
