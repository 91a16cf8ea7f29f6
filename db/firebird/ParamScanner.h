// Turns ":NAME" placeholders of a statement into positional markers, skipping string literals,
// quoted identifiers and comments. The same name used twice gives two markers of one name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orbisal::db::firebird {

struct ScannedSql {
    std::string Sql;                 // the text with "?" in place of each placeholder
    std::vector<std::string> Names;  // one per marker, in order, upper case
};

ScannedSql ScanParams(std::string_view sql);

// A name the engine takes unquoted: a letter, then letters, digits, "_" and "$". The engine
// stores such a name in upper case.
bool IsRegularIdentifier(std::string_view name) noexcept;
// A stored name (a column's, a parameter's) that, written unquoted, names itself again: a
// regular identifier already in upper case.
bool IsUnquotedName(std::string_view storedName) noexcept;

}  // namespace orbisal::db::firebird
