// The one place that includes Firebird's headers: status checking, interface holders and the
// client library. Included only by the .cpp files of this folder.
#pragma once

#include <firebird/Interface.h>
#include <ibase.h>  // fb_shutrsn_ reasons

#include <string>
#include <utility>

#include "db/DAErrors.h"
#include "db/firebird/Client.h"

namespace orbisal::db::firebird {

// Owns one reference to a Firebird interface and releases it.
template <class T>
class FbRef {
public:
    FbRef() = default;
    explicit FbRef(T* p) noexcept : p_(p) {}
    FbRef(FbRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    FbRef& operator=(FbRef&& o) noexcept {
        reset(std::exchange(o.p_, nullptr));
        return *this;
    }
    FbRef(const FbRef&) = delete;
    FbRef& operator=(const FbRef&) = delete;
    ~FbRef() { reset(); }
    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset(T* p = nullptr) noexcept {
        if (p_) p_->release();
        p_ = p;
    }
    // For calls that free the interface themselves on success (commit, close, detach, free).
    T* release() noexcept { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

// The master interface of a client library, loaded by name on first use and kept for the life
// of the process.
Firebird::IMaster* Master(const std::string& libraryName);

// A status vector for one call sequence; Check() raises EFirebirdError with the server's text.
class Status {
public:
    explicit Status(Firebird::IMaster* master);
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::CheckStatusWrapper* operator&() noexcept { return &wrapper_; }
    Firebird::CheckStatusWrapper* get() noexcept { return &wrapper_; }
    void Check();
    bool Failed() const noexcept;
    // Clears the status before it is used for another call.
    void Reset() noexcept { wrapper_.init(); }

private:
    Firebird::IMaster* master_;
    Firebird::IStatus* raw_;
    Firebird::CheckStatusWrapper wrapper_;
};

// Turns a failed status into the exception that carries the server's message.
[[noreturn]] void Raise(Firebird::IMaster* master, Firebird::IStatus* status);

struct Attachment::Impl {
    Firebird::IMaster* master = nullptr;
    FbRef<Firebird::IAttachment> att;
};

struct Transaction::Impl {
    Firebird::IMaster* master = nullptr;
    FbRef<Firebird::ITransaction> tra;
};

}  // namespace orbisal::db::firebird
