// The database connection and the transaction of the data-access layer. The connection opens
// on the first statement and the transaction starts on the first statement; nothing commits by
// itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/firebird/Client.h"
#include "platform/StringList.h"

namespace orbisal::db {

enum class TTPBMode { tpbDefault = 0, tpbReadCommitted = 1, tpbRepeatableRead = 2 };

// What happens to a transaction still active when its connection closes.
enum class TIBCTransactionAction {
    taCommit = 0,
    taRollback = 1,
    taCommitRetaining = 2,
    taRollbackRetaining = 3
};

// The isolation levels a transaction can have; TPBMode is a view of the first, second and last.
enum class TIBCIsolationLevel {
    ilReadCommitted,
    ilSnapshot,
    ilReadOnlyReadCommitted,
    ilTableStability,
    ilTableStabilityReadOnly,
    ilCustom
};

class TkavDASQL;
class TkavDATransaction;

class TkavDAConnectionOptions {
public:
    std::string Charset;
    bool EnableBCD = true;  // NUMERIC and DECIMAL columns read as exact decimals
    bool KeepDesignConnected = false;
};

class TkavDADatabase {
public:
    TkavDADatabase() = default;
    ~TkavDADatabase();  // ends active transactions as their TimeoutAction says, disconnects
    TkavDADatabase(const TkavDADatabase&) = delete;
    TkavDADatabase& operator=(const TkavDADatabase&) = delete;

    std::string DBName;
    platform::TStringList DBParams;  // NAME=VALUE items of the database parameter block
    std::string LibraryName = "fbclient.dll";
    bool UseLoginPrompt = false;
    TkavDATransaction* DefaultTransaction = nullptr;  // borrowed
    TkavDAConnectionOptions Options;

    void Connect();
    void Disconnect();
    bool Connected() const noexcept { return static_cast<bool>(attachment_); }
    // The attachment, connecting first when needed.
    firebird::Attachment& Attachment();
    // From another thread: has the engine cancel what this connection is doing (see
    // firebird/Cancel.h). The caller keeps the connection from being made or ended meanwhile.
    void CancelOperation() noexcept;

    // Components bound to this connection register themselves so that a disconnect can end
    // their transactions and free their statements first.
    void Register(TkavDATransaction* transaction);
    void Unregister(TkavDATransaction* transaction) noexcept;
    void Register(TkavDASQL* command);
    void Unregister(TkavDASQL* command) noexcept;

private:
    std::unique_ptr<firebird::Attachment> attachment_;
    std::vector<TkavDATransaction*> transactions_;  // borrowed
    std::vector<TkavDASQL*> commands_;              // borrowed
};

class TkavDATransaction {
public:
    TkavDATransaction() = default;
    ~TkavDATransaction();  // rolls back when still active; never throws
    TkavDATransaction(const TkavDATransaction&) = delete;
    TkavDATransaction& operator=(const TkavDATransaction&) = delete;

    TTPBMode TPBMode() const noexcept;
    void SetTPBMode(TTPBMode mode) noexcept;
    TIBCIsolationLevel IsolationLevel = TIBCIsolationLevel::ilReadCommitted;
    platform::TStringList TRParams;  // the items of the custom mode, by their Firebird names
    TkavDADatabase* DefaultDatabase() const noexcept { return database_; }
    void SetDefaultDatabase(TkavDADatabase* database);
    TIBCTransactionAction TimeoutAction = TIBCTransactionAction::taRollback;
    bool Active() const noexcept { return transaction_ && transaction_->Active(); }

    // The items of the transaction parameter block for the current isolation level.
    firebird::BlockItems TpbItems() const;

    void StartTransaction();
    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();
    // The running transaction, started first when needed.
    firebird::Transaction& Handle();

    std::function<void()> OnCommit;
    std::function<void()> OnRollback;

    // Called by the connection as it closes: ends an active transaction as TimeoutAction says.
    void EndWithConnection();
    void Register(TkavDASQL* command);
    void Unregister(TkavDASQL* command) noexcept;

private:
    void CloseCursors() noexcept;

    TkavDADatabase* database_ = nullptr;  // borrowed
    std::unique_ptr<firebird::Transaction> transaction_;
    std::vector<TkavDASQL*> commands_;  // borrowed
};

}  // namespace orbisal::db
