// Placeholder scanner.
#include "db/firebird/ParamScanner.h"

#include "platform/Text1252.h"

namespace orbisal::db::firebird {
namespace {

// Only ASCII letters, digits, "_" and "$" count. The same test ends a placeholder's name, so ":1"
// is also a placeholder, named "1".
bool IsNameChar(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

}  // namespace

// Empty text gives false. The first character must be an ASCII letter, and the loop then checks
// every character, the first one included.
bool IsRegularIdentifier(std::string_view name) noexcept {
    if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    for (char c : name)
        if (!IsNameChar(c)) return false;
    return true;
}

// Any lower-case letter rules a name out: "CUSTOMER_ID" passes, while "Customer" and "1A" do not.
bool IsUnquotedName(std::string_view storedName) noexcept {
    if (!IsRegularIdentifier(storedName)) return false;
    for (char c : storedName)
        if (c >= 'a' && c <= 'z') return false;
    return true;
}

// Makes one pass, copying text through unchanged. Quoted parts and comments are copied whole, so a
// colon inside them stays. For example, "SELECT ':x' FROM T WHERE A = :a -- :b" gives "SELECT ':x'
// FROM T WHERE A = ? -- :b" with Names {"A"}.
ScannedSql ScanParams(std::string_view sql) {
    ScannedSql out;
    out.Sql.reserve(sql.size());
    std::size_t i = 0;
    auto copyUntil = [&](std::size_t end) {
        out.Sql.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {  // literal or quoted identifier; a doubled quote stays inside
            std::size_t j = i + 1;
            while (j < sql.size()) {
                // A quote followed by the same quote is an escaped one and is stepped over as a
                // pair. In 'it''s' the scan passes the doubled quote and stops at the last one. An
                // unterminated literal runs to the end of the text.
                if (sql[j] == c && (j + 1 >= sql.size() || sql[j + 1] != c)) break;
                j += sql[j] == c ? 2 : 1;
            }
            copyUntil(j < sql.size() ? j + 1 : sql.size());
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t eol = sql.find('\n', i);
            copyUntil(eol == std::string_view::npos ? sql.size() : eol);
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            copyUntil(end == std::string_view::npos ? sql.size() : end + 2);
        } else if (c == ':' && i + 1 < sql.size() && IsNameChar(sql[i + 1])) {
            std::size_t j = i + 1;
            while (j < sql.size() && IsNameChar(sql[j])) ++j;
            out.Names.push_back(platform::AnsiUpperCase(sql.substr(i + 1, j - i - 1)));
            out.Sql += '?';
            i = j;
        } else {
            out.Sql += c;
            ++i;
        }
    }
    return out;
}

}  // namespace orbisal::db::firebird
