// An ordered list of cp1252 texts whose lookups ignore letter case unless told otherwise:
// the text list that holds warehouse names, configured names and working-day entries.
#pragma once

#include <string.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orbisal::platform {

class TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> items) : items_(items) {}
    TStringList(const TStringList&) = default;
    TStringList(TStringList&&) = default;
    TStringList& operator=(const TStringList& other) {
        items_ = other.items_;
        CaseSensitive = other.CaseSensitive;
        ++version_;
        return *this;
    }
    TStringList& operator=(TStringList&& other) noexcept {
        items_ = std::move(other.items_);
        CaseSensitive = other.CaseSensitive;
        ++version_;
        return *this;
    }

    void Add(std::string text) {
        items_.push_back(std::move(text));
        ++version_;
    }
    void Clear() noexcept {
        items_.clear();
        ++version_;
    }
    void Delete(std::int32_t index) {
        items_.erase(items_.begin() + index);
        ++version_;
    }
    // Overwrites the item's bytes, then deletes it: for secrets.
    void WipeItem(std::int32_t index) noexcept {
        std::string& item = items_[static_cast<std::size_t>(index)];
        explicit_bzero(item.data(), item.size());
        items_.erase(items_.begin() + index);
        ++version_;
    }
    void Set(std::int32_t index, std::string text) {
        items_.at(index) = std::move(text);
        ++version_;
    }
    // Grows with every change; lets a holder notice that the list changed without comparing it.
    std::uint64_t Version() const noexcept { return version_; }
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(items_.size()); }
    bool Empty() const noexcept { return items_.empty(); }
    const std::string& operator[](std::int32_t index) const { return items_.at(index); }

    // Position of the first item equal to the text, or -1.
    std::int32_t IndexOf(std::string_view text) const noexcept;

    bool CaseSensitive = false;

    // Every item followed by CR LF (the Delphi Text property).
    std::string Text() const;

    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }
    const std::vector<std::string>& Items() const noexcept { return items_; }

private:
    std::vector<std::string> items_;
    std::uint64_t version_ = 0;
};

}  // namespace orbisal::platform
