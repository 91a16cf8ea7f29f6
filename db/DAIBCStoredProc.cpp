// Stored procedure description and execution.
#include "db/DAIBCStoredProc.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "db/DAErrors.h"
#include "db/firebird/ParamScanner.h"
#include "platform/Text1252.h"

namespace orbisal::db {

// An unchanged name keeps the preparation. A new name unprepares, which also drops any names read
// by DescribeTogether, so the next Prepare describes the new procedure.
void TkavDAStoredProc::SetStoredProcName(std::string name) {
    if (name == name_) return;
    Unprepare();
    name_ = std::move(name);
}

// This unprepares even when the same database is passed again. The call and the describing
// statement always share one database.
void TkavDAStoredProc::SetDatabase(TkavDADatabase* database) {
    Unprepare();
    command_.SetDatabase(database);
    describe_.SetDatabase(database);
}

// A change of transaction keeps the preparation; both statements follow it.
void TkavDAStoredProc::SetTransaction(TkavDATransaction* transaction) {
    command_.SetTransaction(transaction);
    describe_.SetTransaction(transaction);
}

// Without a database, or with DescribeParams off, this returns the command's current list
// unprepared, which may be empty.
TkavDAParams& TkavDAStoredProc::Params() {
    if (!prepared_ && Database() && Options.DescribeParams) Prepare();
    return command_.Params();
}

TkavDAParam& TkavDAStoredProc::ParamByName(std::string_view name) {
    return Params().ParamByName(name);
}

// Each wide character is converted on its own to one cp1252 character.
TkavDAParam& TkavDAStoredProc::ParamByName(std::wstring_view name) {
    std::string narrow;
    for (wchar_t c : name) narrow += platform::UnicodeToCp1252(static_cast<char32_t>(c));
    return ParamByName(narrow);
}

// An unquoted name is stored upper-cased in the catalogue, so "mi_proc" is looked up as "MI_PROC".
// A name that needs quotes is kept exactly as written.
std::string TkavDAStoredProc::StoredName() const {
    return firebird::IsRegularIdentifier(name_) ? platform::AnsiUpperCase(name_) : name_;
}

// One procedure alone asks the same question as several together.
std::vector<std::string> TkavDAStoredProc::DescribeParams() {
    // The query text is added only once. Later describes reuse it and only set the name parameter,
    // which reflects any rename since.
    if (describe_.SQL.Empty()) describe_.SQL.Add(DescribeQuery(1));
    describe_.Params().ParamByName("PROCEDIMIENTO_0").SetAsString(StoredName());
    describe_.Execute();
    std::vector<TFilaParametro> filas;
    while (describe_.Fetch()) filas.push_back(Fila(describe_.Statement()));
    describe_.CloseCursor();
    // With a count of 1 every row has K = 0, so the single list is the procedure's.
    return std::move(Nombres(1, std::move(filas)).front());
}

// The columns are K, N and P in that order; a null reads as 0 or "".
TkavDAStoredProc::TFilaParametro TkavDAStoredProc::Fila(const firebird::Statement& fila) {
    return {static_cast<std::size_t>(fila.GetInt64(0).value_or(0)), fila.GetInt64(1).value_or(0),
            fila.GetString(2).value_or("")};
}

// A single statement runs on one database and transaction, so only procedures sharing the first
// one's are gathered. Any procedure already prepared or already holding described names is
// skipped; the first one is included when it qualifies.
std::vector<TkavDAStoredProc*> TkavDAStoredProc::ToDescribe(
    const std::vector<TkavDAStoredProc*>& procedures) {
    std::vector<TkavDAStoredProc*> pending;
    for (TkavDAStoredProc* p : procedures)
        if (!p->prepared_ && !p->described_ && p->Database() &&
            p->Database() == procedures.front()->Database() &&
            p->Transaction() == procedures.front()->Transaction())
            pending.push_back(p);
    return pending;
}

// Each procedure's rows are those its own question gives.
std::string TkavDAStoredProc::DescribeQuery(std::size_t count) {
    // For count 2 this gives "SELECT K, N, P FROM (SELECT 0 AS K … :PROCEDIMIENTO_0 … UNION ALL
    // SELECT 1 AS K … :PROCEDIMIENTO_1 …) D". Type 0 selects input parameters, and TRIM removes
    // the catalogue's padding of names.
    std::string sql = "SELECT K, N, P FROM (";
    for (std::size_t k = 0; k < count; ++k) {
        const std::string n = std::to_string(k);
        sql += std::string(k ? " UNION ALL " : "") + "SELECT " + n +
               " AS K, RDB$PARAMETER_NUMBER AS N, TRIM(RDB$PARAMETER_NAME) AS P "
               "FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PROCEDURE_NAME = :PROCEDIMIENTO_" +
               n + " AND RDB$PARAMETER_TYPE = 0 AND RDB$PACKAGE_NAME IS NULL";
    }
    return sql + ") D";
}

// Each procedure's names in the order of their numbers, as the catalogue numbers them.
std::vector<std::vector<std::string>> TkavDAStoredProc::Nombres(std::size_t count,
                                                                std::vector<TFilaParametro> filas) {
    // Rows can arrive in any order. Sorting by K, then by N, gives rows (1,0,"A"), (0,1,"Y"),
    // (0,0,"X") the lists [["X","Y"],["A"]].
    std::stable_sort(filas.begin(), filas.end(), [](const auto& a, const auto& b) {
        return std::tie(a.K, a.N) < std::tie(b.K, b.N);
    });
    std::vector<std::vector<std::string>> nombres(count);
    // at() throws std::out_of_range for a K at or beyond count.
    for (TFilaParametro& f : filas) nombres.at(f.K).push_back(std::move(f.P));
    return nombres;
}

// Procedure k receives list k. A procedure with no inputs gets an empty but engaged list, so its
// Prepare does not ask again.
void TkavDAStoredProc::Described(const std::vector<TkavDAStoredProc*>& procedures,
                                 std::vector<TFilaParametro> filas) {
    std::vector<std::vector<std::string>> nombres = Nombres(procedures.size(), std::move(filas));
    for (std::size_t k = 0; k < procedures.size(); ++k)
        procedures[k]->described_ = std::move(nombres[k]);
}

void TkavDAStoredProc::DescribeTogether(std::initializer_list<TkavDAStoredProc*> procedures) {
    const std::vector<TkavDAStoredProc*> pending = ToDescribe(procedures);
    if (pending.size() < 2) return;  // one alone asks for itself, in as many requests
    TkavDASQL sql;
    sql.SetDatabase(pending[0]->Database());
    sql.SetTransaction(pending[0]->Transaction());
    sql.SQL.Add(DescribeQuery(pending.size()));
    std::vector<TFilaParametro> filas;
    // Any other Firebird error leaves described_ unset, so each procedure's Prepare describes
    // itself.
    try {
        for (std::size_t k = 0; k < pending.size(); ++k)
            sql.Params()
                .ParamByName("PROCEDIMIENTO_" + std::to_string(k))
                .SetAsString(pending[k]->StoredName());
        sql.Execute();
        while (sql.Fetch()) filas.push_back(Fila(sql.Statement()));
    } catch (const EFirebirdError& e) {
        if (e.ErrorCode() == kCancelled) throw;  // a stop, not a refusal
        return;
    }
    // Names are handed out only after every row has been fetched, so a failure part-way assigns
    // nothing.
    Described(pending, std::move(filas));
}

void TkavDAStoredProc::Prepare() {
    if (prepared_) return;
    if (!Database()) throw EDatabaseError("Database is not defined");
    const bool quoted = !firebird::IsRegularIdentifier(name_);
    // std::exchange uses the gathered names once and clears them. A later Prepare after Unprepare
    // asks the database again.
    const std::vector<std::string> parametros =
        described_ ? std::exchange(described_, std::nullopt).value() : DescribeParams();
    // Embedded quotes are doubled, so the name my"proc becomes "my""proc".
    std::string call = "EXECUTE PROCEDURE " +
                       (quoted ? "\"" + platform::ReplaceAll(name_, "\"", "\"\"") + "\"" : name_);
    bool first = true;
    for (const std::string& parametro : parametros) {
        // A parameter is bound by its ":NAME" in the call; a name that needs quotes has none,
        // and pasted as it is it would change the call's text.
        if (!firebird::IsUnquotedName(parametro))
            throw EDatabaseError("Error en TkavDAStoredProc.Prepare, el procedimiento " +
                                 platform::VisibleText(name_) +
                                 platform::Cp1252(" recibe el parámetro ") +
                                 platform::VisibleText(parametro) +
                                 ", cuyo nombre no se puede escribir sin comillas");
        // Inputs A and B give "EXECUTE PROCEDURE P(:A, :B)". With no inputs the call has no
        // parentheses at all.
        call += (first ? "(:" : ", :") + parametro;
        first = false;
    }
    if (!first) call += ")";
    // This is counted once per Prepare that builds a call, whether the names came from
    // DescribeParams or from DescribeTogether.
    ++describes_;

    // The old parameters, values included, are dropped before the new call text is set.
    command_.Params().Clear();
    command_.SQL.Clear();
    command_.SQL.Add(call);
    command_.Prepare();
    outputs_.clear();
    firebird::Statement& statement = command_.Statement();
    // One output parameter is added per result column, in column order. outputs_[i] therefore
    // matches column i, and its pointers stay valid until the next Prepare clears the list.
    for (unsigned i = 0; i < statement.ColumnCount(); ++i)
        outputs_.push_back(&command_.Params().Add(statement.ColumnName(i), TParamType::ptOutput));
    prepared_ = true;
}

// Names gathered by DescribeTogether are discarded too, so the next Prepare describes from
// scratch.
void TkavDAStoredProc::Unprepare() noexcept {
    command_.Unprepare();
    described_.reset();
    prepared_ = false;
}

std::string TkavDAStoredProc::CallText() {
    Prepare();
    return command_.SQL[0];
}

firebird::Statement& TkavDAStoredProc::Statement() {
    Prepare();
    return command_.Statement();
}

void TkavDAStoredProc::ExecuteProcedure() {
    Prepare();
    command_.Execute();
    firebird::Statement& statement = command_.Statement();
    // Column i of the executed statement is copied into the value of output i, using the order set
    // up by Prepare.
    for (unsigned i = 0; i < outputs_.size(); ++i) statement.GetValue(i, outputs_[i]->Value());
}

}  // namespace orbisal::db
