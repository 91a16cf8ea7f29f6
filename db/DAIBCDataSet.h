// Statements and datasets: the SQL command object shared by queries and stored procedures, the
// fields of a result, and the dataset with its editing behaviours (a cache of the columns'
// default expressions per statement text, a refresh of a row after it is posted, and a filter
// callback after each scroll).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ParametrosCapturaKav.h"
#include "db/DAIBCDatabase.h"
#include "db/DAIBCParams.h"
#include "db/firebird/Client.h"
#include "platform/StringList.h"

namespace orbisal::db {

// One statement: its text, its parameters (":NAME" in the text) and its prepared form, bound to
// a connection and a transaction. Prepared at the first execution and kept while the text does
// not change.
class TkavDASQL {
public:
    TkavDASQL() = default;
    ~TkavDASQL();
    TkavDASQL(const TkavDASQL&) = delete;
    TkavDASQL& operator=(const TkavDASQL&) = delete;

    platform::TStringList SQL;
    // When false the text goes to the server as it is, with "?" markers, and its parameters are
    // named "1", "2"... after preparation: for blocks whose body refers to ":variables".
    bool ParamCheck = true;

    TkavDAParams& Params();
    TkavDADatabase* Database() const noexcept { return database_; }
    void SetDatabase(TkavDADatabase* database);
    TkavDATransaction* Transaction() const noexcept { return transaction_; }
    void SetTransaction(TkavDATransaction* transaction);

    void Prepare();
    void Unprepare() noexcept;
    bool Prepared() const noexcept { return static_cast<bool>(statement_); }
    // Binds the parameters by name and executes; a statement with rows leaves its cursor open.
    void Execute();
    bool Fetch();
    void CloseCursor() noexcept;
    bool CursorOpen() const noexcept { return statement_ && statement_->CursorOpen(); }
    // The prepared statement (after Prepare or Execute).
    firebird::Statement& Statement() const;
    // Grows with every preparation: tells a holder that the statement it described changed.
    std::uint64_t Generation() const noexcept { return generation_; }

private:
    void SyncParams();
    TkavDATransaction& UsedTransaction();

    TkavDADatabase* database_ = nullptr;        // borrowed
    TkavDATransaction* transaction_ = nullptr;  // borrowed
    TkavDAParams params_;
    std::uint64_t parsedVersion_ = UINT64_MAX;
    std::uint64_t preparedVersion_ = UINT64_MAX;
    std::string parsedSql_;
    std::vector<std::string> markerNames_;
    std::vector<const firebird::Value*> values_;  // one per marker, reused by every execution
    std::unique_ptr<firebird::Statement> statement_;
    std::uint64_t generation_ = 0;
};

enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftMemo,
    ftBlob
};

class TkavDADataset;

// A column of a dataset's current row.
class TField {
public:
    TField(TkavDADataset& dataset, unsigned index, std::string name, TFieldType type)
        : dataset_(&dataset), index_(index), name_(std::move(name)), type_(type) {}

    const std::string& FieldName() const noexcept { return name_; }
    TFieldType DataType() const noexcept { return type_; }
    std::string DefaultExpression;

    bool IsNull() const;
    // Null reads as the type's zero (NullAsZero in DAIBCParams.h).
    std::string AsString() const;
    std::int32_t AsInteger() const;
    std::int64_t AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    platform::TDateTime AsDateTime() const;
    // The value of the current row as a parameter takes it.
    void GetValue(firebird::Value& out) const;

    // Editing (the dataset in edit state).
    void SetAsString(std::string_view v);
    void SetAsInteger(std::int32_t v);
    void SetAsFloat(double v);
    void SetAsBoolean(bool v);
    void Clear();

private:
    friend class TkavDADataset;
    firebird::Value& Edited();
    template <class T>
    T Read(std::optional<T> (*reader)(const firebird::Value&)) const;

    TkavDADataset* dataset_;  // borrowed: the dataset owns its fields
    unsigned index_;
    std::string name_;
    TFieldType type_;
    std::optional<firebird::Value> edited_;  // an edited or refreshed value of the current row
};

// The dataset options callers set, with their usual defaults. Only SetEmptyStrToNull
// (an empty text sets a field to null) and DefaultValues (columns' default expressions are read)
// change what a dataset does; the others are kept for the callers that set them and have no
// behaviour here: statements are always prepared once per text, blobs are read when a field
// asks for them and never cached, and no field is read-only or required.
class TkavDADatasetOptions {
public:
    bool SetEmptyStrToNull = true;
    bool SetFieldsReadOnly = false;  // no behaviour here
    bool RequiredFields = false;     // no behaviour here
    bool DefaultValues = true;
    bool StrictUpdate = false;       // no behaviour here
    bool AutoPrepare = true;         // no behaviour here: always prepared once
    bool QueryRowsAffected = false;  // no behaviour here
    bool CacheBlobs = false;         // no behaviour here: never cached
    bool CacheArrays = false;        // no behaviour here
    bool DeferredBlobRead = true;    // no behaviour here: always read on demand
};

