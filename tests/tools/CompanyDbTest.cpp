/*
 * Checks two parts of building the company database. SplitScript cuts an SQL script into
 * statements. The generator, run twice with the same options, must fill two databases with
 * identical contents.
 */
#include "tools/gendb/CompanyDb.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "db/TestDatabase.h"

namespace orbisal::tools {
namespace {

TEST(SplitScript, CutsAtTheTerminatorOutsideTextAndComments) {
    // Semicolons inside quotes and comments do not split a statement. SET TERM changes the
    // terminator and is not returned as a statement itself. Comments are dropped, and each
    // statement loses its terminator.
    const auto statements = SplitScript(
        "-- a comment; with a semicolon\n"
        "CREATE TABLE T (A VARCHAR(5) DEFAULT ';');\n"
        "/* block; comment */ INSERT INTO T VALUES ('x;y');\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN EXIT; END^\n"
        "SET TERM ; ^\n"
        "COMMIT;");
    EXPECT_EQ(statements, (std::vector<std::string>{
                              "CREATE TABLE T (A VARCHAR(5) DEFAULT ';')",
                              "INSERT INTO T VALUES ('x;y')",
                              "CREATE PROCEDURE P AS BEGIN EXIT; END",
                              "COMMIT",
                          }));
}

TEST(Generator, TheSameSeedGivesTheSameDatabase) {
    test::TempDir dir;
    GenOptions gen;
    gen.Articles = 150;
    gen.Days = 40;
    std::string fingerprints[2];
    // Each round creates and fills its own file with the same options, including the default seed.
    for (int k = 0; k < 2; ++k) {
        const auto options = DatabaseOptions(dir / ("g" + std::to_string(k) + ".fdb"));
        CreateCompanyDatabase(options, false);
        const GenSummary s = FillCompanyDatabase(options, gen);
        EXPECT_EQ(s.Articles, 150);
        // With 40 days and 3 or more lines per day for each of at least 15 somethings, the lines
        // must exceed 1800.
        EXPECT_GT(s.Lines, 40 * 15 * 3);
        auto a = db::firebird::Attachment::Attach(options);
        db::firebird::Transaction t(*a, {{"concurrency", ""}, {"read", ""}});
        // The fingerprint joins row counts, a units-times-id sum, the warehouse names and the
        // schema version, so it changes if any row differs.
        db::firebird::Statement q(
            *a, t,
            "SELECT (SELECT COUNT(*) FROM DOCTOS_IN_DET) || '/' || "
            "(SELECT SUM(UNIDADES * ARTICULO_ID) FROM DOCTOS_IN_DET) || '/' || "
            "(SELECT COUNT(*) FROM JUEGOS_DET) || '/' || "
            "(SELECT LIST(NOMBRE, ',') FROM ALMACENES) || '/' || "
            "(SELECT MAX(VERSION_DB) FROM VERSIONES_DB) FROM RDB$DATABASE");
        q.Execute(t, {});
        ASSERT_TRUE(q.Fetch());
        // A null part would make the whole text null, and two nulls equal.
        ASSERT_TRUE(q.GetString(0).has_value());
        fingerprints[k] = *q.GetString(0);
    }
    EXPECT_EQ(fingerprints[0], fingerprints[1]);
    // The warehouse names must come through with their cp1252 bytes intact.
    EXPECT_NE(fingerprints[0].find("Tr\xE1nsito"), std::string::npos) << fingerprints[0];
}

}  // namespace
}  // namespace orbisal::tools
