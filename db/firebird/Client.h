// A small C++ client over the Firebird OO API: attachments, transactions and prepared
// statements with typed parameters and columns. This header does not expose Firebird's own
// headers; only the files of this folder include them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DateTime.h"

namespace orbisal::db::firebird {

// One value of a parameter or an output: typed, or null.
struct Value {
    enum class Kind : std::uint8_t { Null, Int, Float, Text, Bool, Date, DateTime, Decimal, Time };
    Kind kind = Kind::Null;
    bool b = false;
    std::int64_t i = 0;  // Int, or the unscaled digits of a Decimal
    int scale = 0;       // of a Decimal: 1234500 with scale -5 is 12.345
    double f = 0;
    std::string s;
    platform::TDateTime dt;

    bool IsNull() const noexcept { return kind == Kind::Null; }
    void SetNull() noexcept { kind = Kind::Null; }
    void SetInt(std::int64_t v) noexcept { kind = Kind::Int, i = v; }
    void SetFloat(double v) noexcept { kind = Kind::Float, f = v; }
    void SetText(std::string_view v) { kind = Kind::Text, s.assign(v); }
    void SetBool(bool v) noexcept { kind = Kind::Bool, b = v; }
    void SetDate(platform::TDate v) noexcept { kind = Kind::Date, dt = {v, 0}; }
    void SetDateTime(const platform::TDateTime& v) noexcept { kind = Kind::DateTime, dt = v; }
    void SetDecimal(std::int64_t unscaled, int decimalScale) noexcept {
        kind = Kind::Decimal, i = unscaled, scale = decimalScale;
    }
    void SetTime(const platform::TDateTime& v) noexcept { kind = Kind::Time, dt = v; }
};

// A release of Firebird, as a client library or an engine reports it.
struct Version {
    int Major = 0;
    int Minor = 0;
    auto operator<=>(const Version&) const = default;
};

// The release of the client library a name loads ("fbclient.dll" for the system's).
Version ClientVersion(const std::string& libraryName);

// A NAME=VALUE item of a parameter block, by its Firebird name (the isc_dpb_ or isc_tpb_
// prefix may be left out); items without a value have an empty one.
using BlockItems = std::vector<std::pair<std::string, std::string>>;

// Texts are cp1252, as everywhere in the program; the client converts the database name, the
// user, the password and the role to UTF-8 on their way to the library.
struct AttachmentOptions {
    std::string LibraryName;   // "fbclient.dll" stands for the system's client library
    std::string DatabaseName;  // inet://host[:port]/path, xnet://path or a plain path
    BlockItems Params;         // user_name, password, sql_role_name, ...
    std::string Charset;       // lc_ctype
};

// Counters of the work done through this client in this process (benchmarks and tests).
struct Statistics {
    std::uint64_t Prepares = 0;
    std::uint64_t Executes = 0;
    std::uint64_t Fetches = 0;
};
Statistics& Stats() noexcept;

// Closes what is still attached, stops the threads of every loaded client library and its
// embedded engine, and unloads the libraries. Called once, when the process has finished with
// the database: a library left loaded stops its threads while the process exits, racing with
// other exit-time work.
void Shutdown() noexcept;

class Attachment {
public:
    // Connects; "xnet://" and plain paths use the embedded engine only, never a server.
    static std::unique_ptr<Attachment> Attach(const AttachmentOptions& options);
    static std::unique_ptr<Attachment> Create(const AttachmentOptions& options, int pageSize);
    ~Attachment();  // detaches; never throws
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    void Detach();
    void DropDatabase();
    // The release of the engine that serves this attachment, asked once (a request through a
    // server) and kept.
    Version EngineVersion();
    // Runs a statement without parameters or results (DDL, scripts) in the transaction.
    void ExecuteImmediate(class Transaction& transaction, std::string_view sql);

    struct Impl;
    Impl& impl() noexcept { return *impl_; }

private:
    explicit Attachment(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class Transaction {
public:
    // Starts a transaction with exactly the given items (after the version item).
    Transaction(Attachment& attachment, const BlockItems& items);
    ~Transaction();  // rolls back when still active; never throws
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();
    bool Active() const noexcept;

    struct Impl;
    Impl& impl() noexcept { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// The kinds of column the layer presents.
enum class ColumnType : std::uint8_t {
    Null,
    Text,
    SmallInt,
    Integer,
    BigInt,
    Decimal,
    Float,
    Double,
    Date,
    Time,
    Timestamp,
    Boolean,
    TextBlob,
    Blob,
    Other
};

// A statement prepared once and executed many times with new parameter values. Parameters are
// positional ("?"); the caller's values are converted to the types the server described.
class Statement {
public:
    Statement(Attachment& attachment, Transaction& transaction, std::string_view sql);
    ~Statement();  // frees the statement; never throws
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool HasCursor() const noexcept;
    unsigned InputCount() const noexcept;
    // Executes with one value per marker. A statement with a cursor leaves it open, before the
    // first row; one without (EXECUTE PROCEDURE) makes its outputs readable at once.
    void Execute(Transaction& transaction, std::span<const Value* const> values);
    // Moves to the next row; false at the end.
    bool Fetch();
    void CloseCursor() noexcept;
    bool CursorOpen() const noexcept;
    std::string Plan();

    // The SQL type of a marker or a column as a declaration writes it ("NUMERIC(18,5)",
    // "VARCHAR(40) CHARACTER SET ISO8859_1"), for statements built around this one; empty for
    // a type this client does not write (blobs, arrays, character sets it does not know).
    std::string InputTypeName(unsigned i) const;
    std::string ColumnTypeName(unsigned i) const;

    unsigned ColumnCount() const noexcept;
    const std::string& ColumnName(unsigned i) const;  // the alias
    const std::string& ColumnRelation(unsigned i) const;
    const std::string& ColumnField(unsigned i) const;
    ColumnType Type(unsigned i) const;
    int Scale(unsigned i) const;

    bool IsNull(unsigned i) const;
    // The column's value as its type gives it (decimals exact, blobs as their bytes); every
    // other reading goes through the rules of Values.h, as the short readers below do. The
    // short readers give nullopt for a null column.
    void GetValue(unsigned i, Value& out) const;
    Value GetValue(unsigned i) const;
    std::optional<std::int64_t> GetInt64(unsigned i) const;  // decimals rounded half to even
    std::optional<double> GetDouble(unsigned i) const;
    std::optional<std::string> GetString(unsigned i) const;  // decimals in their exact form
    std::optional<bool> GetBool(unsigned i) const;
    std::optional<platform::TDateTime> GetDateTime(unsigned i) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orbisal::db::firebird
