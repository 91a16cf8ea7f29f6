// Statement commands, fields and the dataset.
#include "db/DAIBCDataSet.h"

#include "db/DAErrors.h"
#include "db/firebird/ParamScanner.h"
#include "platform/Text1252.h"

namespace orbisal::db {

// ---- TkavDASQL ---------------------------------------------------------------------------

TkavDASQL::~TkavDASQL() {
    // The statement is released before the command leaves its transaction and database.
    Unprepare();
    if (transaction_) transaction_->Unregister(this);
    if (database_) database_->Unregister(this);
}

void TkavDASQL::SetDatabase(TkavDADatabase* database) {
    // A different database discards the prepared statement, which belongs to the old attachment.
    if (database == database_) return;
    Unprepare();
    if (database_) database_->Unregister(this);
    database_ = database;
    if (database_) database_->Register(this);
}

void TkavDASQL::SetTransaction(TkavDATransaction* transaction) {
    if (transaction == transaction_) return;
    // Only the open cursor is closed; the prepared statement is kept for the new transaction.
    CloseCursor();
    if (transaction_) transaction_->Unregister(this);
    transaction_ = transaction;
    if (transaction_) transaction_->Register(this);
}

TkavDAParams& TkavDASQL::Params() {
    // Synchronised first so that the list matches the current SQL text.
    SyncParams();
    return params_;
}

void TkavDASQL::SyncParams() {
    // The version changes with the SQL text, so an unchanged text reuses the earlier scan.
    if (parsedVersion_ == SQL.Version()) return;
    firebird::ScannedSql scanned;
    if (ParamCheck) {
        scanned = firebird::ScanParams(SQL.Text());
    } else {
        scanned.Sql = SQL.Text();
        // Named by position once the statement says how many markers it has.
        if (statement_ && preparedVersion_ == SQL.Version())
            for (unsigned i = 1; i <= statement_->InputCount(); ++i)
                scanned.Names.push_back(std::to_string(i));
    }
    params_.Arrange(scanned.Names, true);
    parsedSql_ = std::move(scanned.Sql);
    markerNames_ = std::move(scanned.Names);
    values_.clear();
    // One pointer per marker, in marker order, so a name used twice is bound twice. The pointers
    // are rebuilt after each Arrange so that they point into the current list.
    for (const auto& name : markerNames_) values_.push_back(&params_.ParamByName(name).Value());
    parsedVersion_ = SQL.Version();
}

// The command's own transaction wins, then the database's default one; with neither set, the call
// raises.
TkavDATransaction& TkavDASQL::UsedTransaction() {
    if (transaction_) return *transaction_;
    if (database_ && database_->DefaultTransaction) return *database_->DefaultTransaction;
    throw EDatabaseError("Transaction is not defined");
}

void TkavDASQL::Prepare() {
    // The parameters are synchronised first because parsedSql_, with its markers rewritten, is
    // what gets prepared.
    SyncParams();
    if (statement_ && preparedVersion_ == SQL.Version()) return;
    Unprepare();
    if (!database_) throw EDatabaseError("Database is not defined");
    firebird::Attachment& attachment = database_->Attachment();
    statement_ =
        std::make_unique<firebird::Statement>(attachment, UsedTransaction().Handle(), parsedSql_);
    preparedVersion_ = SQL.Version();
    // Each new statement gets a new generation number, which the dataset compares to decide
    // whether its fields must be rebuilt.
    ++generation_;
    if (!ParamCheck) {
        parsedVersion_ = UINT64_MAX;  // name the markers now that their count is known
        SyncParams();
    }
}

void TkavDASQL::Unprepare() noexcept {
    statement_.reset();
    preparedVersion_ = UINT64_MAX;
}

void TkavDASQL::Execute() {
    Prepare();
    // Prepares if needed, then binds values_ in marker order.
    statement_->Execute(UsedTransaction().Handle(), values_);
}

bool TkavDASQL::Fetch() {
    // False when nothing is prepared, so it ends a loop instead of raising.
    return statement_ && statement_->Fetch();
}

void TkavDASQL::CloseCursor() noexcept {
    if (statement_) statement_->CloseCursor();
}

firebird::Statement& TkavDASQL::Statement() const {
    if (!statement_) throw EDatabaseError("The statement is not prepared");
    return *statement_;
}

// ---- TField -------------------------------------------------------------------------------

namespace {

[[noreturn]] void NotOpen() {
    throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

}  // namespace

bool TField::IsNull() const {
    // A value set in edit mode wins over the fetched row, and can still be read after the dataset
    // has closed.
    if (edited_) return edited_->IsNull();
    if (!dataset_->Active()) NotOpen();
    return dataset_->Current().IsNull(index_);
}

// Every accessor reads null as the type's zero (NullAsZero), as the Delphi fields do.
template <class T>
T TField::Read(std::optional<T> (*reader)(const firebird::Value&)) const {
    if (edited_) return NullAsZero(reader(*edited_));
    if (!dataset_->Active()) NotOpen();
    return NullAsZero(reader(dataset_->Current().GetValue(index_)));
}

std::string TField::AsString() const {
    return Read(firebird::ReadString);
}

std::int32_t TField::AsInteger() const {
    // Read through 64 bits and then range-checked: a value of 3000000000 raises instead of
    // wrapping around.
    const std::int64_t v = AsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        throw EDatabaseError("Value of field " + name_ + " out of the integer range");
    return static_cast<std::int32_t>(v);
}

std::int64_t TField::AsLargeInt() const {
    return Read(firebird::ReadLargeInt);
}

double TField::AsFloat() const {
    return Read(firebird::ReadFloat);
}

bool TField::AsBoolean() const {
    return Read(firebird::ReadBoolean);
}

platform::TDateTime TField::AsDateTime() const {
    return Read(firebird::ReadDateTime);
}

void TField::GetValue(firebird::Value& out) const {
    if (edited_) {
        out = *edited_;
        return;
    }
    if (!dataset_->Active()) NotOpen();
    dataset_->Current().GetValue(index_, out);
}

firebird::Value& TField::Edited() {
    if (dataset_->State() != TDataSetState::dsEdit)
        throw EDatabaseError("Dataset not in edit or insert mode");
    // The edited value starts as a default-constructed Value, not as a copy of the current row.
    if (!edited_) edited_.emplace();
    return *edited_;
}

void TField::SetAsString(std::string_view v) {
    // Clearing still needs edit mode, because Clear goes through Edited.
    if (v.empty() && dataset_->Options.SetEmptyStrToNull) return Clear();
    Edited().SetText(v);
}
void TField::SetAsInteger(std::int32_t v) {
    Edited().SetInt(v);
}
void TField::SetAsFloat(double v) {
    Edited().SetFloat(v);
}
void TField::SetAsBoolean(bool v) {
    Edited().SetBool(v);
}
void TField::Clear() {
    Edited().SetNull();
}

// ---- TkavDADefaultValuesBuffer ---------------------------------------------------------------

void TkavDADefaultValuesBuffer::CheckSQL() {
    // A changed statement text makes the buffer stale: the next open reads the defaults from the
    // database. The same text with a filled buffer skips those queries. The same text with an
    // unfilled buffer leaves the option as it is.
    const std::string text = dataset_.StatementText();
    if (text != SQLText) {
        dataset_.Options.DefaultValues = true;  // the open reads them from the database
        Filled = false;
        Defaults.ClearParams();
    } else if (Filled) {
        dataset_.Options.DefaultValues = false;  // the open does not ask the database
    }
}

void TkavDADefaultValuesBuffer::RestoreDefaults() {
    // Runs after the open, when the fields exist, and copies each saved expression onto its field.
    if (!Filled) return;
    for (std::int32_t i = 0; i < Defaults.GetNumParams(); ++i) {
        const std::string name = Defaults.GetParamNombre(i);
        // A saved name without a field (the same text over a changed table) is skipped.
        if (TField* field = dataset_.FindField(name))
            field->DefaultExpression = Defaults.GetParam(name);
    }
}

void TkavDADefaultValuesBuffer::SaveDefaults() {
    // Saves only once per statement text. Only non-empty expressions are stored, and the text is
    // recorded for the next CheckSQL.
    if (Filled) return;
    for (std::int32_t i = 0; i < dataset_.FieldCount(); ++i) {
        const TField& field = dataset_.Fields(i);
        if (!field.DefaultExpression.empty())
            Defaults.SetParam(field.FieldName(), field.DefaultExpression, "");
    }
    Filled = true;
    SQLText = dataset_.StatementText();
}

// ---- TkavDADataset ------------------------------------------------------------------------

TkavDADataset::TkavDADataset() {
    // COALESCE makes the column's own default win over the default of its domain.
    defaultsCommand_.SQL.Add(
        "SELECT COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE) AS DEFAULT_SOURCE");
    defaultsCommand_.SQL.Add("FROM RDB$RELATION_FIELDS RF");
    defaultsCommand_.SQL.Add("JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE");
    defaultsCommand_.SQL.Add(
        "WHERE RF.RDB$RELATION_NAME = :RELACION AND RF.RDB$FIELD_NAME = :CAMPO");
}

TkavDADataset::~TkavDADataset() {
    destroying_ = true;  // a close while being destroyed runs no events and saves nothing
    Close();
}

void TkavDADataset::SetDatabase(TkavDADatabase* database) {
    Close();
    // The update command is included, but SetTransaction below leaves it out, because Post sets
    // its transaction on each call.
    for (TkavDASQL* c : {&command_, &updateCommand_, &refreshCommand_, &defaultsCommand_})
        c->SetDatabase(database);
}

void TkavDADataset::SetTransaction(TkavDATransaction* transaction) {
    Close();
    for (TkavDASQL* c : {&command_, &refreshCommand_, &defaultsCommand_})
        c->SetTransaction(transaction);
}

void TkavDADataset::Open() {
    ExecuteQuery();
    if (!Active()) throw EDatabaseError("The statement returns no rows to open");
}

void TkavDADataset::ExecuteQuery() {
    // Closing first saves the previous defaults, and CheckSQL runs before Execute so that
    // Options.DefaultValues is settled before the fields read their defaults.
    Close();
    if (BeforeOpen) BeforeOpen(*this);
    if (DefaultValuesKav) defaults_.CheckSQL();
    command_.Execute();
    const firebird::Statement& statement = command_.Statement();
    if (!statement.HasCursor()) return;  // a statement without rows leaves the dataset closed
    // Fields are rebuilt only for a newly prepared statement, so reopening the same text keeps the
    // same TField objects.
    if (command_.Generation() != fieldsGeneration_) BuildFields();
    if (Options.DefaultValues) ReadDefaultsFromDatabase();
    state_ = TDataSetState::dsBrowse;
    eof_ = !command_.Fetch();
    // Counts the rows fetched so far, not the size of the result.
    recordCount_ = eof_ ? 0 : 1;
    if (AfterOpen) AfterOpen(*this);
    if (DefaultValuesKav) defaults_.RestoreDefaults();
    Scrolled();
}

void TkavDADataset::Close() {
    if (!Active()) return;
    // A pending edit is discarded, not posted.
    if (state_ == TDataSetState::dsEdit) Cancel();
    if (!destroying_) {
        if (BeforeClose) BeforeClose(*this);
        if (DefaultValuesKav) defaults_.SaveDefaults();
    }
    command_.CloseCursor();
    state_ = TDataSetState::dsInactive;
    eof_ = true;
    recordCount_ = 0;
}

void TkavDADataset::Next() {
    if (!Active()) NotOpen();
    if (eof_) return;
    // Moving on posts a pending edit, and then the edited values are cleared, so each row starts
    // from the fetched data.
    if (state_ == TDataSetState::dsEdit) Post();
    for (auto& f : fields_) f->edited_.reset();
    if (!command_.Fetch()) {
        eof_ = true;
        return;
    }
    ++recordCount_;
    Scrolled();
}

void TkavDADataset::Scrolled() {
    // The filter handler only runs under LegacyFilterRecord and only once a row has been fetched;
    // its answer does not skip the row.
    if (LegacyFilterRecord && OnFilterRecord && recordCount_ > 0) {
        bool accept = true;  // scratch: its value is not used
        OnFilterRecord(*this, accept);
    }
    if (AfterScroll) AfterScroll(*this);
}

TField& TkavDADataset::Fields(std::int32_t index) {
    if (index < 0 || index >= FieldCount()) throw EDatabaseError("Field index out of range");
    return *fields_[static_cast<std::size_t>(index)];
}

TField* TkavDADataset::FindField(std::string_view name) noexcept {
    // Letter case is ignored and the first field with the name wins.
    for (auto& f : fields_)
        if (platform::AnsiSameText(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField& TkavDADataset::FieldByName(std::string_view name) {
    if (TField* f = FindField(name)) return *f;
    throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

void TkavDADataset::BuildFields() {
    using firebird::ColumnType;
    // Clearing destroys the old TField objects, so any pointer a caller kept to one of them no
    // longer refers to a live field.
    fields_.clear();
    const firebird::Statement& statement = command_.Statement();
    fieldsGeneration_ = command_.Generation();
    // Without a database, or with EnableBCD set, DECIMAL columns become ftBCD; they become ftFloat
    // only when the option is off.
    const bool bcd = !Database() || Database()->Options.EnableBCD;
    for (unsigned i = 0; i < statement.ColumnCount(); ++i) {
        TFieldType type = TFieldType::ftUnknown;
        switch (statement.Type(i)) {
            case ColumnType::Text:
                type = TFieldType::ftString;
                break;
            case ColumnType::SmallInt:
                type = TFieldType::ftSmallint;
                break;
            case ColumnType::Integer:
                type = TFieldType::ftInteger;
                break;
            case ColumnType::BigInt:
                type = TFieldType::ftLargeint;
                break;
            case ColumnType::Decimal:
                type = bcd ? TFieldType::ftBCD : TFieldType::ftFloat;
                break;
            case ColumnType::Float:
            case ColumnType::Double:
                type = TFieldType::ftFloat;
                break;
            case ColumnType::Date:
                type = TFieldType::ftDate;
                break;
            case ColumnType::Time:
                type = TFieldType::ftTime;
                break;
            case ColumnType::Timestamp:
                type = TFieldType::ftDateTime;
                break;
            case ColumnType::Boolean:
                type = TFieldType::ftBoolean;
                break;
            case ColumnType::TextBlob:
                type = TFieldType::ftMemo;
                break;  // text BLOBs read as text
            case ColumnType::Blob:
                type = TFieldType::ftBlob;
                break;
            default:
                break;
        }
        fields_.push_back(std::make_unique<TField>(*this, i, statement.ColumnName(i), type));
    }
}

void TkavDADataset::ReadDefaultsFromDatabase() {
    // Counts the calls, one for every open that asks the database.
    ++defaultReads_;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        TField& field = *fields_[i];
        field.DefaultExpression.clear();
        const auto index = static_cast<unsigned>(i);
        const std::string& relation = Current().ColumnRelation(index);
        const std::string& column = Current().ColumnField(index);
        // Columns that do not come straight from a table, such as expressions, have no default to
        // look up.
        if (relation.empty() || column.empty()) continue;
        defaultsCommand_.Params().ParamByName("RELACION").SetAsString(relation);
        defaultsCommand_.Params().ParamByName("CAMPO").SetAsString(column);
        defaultsCommand_.Execute();
        if (defaultsCommand_.Fetch()) {
            // A column without a default has a null source.
            std::string text =
                platform::Trim(defaultsCommand_.Statement().GetString(0).value_or(""));
            // The stored source includes the keyword: "DEFAULT 0" becomes "0", and "default 'X'"
            // becomes "'X'".
            if (text.size() >= 7 && platform::AnsiSameText(text.substr(0, 7), "DEFAULT"))
                text = platform::Trim(text.substr(7));
            field.DefaultExpression = text;
        }
        defaultsCommand_.CloseCursor();
    }
}

void TkavDADataset::Edit() {
    // Editing needs an open dataset with a current row.
    if (!Active() || IsEmpty()) throw EDatabaseError("Cannot edit: the dataset has no current row");
    state_ = TDataSetState::dsEdit;
}

void TkavDADataset::Cancel() noexcept {
    // All edited values are dropped, so every field reads the fetched row again.
    for (auto& f : fields_) f->edited_.reset();
    if (state_ == TDataSetState::dsEdit) state_ = TDataSetState::dsBrowse;
}

void TkavDADataset::RunWithFieldParams(TkavDASQL& command, const platform::TStringList& sql) {
    // Copied only when the text differs, so the command's version does not change and its prepared
    // statement is reused.
    if (command.SQL.Items() != sql.Items()) command.SQL = sql;
    TkavDAParams& params = command.Params();
    for (std::int32_t i = 0; i < params.Count(); ++i) {
        TkavDAParam& p = params.Items(i);
        // A parameter named "OLD_X" takes field X's value from the fetched row, ignoring edits;
        // "OLD_" alone has no field part and is looked up as a name of its own.
        const bool old =
            p.Name().size() > 4 && platform::AnsiSameText(p.Name().substr(0, 4), "OLD_");
        TField* field = FindField(old ? std::string_view(p.Name()).substr(4) : p.Name());
        // A parameter with no matching field keeps whatever value it already had.
        if (field == nullptr) continue;
        if (old) {
            Current().GetValue(field->index_, p.Value());
        } else {
            field->GetValue(p.Value());
        }
    }
    command.Execute();
}

void TkavDADataset::Post() {
    if (state_ != TDataSetState::dsEdit) throw EDatabaseError("Dataset not in edit or insert mode");
    // Without UpdateSQL nothing is written, but the edited values stay on the fields until Next or
    // Cancel.
    if (!UpdateSQL.Empty()) {
        // The transaction is chosen on each post, preferring UpdateTransaction.
        updateCommand_.SetTransaction(UpdateTransaction ? UpdateTransaction : Transaction());
        RunWithFieldParams(updateCommand_, UpdateSQL);
    }
    state_ = TDataSetState::dsBrowse;
    if (RefreshAfterPost && !platform::Trim(RefreshSQL.Text()).empty() && Active()) RefreshRecord();
    if (AfterPost) AfterPost(*this);
}

void TkavDADataset::RefreshRecord() {
    if (!Active()) NotOpen();
    RunWithFieldParams(refreshCommand_, RefreshSQL);
    // The refreshed values are stored as edited values, which override the fetched row. Columns
    // with no matching field are ignored, and when no row comes back the fields stay as they were.
    if (refreshCommand_.Fetch()) {
        const firebird::Statement& row = refreshCommand_.Statement();
        for (unsigned j = 0; j < row.ColumnCount(); ++j) {
            if (TField* field = FindField(row.ColumnName(j))) {
                field->edited_.emplace();
                row.GetValue(j, *field->edited_);
            }
        }
    }
    refreshCommand_.CloseCursor();
}

}  // namespace orbisal::db
