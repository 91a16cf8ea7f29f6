// Stored procedure description and execution.
#include "db/DAIBCStoredProc.h"

#include "db/DAErrors.h"
#include "db/firebird/ParamScanner.h"
#include "platform/Text1252.h"

namespace orbisal::db {

void TkavDAStoredProc::SetStoredProcName(std::string name) {
    if (name == name_) return;
    Unprepare();
    name_ = std::move(name);
}

void TkavDAStoredProc::SetDatabase(TkavDADatabase* database) {
    Unprepare();
    command_.SetDatabase(database);
    describe_.SetDatabase(database);
}

void TkavDAStoredProc::SetTransaction(TkavDATransaction* transaction) {
    command_.SetTransaction(transaction);
    describe_.SetTransaction(transaction);
}

TkavDAParams& TkavDAStoredProc::Params() {
    if (!prepared_ && Database() && Options.DescribeParams) Prepare();
    return command_.Params();
}

TkavDAParam& TkavDAStoredProc::ParamByName(std::string_view name) {
    return Params().ParamByName(name);
}

TkavDAParam& TkavDAStoredProc::ParamByName(std::wstring_view name) {
    std::string narrow;
    for (wchar_t c : name) narrow += platform::UnicodeToCp1252(static_cast<char32_t>(c));
    return ParamByName(narrow);
}

void TkavDAStoredProc::Prepare() {
    if (prepared_) return;
    if (!Database()) throw EDatabaseError("Database is not defined");
    const bool quoted = !firebird::IsRegularIdentifier(name_);
    const std::string stored = quoted ? name_ : platform::AnsiUpperCase(name_);
    if (describe_.SQL.Empty()) {
        describe_.SQL.Add("SELECT TRIM(RDB$PARAMETER_NAME) FROM RDB$PROCEDURE_PARAMETERS");
        describe_.SQL.Add("WHERE RDB$PROCEDURE_NAME = :NOMBRE AND RDB$PARAMETER_TYPE = 0");
        describe_.SQL.Add("AND RDB$PACKAGE_NAME IS NULL ORDER BY RDB$PARAMETER_NUMBER");
    }
    describe_.Params().ParamByName("NOMBRE").SetAsString(stored);
    describe_.Execute();
    std::string call = "EXECUTE PROCEDURE " +
                       (quoted ? "\"" + platform::ReplaceAll(name_, "\"", "\"\"") + "\"" : name_);
    bool first = true;
    while (describe_.Fetch()) {
        const std::string parametro = describe_.Statement().GetString(0).value_or("");
        // A parameter is bound by its ":NAME" in the call; a name that needs quotes has none,
        // and pasted as it is it would change the call's text.
        if (!firebird::IsUnquotedName(parametro)) {
            describe_.CloseCursor();
            throw EDatabaseError("Error en TkavDAStoredProc.Prepare, el procedimiento " +
                                 platform::VisibleText(name_) +
                                 platform::Cp1252(" recibe el parámetro ") +
                                 platform::VisibleText(parametro) +
                                 ", cuyo nombre no se puede escribir sin comillas");
        }
        call += (first ? "(:" : ", :") + parametro;
        first = false;
    }
    if (!first) call += ")";
    describe_.CloseCursor();
    ++describes_;

    command_.Params().Clear();
    command_.SQL.Clear();
    command_.SQL.Add(call);
    command_.Prepare();
    outputs_.clear();
    firebird::Statement& statement = command_.Statement();
    for (unsigned i = 0; i < statement.ColumnCount(); ++i)
        outputs_.push_back(&command_.Params().Add(statement.ColumnName(i), TParamType::ptOutput));
    prepared_ = true;
}

void TkavDAStoredProc::Unprepare() noexcept {
    command_.Unprepare();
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
    for (unsigned i = 0; i < outputs_.size(); ++i) statement.GetValue(i, outputs_[i]->Value());
}

}  // namespace orbisal::db
