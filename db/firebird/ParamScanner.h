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

}  // namespace orbisal::db::firebird
