/*
 * Checks that ScanParams turns each :name placeholder into ? and records the names in order of
 * appearance, upper-cased, leaving single-quoted literals, double-quoted identifiers and comments
 * untouched. The second test covers two identifier checks: IsRegularIdentifier and IsUnquotedName.
 */
#include "db/firebird/ParamScanner.h"

#include <gtest/gtest.h>

namespace orbisal::db::firebird {
namespace {

// Each row gives the input, the expected text and the expected names. A repeated name is recorded
// once per use, as in :F twice. ":b" is reported as "B". An unterminated literal leaves everything
// after its quote as it is. "': '" shows that a colon followed by a space inside a literal is not
// a placeholder.
TEST(ParamScanner, ReplacesPlaceholdersOutsideLiteralsAndComments) {
    const struct {
        const char* sql;
        const char* out;
        std::vector<std::string> names;
    } cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :b",
         "SELECT * FROM T WHERE A = ? AND B = ?",
         {"A", "B"}},
        {"WHERE X BETWEEN :F AND :F", "WHERE X BETWEEN ? AND ?", {"F", "F"}},
        {"WHERE ((:FLAG) AND C = 't')", "WHERE ((?) AND C = 't')", {"FLAG"}},
        {"SELECT ':NO', 'it''s :NO' FROM T", "SELECT ':NO', 'it''s :NO' FROM T", {}},
        {"SELECT \":NO\" FROM T -- :NO\nWHERE A = :SI",
         "SELECT \":NO\" FROM T -- :NO\nWHERE A = ?",
         {"SI"}},
        {"/* :NO */ SELECT :A_1$ FROM T", "/* :NO */ SELECT ? FROM T", {"A_1$"}},
        {"SELECT CAST(X AS TIME) FROM T WHERE Y = ': '",
         "SELECT CAST(X AS TIME) FROM T WHERE Y = ': '",
         {}},
        {"'unterminated :X", "'unterminated :X", {}},
    };
    // The SQL is streamed into each failure message so that a failing row can be told apart from
    // the others.
    for (const auto& c : cases) {
        const ScannedSql s = ScanParams(c.sql);
        EXPECT_EQ(s.Sql, c.out) << c.sql;
        EXPECT_EQ(s.Names, c.names) << c.sql;
    }
}

// A regular identifier starts with a letter and continues with ASCII letters, digits, _ or $. An
// unquoted name must also have no lowercase letters, so "Mixto" is regular but must be quoted. The
// empty string and a name starting with a byte above 127 are neither.
TEST(Identifiers, TellTheNamesTheEngineTakesUnquoted) {
    const struct {
        const char* name;
        bool regular, unquoted;
    } cases[] = {
        {"ACT_NIVELES$2", true, true},
        {"act_niveles", true, false},
        {"Mixto", true, false},
        {"1ABC", false, false},
        {"_ABC", false, false},
        {"$ABC", false, false},
        {"CON ESPACIO", false, false},
        {"CON-GUION", false, false},
        {"", false, false},
        {"\xD1"
         "ANDU",
         false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsRegularIdentifier(c.name), c.regular) << c.name;
        EXPECT_EQ(IsUnquotedName(c.name), c.unquoted) << c.name;
    }
}

}  // namespace
}  // namespace orbisal::db::firebird