// Keeps the columns' default expressions of one statement text, so that reopening the same
// text does not ask the database again.
class TkavDADefaultValuesBuffer {
public:
    explicit TkavDADefaultValuesBuffer(TkavDADataset& dataset) : dataset_(dataset) {}
    void CheckSQL();
    void RestoreDefaults();
    void SaveDefaults();

    bool Filled = false;
    std::string SQLText;
    config::TkavParametrosCaptura Defaults;  // FIELDNAME=default expression

private:
    TkavDADataset& dataset_;  // the dataset that owns this buffer
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit };

class TkavDADataset {
public:
    using Handler = std::function<void(TkavDADataset&)>;

    TkavDADataset();
    virtual ~TkavDADataset();
    TkavDADataset(const TkavDADataset&) = delete;
    TkavDADataset& operator=(const TkavDADataset&) = delete;

    platform::TStringList& SelectSQL() noexcept { return command_.SQL; }
    platform::TStringList InsertSQL, UpdateSQL, DeleteSQL, RefreshSQL;
    TkavDAParams& Params() { return command_.Params(); }
    TkavDAParam& ParamByName(std::string_view name) { return command_.Params().ParamByName(name); }

    TkavDADatabase* Database() const noexcept { return command_.Database(); }
    void SetDatabase(TkavDADatabase* database);
    TkavDATransaction* Transaction() const noexcept { return command_.Transaction(); }
    void SetTransaction(TkavDATransaction* transaction);
    TkavDATransaction* UpdateTransaction = nullptr;  // borrowed; the transaction when none
    TkavDADataset* DataSource = nullptr;             // master of a master-detail link (unused)

    TkavDADatasetOptions Options;
    bool AutoCommit = false;  // no behaviour here: the run commits once, at its end
    bool RefreshAfterPost = true;
    bool LegacyFilterRecord = true;
    bool DefaultValuesKav = true;

    // The user's handlers of the dataset's events.
    Handler BeforeOpen, AfterOpen, BeforeClose, AfterPost, AfterScroll;
    std::function<void(TkavDADataset&, bool& accept)> OnFilterRecord;

    // Runs the statement; one that returns rows leaves the dataset open on its first row.
    void ExecuteQuery();
    void Open();
    void Close();
    bool Active() const noexcept { return state_ != TDataSetState::dsInactive; }
    TDataSetState State() const noexcept { return state_; }
    bool Eof() const noexcept { return eof_; }
    void Next();
    bool IsEmpty() const noexcept { return recordCount_ == 0; }
    std::int32_t RecordCount() const noexcept { return recordCount_; }

    std::int32_t FieldCount() const noexcept { return static_cast<std::int32_t>(fields_.size()); }
    TField& Fields(std::int32_t index);
    TField* FindField(std::string_view name) noexcept;
    TField& FieldByName(std::string_view name);

    void Edit();
    void Post();
    void Cancel() noexcept;
    // Re-reads the current row with RefreshSQL.
    void RefreshRecord();

    TkavDADefaultValuesBuffer& DefaultValuesBuffer() noexcept { return defaults_; }
    // The statement as the buffer sees it: each line of SelectSQL followed by CR LF.
    std::string StatementText() const { return command_.SQL.Text(); }
    // How many times the columns' default expressions were read from the database.
    std::int32_t DefaultReads() const noexcept { return defaultReads_; }

    TkavDASQL& Command() noexcept { return command_; }
    // The statement whose current row the fields read; raises when it is gone (a disconnect).
    const firebird::Statement& Current() const { return command_.Statement(); }

private:
    void Scrolled();
    void BuildFields();
    void ReadDefaultsFromDatabase();
    void RunWithFieldParams(TkavDASQL& command, const platform::TStringList& sql);

    TkavDASQL command_;
    TkavDASQL updateCommand_, refreshCommand_, defaultsCommand_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::uint64_t fieldsGeneration_ = 0;  // of the statement the fields describe
    TDataSetState state_ = TDataSetState::dsInactive;
    bool eof_ = true;
    bool destroying_ = false;
    std::int32_t recordCount_ = 0;
    std::int32_t defaultReads_ = 0;
    TkavDADefaultValuesBuffer defaults_{*this};
};

}  // namespace orbisal::db
