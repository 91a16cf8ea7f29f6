// Parameter collections and value conversions.
#include "db/DAIBCParams.h"

#include <algorithm>

#include "db/DAErrors.h"
#include "platform/Convert.h"
#include "platform/Text1252.h"

namespace orbisal::db {

using firebird::Value;

std::string ValueAsString(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Text:
            return v.s;
        case Value::Kind::Int:
            return std::to_string(v.i);
        case Value::Kind::Float:
            return platform::FloatToStr(v.f);
        case Value::Kind::Bool:
            return v.b ? "True" : "False";
        case Value::Kind::Date:
            return platform::FormatDateTime(platform::FormatSettings().ShortDateFormat, v.dt);
        case Value::Kind::DateTime:
            return platform::DateTimeToStr(v.dt);
        default:
            return {};
    }
}

std::int64_t ValueAsLargeInt(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Int:
            return v.i;
        case Value::Kind::Float:
            return static_cast<std::int64_t>(platform::RoundHalfEven(v.f));
        case Value::Kind::Bool:
            return v.b ? 1 : 0;
        case Value::Kind::Text:
            return platform::StrToInt(v.s);
        case Value::Kind::Null:
            return 0;
        default:
            throw EDatabaseError("Cannot read a date as a number");
    }
}

double ValueAsFloat(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Int:
            return static_cast<double>(v.i);
        case Value::Kind::Float:
            return v.f;
        case Value::Kind::Bool:
            return v.b ? 1 : 0;
        case Value::Kind::Text:
            return platform::StrToFloat(v.s);
        case Value::Kind::Null:
            return 0;
        default:
            throw EDatabaseError("Cannot read a date as a number");
    }
}

bool ValueAsBoolean(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Bool:
            return v.b;
        case Value::Kind::Int:
            return v.i != 0;
        case Value::Kind::Float:
            return v.f != 0;
        case Value::Kind::Text:
            return platform::StrToBool(v.s);
        case Value::Kind::Null:
            return false;
        default:
            throw EDatabaseError("Cannot read a date as a boolean");
    }
}

platform::TDateTime ValueAsDateTime(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Date:
        case Value::Kind::DateTime:
            return v.dt;
        case Value::Kind::Text:
            return {platform::StrToDate(v.s), 0};
        case Value::Kind::Null:
            return {};
        default:
            throw EDatabaseError("Cannot read a number as a date");
    }
}

std::int32_t TkavDAParam::AsInteger() const {
    const std::int64_t v = AsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        throw EDatabaseError("Value of parameter " + name_ + " out of the integer range");
    return static_cast<std::int32_t>(v);
}

TkavDAParam& TkavDAParams::Items(std::int32_t index) const {
    if (index < 0 || index >= Count()) throw EDatabaseError("List index out of bounds");
    return *items_[static_cast<std::size_t>(index)];
}

TkavDAParam* TkavDAParams::FindParam(std::string_view name) const noexcept {
    for (const auto& p : items_)
        if (platform::AnsiSameText(p->Name(), name)) return p.get();
    return nullptr;
}

TkavDAParam& TkavDAParams::ParamByName(std::string_view name) const {
    if (TkavDAParam* p = FindParam(name)) return *p;
    throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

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
