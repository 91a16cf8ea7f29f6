// The one place that includes Firebird's headers: status checking, interface holders and the
// client library. Included only by the .cpp files of this folder.
#pragma once

#include <firebird/Interface.h>
#include <ibase.h>  // fb_shutrsn_ reasons

#include <memory>
#include <optional>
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

// Turns a failed status into the exception that carries the server's message.
[[noreturn]] void Raise(Firebird::IMaster* master, Firebird::IStatus* status);

// The status of calls that raise: the interfaces' call templates ask it after every call, and
// a failure raises EFirebirdError with the server's text there and then, so that no call can
// go unchecked and no later call can erase an earlier failure. Built on the client library's
// own status wrapper template, as its throwing wrapper is.
class Status : public Firebird::BaseStatusWrapper<Status> {
public:
    explicit Status(Firebird::IMaster* master)
        : BaseStatusWrapper(master->getStatus()), master_(master) {}
    ~Status() { status->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    // Passed to the calls as "&st".
    Status* operator&() noexcept { return this; }

    static void checkException(Status* s) {
        if (s->dirty && (s->getState() & Firebird::IStatus::STATE_ERRORS) != 0)
            Raise(s->master_, s->status);
    }

private:
    Firebird::IMaster* master_;
};

// The status of calls that must not raise (destructors, closing on the way out): the caller
// asks Failed() and decides.
class QuietStatus {
public:
    explicit QuietStatus(Firebird::IMaster* master) : raw_(master->getStatus()), wrapper_(raw_) {}
    ~QuietStatus() { raw_->dispose(); }
    QuietStatus(const QuietStatus&) = delete;
    QuietStatus& operator=(const QuietStatus&) = delete;
    Firebird::CheckStatusWrapper* operator&() noexcept { return &wrapper_; }
    bool Failed() const noexcept {
        return (raw_->getState() & Firebird::IStatus::STATE_ERRORS) != 0;
    }
    Firebird::IStatus* Raw() const noexcept { return raw_; }

private:
    Firebird::IStatus* raw_;
    Firebird::CheckStatusWrapper wrapper_;
};

struct Attachment::Impl {
    Firebird::IMaster* master = nullptr;
    FbRef<Firebird::IAttachment> att;
    std::optional<Version> engine;  // once asked
};

struct Transaction::Impl {
    Firebird::IMaster* master = nullptr;
    FbRef<Firebird::ITransaction> tra;
    // The running transaction's handle, shared (weakly) with the statements executed in it:
    // null once it has ended and gone with the Transaction, so that no statement ever uses the
    // handle of a transaction that a commit or rollback has freed.
    std::shared_ptr<Firebird::ITransaction*> current =
        std::make_shared<Firebird::ITransaction*>(nullptr);

    void Start(Firebird::ITransaction* t) noexcept {
        tra.reset(t);
        *current = t;
    }
    // After a commit or rollback, which free the handle themselves.
    void End() noexcept {
        tra.release();
        *current = nullptr;
    }
};

}  // namespace orbisal::db::firebird
