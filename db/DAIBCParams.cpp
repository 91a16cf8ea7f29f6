// Parameter collections.
#include "db/DAIBCParams.h"

#include <algorithm>

#include "db/DAErrors.h"
#include "platform/Convert.h"
#include "platform/Text1252.h"

namespace orbisal::db {

using firebird::Value;

// The value is read as 64 bits and then narrowed, so null stays nullopt. A value such as
// 3000000000 throws, with the parameter's name in the message.
std::optional<std::int32_t> ReadInteger(const firebird::Value& v, std::string_view parametro) {
    const std::optional<std::int64_t> x = firebird::ReadLargeInt(v);
    if (!x) return std::nullopt;
    if (*x < INT32_MIN || *x > INT32_MAX)
        throw EDatabaseError("Value of parameter " + std::string(parametro) +
                             " out of the integer range");
    return static_cast<std::int32_t>(*x);
}

// The reference points at a heap object owned by items_. It stays valid while that parameter
// remains in the list, even as the vector grows.
TkavDAParam& TkavDAParams::Items(std::int32_t index) const {
    if (index < 0 || index >= Count()) throw EDatabaseError("List index out of bounds");
    return *items_[static_cast<std::size_t>(index)];
}

// The scan runs in list order, so when names repeat, the first match wins.
TkavDAParam* TkavDAParams::FindParam(std::string_view name) const noexcept {
    for (const auto& p : items_)
        if (platform::AnsiSameText(p->Name(), name)) return p.get();
    return nullptr;
}

TkavDAParam& TkavDAParams::ParamByName(std::string_view name) const {
    if (TkavDAParam* p = FindParam(name)) return *p;
    throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

// Duplicate names are not checked here; FindParam would then return the earlier one.
TkavDAParam& TkavDAParams::Add(std::string name, TParamType type) {
    items_.push_back(std::make_unique<TkavDAParam>(std::move(name), type));
    return *items_.back();
}

void TkavDAParams::Arrange(const std::vector<std::string>& names, bool keepOutputs) {
    std::vector<std::unique_ptr<TkavDAParam>> arranged;
    for (const auto& name : names) {
        bool present = false;
        for (const auto& p : arranged) present = present || platform::AnsiSameText(p->Name(), name);
        if (present) continue;
        auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) {
            return p && platform::AnsiSameText(p->Name(), name);
        });
        if (it != items_.end()) {
            arranged.push_back(std::move(*it));
        } else {
            arranged.push_back(std::make_unique<TkavDAParam>(name, TParamType::ptInput));
        }
    }
    if (keepOutputs)
        for (auto& p : items_)
            if (p && p->ParamType == TParamType::ptOutput) arranged.push_back(std::move(p));
    items_ = std::move(arranged);
}

}  // namespace orbisal::db
