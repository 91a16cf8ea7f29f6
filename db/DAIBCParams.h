// Parameters of statements and stored procedures: named, typed values set before and read
// after execution.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/firebird/Client.h"
#include "db/firebird/Values.h"

namespace orbisal::db {

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// Parameters and fields read values by the one set of rules of the Firebird layer.
using firebird::ValueAsBoolean;
using firebird::ValueAsDateTime;
using firebird::ValueAsFloat;
using firebird::ValueAsLargeInt;
using firebird::ValueAsString;
// A value as a parameter's AsInteger reads it; the range error names the parameter.
std::int32_t ValueAsInteger(const firebird::Value& v, std::string_view parametro);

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
    std::string AsString() const { return ValueAsString(value_); }
    std::int32_t AsInteger() const;
    std::int64_t AsLargeInt() const { return ValueAsLargeInt(value_); }
    double AsFloat() const { return ValueAsFloat(value_); }
    bool AsBoolean() const { return ValueAsBoolean(value_); }
    platform::TDateTime AsDateTime() const { return ValueAsDateTime(value_); }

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
