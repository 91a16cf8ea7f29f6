// Parameters of statements and stored procedures: named, typed values set before and read
// after execution.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/firebird/Client.h"
#include "db/firebird/Values.h"

namespace orbisal::db {

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// Parameters and fields read values by the one set of rules of the Firebird layer, which keeps
// null apart (nullopt). Their Delphi-shaped accessors (AsString, AsInteger, AsFloat...) read null
// as the Delphi components do, as the type's zero: 0, "", false or the zero date. This is the
// one place where that happens; a caller for which null means something else asks IsNull, or
// reads the Value with the readers of Values.h.
template <class T>
T NullAsZero(std::optional<T> v) {
    return v ? std::move(*v) : T{};
}

// A value read as a 32-bit integer; the range error names the parameter.
std::optional<std::int32_t> ReadInteger(const firebird::Value& v, std::string_view parametro);

class TkavDAParam {
public:
    explicit TkavDAParam(std::string name, TParamType type = TParamType::ptInput)
        : name_(std::move(name)), ParamType(type) {}

    const std::string& Name() const noexcept { return name_; }

    void SetAsString(std::string_view v) { value_.SetText(v); }
    void SetAsInteger(std::int32_t v) noexcept { value_.SetInt(v); }
    void SetAsLargeInt(std::int64_t v) noexcept { value_.SetInt(v); }
    void SetAsFloat(double v) noexcept { value_.SetFloat(v); }
    void SetAsBoolean(bool v) noexcept { value_.SetBool(v); }
    void SetAsDate(platform::TDate v) noexcept { value_.SetDate(v); }
    void SetAsDateTime(const platform::TDateTime& v) noexcept { value_.SetDateTime(v); }
    void Clear() noexcept { value_.SetNull(); }

    bool IsNull() const noexcept { return value_.IsNull(); }
    // Null reads as the type's zero (NullAsZero).
    std::string AsString() const { return NullAsZero(firebird::ReadString(value_)); }
    std::int32_t AsInteger() const { return NullAsZero(ReadInteger(value_, name_)); }
    std::int64_t AsLargeInt() const { return NullAsZero(firebird::ReadLargeInt(value_)); }
    double AsFloat() const { return NullAsZero(firebird::ReadFloat(value_)); }
    bool AsBoolean() const { return NullAsZero(firebird::ReadBoolean(value_)); }
    platform::TDateTime AsDateTime() const { return NullAsZero(firebird::ReadDateTime(value_)); }

    firebird::Value& Value() noexcept { return value_; }
    const firebird::Value& Value() const noexcept { return value_; }

private:
    std::string name_;
    firebird::Value value_;

public:
    TParamType ParamType;
};

class TkavDAParams {
public:
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(items_.size()); }
    TkavDAParam& Items(std::int32_t index) const;
    // Lookups ignore letter case.
    TkavDAParam* FindParam(std::string_view name) const noexcept;
    // "Parameter 'NAME' not found" when there is none.
    TkavDAParam& ParamByName(std::string_view name) const;
    TkavDAParam& Add(std::string name, TParamType type);
    void Clear() noexcept { items_.clear(); }
    // Keeps, in the given order, the parameters of these names (with their values), adding
    // those that are new; the others are dropped unless `keep` says otherwise.
    void Arrange(const std::vector<std::string>& names, bool keepOutputs);

private:
    std::vector<std::unique_ptr<TkavDAParam>> items_;  // stable addresses for the markers
};

}  // namespace orbisal::db
