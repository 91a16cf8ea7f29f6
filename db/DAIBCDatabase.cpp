// Connection and transaction life cycle.
#include "db/DAIBCDatabase.h"

#include "platform/Secret.h"

#include <algorithm>

#include "db/DAErrors.h"
#include "db/DAIBCDataSet.h"
#include "db/firebird/Cancel.h"

namespace orbisal::db {
namespace {

// Erases every copy of the item and does nothing when it is absent; Register never adds a
// duplicate, so one call removes the whole registration.
template <class T>
void Remove(std::vector<T*>& list, T* item) noexcept {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Builds parameter-block items that carry no value: {"nowait", "write"} gives two items, each
// paired with an empty string.
firebird::BlockItems Items(std::initializer_list<const char*> names) {
    firebird::BlockItems items;
    for (const char* n : names) items.emplace_back(n, "");
    return items;
}

}  // namespace

// ---- TkavDADatabase ------------------------------------------------------------------------

TkavDADatabase::~TkavDADatabase() {
    // Disconnect rethrows the first error from ending a transaction. Here that error is swallowed,
    // and the detach has already happened by the time it arrives.
    try {
        Disconnect();
    } catch (...) {  // a destructor never throws; the transactions were ended as far as possible
    }
    // Iterates over a copy, because SetDefaultDatabase(nullptr) calls Unregister(this), which
    // erases from transactions_ while the loop runs.
    for (TkavDATransaction* t : std::vector<TkavDATransaction*>(transactions_))
        t->SetDefaultDatabase(nullptr);
    for (TkavDASQL* c : std::vector<TkavDASQL*>(commands_)) c->SetDatabase(nullptr);
}

void TkavDADatabase::Connect() {
    // Connecting twice is a no-op, so Attachment() can call this before every use.
    if (attachment_) return;
    firebird::AttachmentOptions o;
    o.LibraryName = LibraryName;
    o.DatabaseName = DBName;
    o.Charset = Options.Charset;
    // Each DBParams line is split at its first '=': "lc_ctype=UTF8" gives ("lc_ctype", "UTF8"),
    // "a=b=c" gives ("a", "b=c"), and a line without '=' keeps an empty value; empty lines are
    // skipped.
    for (const auto& line : DBParams) {
        const std::size_t eq = line.find('=');
        if (line.empty()) continue;
        auto& [name, value] = o.Params.emplace_back(line.substr(0, eq), std::string());
        if (eq != std::string::npos) value.assign(line, eq + 1);
    }
    // The options hold the password only for the attachment to be made.
    struct WipeValues {
        firebird::BlockItems& items;
        ~WipeValues() {
            for (auto& item : items) platform::Wipe(item.second);
        }
    } wipe{o.Params};
    attachment_ = firebird::Attachment::Attach(o);
}

void TkavDADatabase::CancelOperation() noexcept {
    // Does nothing while not attached.
    if (attachment_) firebird::CancelOperation(*attachment_);
}

void TkavDADatabase::Disconnect() {
    if (!attachment_) return;
    // Statements are unprepared before their transactions end and the attachment detaches.
    for (TkavDASQL* c : commands_) c->Unprepare();
    std::exception_ptr failure;
    // Every transaction is ended even if one fails; only the first error is kept and rethrown
    // after the detach.
    for (TkavDATransaction* t : transactions_) {
        try {
            t->EndWithConnection();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    // attachment_ is emptied before Detach, so Connected() reads false afterwards even if Detach
    // throws.
    auto attachment = std::move(attachment_);
    attachment->Detach();
    if (failure) std::rethrow_exception(failure);
}

firebird::Attachment& TkavDADatabase::Attachment() {
    Connect();
    return *attachment_;
}

void TkavDADatabase::Register(TkavDATransaction* t) {
    if (std::find(transactions_.begin(), transactions_.end(), t) == transactions_.end())
        transactions_.push_back(t);
}
void TkavDADatabase::Unregister(TkavDATransaction* t) noexcept {
    Remove(transactions_, t);
}
void TkavDADatabase::Register(TkavDASQL* c) {
    if (std::find(commands_.begin(), commands_.end(), c) == commands_.end()) commands_.push_back(c);
}
void TkavDADatabase::Unregister(TkavDASQL* c) noexcept {
    Remove(commands_, c);
}

// ---- TkavDATransaction ---------------------------------------------------------------------

TkavDATransaction::~TkavDATransaction() {
    CloseCursors();
    transaction_.reset();  // rolls back an active transaction, swallowing its errors
    // Iterates over a copy so the loop stays valid if a command unregisters itself while being
    // detached.
    for (TkavDASQL* c : std::vector<TkavDASQL*>(commands_)) c->SetTransaction(nullptr);
    if (database_) database_->Unregister(this);
}

TTPBMode TkavDATransaction::TPBMode() const noexcept {
    // Only three levels have a mode: ilTableStability reads as tpbDefault, and writing that value
    // back through SetTPBMode turns the level into ilCustom.
    switch (IsolationLevel) {
        case TIBCIsolationLevel::ilReadCommitted:
            return TTPBMode::tpbReadCommitted;
        case TIBCIsolationLevel::ilSnapshot:
            return TTPBMode::tpbRepeatableRead;
        default:
            return TTPBMode::tpbDefault;
    }
}

void TkavDATransaction::SetTPBMode(TTPBMode mode) noexcept {
    switch (mode) {
        case TTPBMode::tpbReadCommitted:
            IsolationLevel = TIBCIsolationLevel::ilReadCommitted;
            break;
        case TTPBMode::tpbRepeatableRead:
            IsolationLevel = TIBCIsolationLevel::ilSnapshot;
            break;
        case TTPBMode::tpbDefault:
            IsolationLevel = TIBCIsolationLevel::ilCustom;
            break;
    }
}

void TkavDATransaction::SetDefaultDatabase(TkavDADatabase* database) {
    if (database == database_) return;
    if (database_) database_->Unregister(this);
    database_ = database;
    if (database_) database_->Register(this);
}

firebird::BlockItems TkavDATransaction::TpbItems() const {
    switch (IsolationLevel) {
        case TIBCIsolationLevel::ilReadCommitted:
            return Items({"read_committed", "rec_version", "nowait", "write"});
        case TIBCIsolationLevel::ilSnapshot:
            return Items({"concurrency", "nowait", "write"});
        case TIBCIsolationLevel::ilReadOnlyReadCommitted:
            return Items({"read_committed", "rec_version", "nowait", "read"});
        case TIBCIsolationLevel::ilTableStability:
            return Items({"consistency", "nowait", "write"});
        case TIBCIsolationLevel::ilTableStabilityReadOnly:
            return Items({"consistency", "nowait", "read"});
        // Only ilCustom falls through and builds the items from TRParams.
        case TIBCIsolationLevel::ilCustom:
            break;
    }
    firebird::BlockItems items;
    // Same split as DBParams: "lock_timeout=5" gives ("lock_timeout", "5") and "wait" gives
    // ("wait", "").
    for (const auto& line : TRParams) {
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        items.emplace_back(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
    }
    return items;
}

void TkavDATransaction::StartTransaction() {
    if (Active()) throw EDatabaseError("Transaction is already active");
    if (!database_) throw EDatabaseError("The transaction has no database");
    // Attachment() connects the database first when it is not yet connected.
    transaction_ = std::make_unique<firebird::Transaction>(database_->Attachment(), TpbItems());
}

firebird::Transaction& TkavDATransaction::Handle() {
    if (!Active()) StartTransaction();
    return *transaction_;
}

void TkavDATransaction::CloseCursors() noexcept {
    for (TkavDASQL* c : commands_) c->CloseCursor();
}

void TkavDATransaction::Commit() {
    if (!Active()) throw EDatabaseError("Transaction is not active");
    // Cursors of the bound statements are closed first, so none stays open on the ended
    // transaction. The handle is released before OnCommit runs, so the callback sees Active() as
    // false.
    CloseCursors();
    transaction_->Commit();
    transaction_.reset();
    if (OnCommit) OnCommit();
}

void TkavDATransaction::Rollback() {
    if (!Active()) throw EDatabaseError("Transaction is not active");
    CloseCursors();
    transaction_->Rollback();
    transaction_.reset();
    if (OnRollback) OnRollback();
}

// Unlike Commit, this keeps the transaction and its cursors open and fires no callback.
void TkavDATransaction::CommitRetaining() {
    if (!Active()) throw EDatabaseError("Transaction is not active");
    transaction_->CommitRetaining();
}

void TkavDATransaction::RollbackRetaining() {
    if (!Active()) throw EDatabaseError("Transaction is not active");
    transaction_->RollbackRetaining();
}

void TkavDATransaction::EndWithConnection() {
    // An inactive handle is only dropped. Because the connection is going away, the retaining
    // actions end the transaction fully: taCommitRetaining commits and taRollbackRetaining rolls
    // back.
    if (!Active()) {
        transaction_.reset();
        return;
    }
    if (TimeoutAction == TIBCTransactionAction::taCommit ||
        TimeoutAction == TIBCTransactionAction::taCommitRetaining) {
        Commit();
    } else {
        Rollback();
    }
}

void TkavDATransaction::Register(TkavDASQL* c) {
    if (std::find(commands_.begin(), commands_.end(), c) == commands_.end()) commands_.push_back(c);
}
void TkavDATransaction::Unregister(TkavDASQL* c) noexcept {
    Remove(commands_, c);
}

}  // namespace orbisal::db
