// Text list lookups.
#include "platform/StringList.h"

#include "platform/Text1252.h"

namespace orbisal::platform {

// IndexOf scans in order, comparing exactly or through AnsiSameText as CaseSensitive says, and
// answers the first match. Text ends each item with CR LF, so an empty list gives empty text.
std::int32_t TStringList::IndexOf(std::string_view text) const noexcept {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const bool same = CaseSensitive ? items_[i] == text : AnsiSameText(items_[i], text);
        if (same) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::string TStringList::Text() const {
    std::string out;
    for (const auto& item : items_) {
        out += item;
        out += "\r\n";
    }
    return out;
}

}  // namespace orbisal::platform
