// A stored procedure executed with EXECUTE PROCEDURE; its parameters are described from the
// database on first use and its outputs are readable by name after each execution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/DAIBCDataSet.h"

namespace orbisal::db {

class TkavDAStoredProcOptions {
public:
    bool DescribeParams = true;
};

class TkavDAStoredProc {
public:
    TkavDAStoredProc() = default;
    TkavDAStoredProc(const TkavDAStoredProc&) = delete;
    TkavDAStoredProc& operator=(const TkavDAStoredProc&) = delete;

    const std::string& StoredProcName() const noexcept { return name_; }
    void SetStoredProcName(std::string name);
    TkavDAStoredProcOptions Options;
    bool AutoCommit = false;  // no behaviour here: the run commits once, at its end

    TkavDADatabase* Database() const noexcept { return command_.Database(); }
    void SetDatabase(TkavDADatabase* database);
    TkavDATransaction* Transaction() const noexcept { return command_.Transaction(); }
    void SetTransaction(TkavDATransaction* transaction);

    // Prepares first when the procedure is not prepared and has a database.
    TkavDAParams& Params();
    TkavDAParam& ParamByName(std::string_view name);
    TkavDAParam& ParamByName(std::wstring_view name);  // converted to cp1252 first

    void Prepare();
    // Reads the parameters of every procedure given that is not prepared yet in one request,
    // for their Prepare to use instead of asking one at a time: through a server each question
    // is a round trip. Any check of a parameter is still made by Prepare. A refusal of the
    // database leaves each to ask for itself, as it would have; a stop is raised.
    static void DescribeTogether(std::initializer_list<TkavDAStoredProc*> procedures);
    // The same question for a caller that asks it inside a statement of its own: the
    // procedures it would describe; a query whose rows (K, N, P) describe them, the K-th named
    // by the parameter :PROCEDIMIENTO_K (its StoredName); and the rows handed back, in any order.
    struct TFilaParametro {
        std::size_t K;
        std::int64_t N;
        std::string P;
    };
    static std::vector<TkavDAStoredProc*> ToDescribe(
        const std::vector<TkavDAStoredProc*>& procedures);
    static std::string DescribeQuery(std::size_t count);
    static void Described(const std::vector<TkavDAStoredProc*>& procedures,
                          std::vector<TFilaParametro> filas);
    // The name as the catalogue stores it.
    std::string StoredName() const;
    void Unprepare() noexcept;
    bool Prepared() const noexcept { return prepared_; }
    void ExecuteProcedure();
    // The statement that calls the procedure ("EXECUTE PROCEDURE NAME(:P1, :P2)", its inputs
    // in the procedure's order), prepared first; and the prepared statement itself.
    std::string CallText();
    firebird::Statement& Statement();
    void Close() noexcept { command_.CloseCursor(); }
    // How many times the parameters were described from the database.
    int Describes() const noexcept { return describes_; }

private:
    std::vector<std::string> DescribeParams();
    static TFilaParametro Fila(const firebird::Statement& fila);
    static std::vector<std::vector<std::string>> Nombres(std::size_t count,
                                                         std::vector<TFilaParametro> filas);
    std::string name_;
    TkavDASQL command_;
    TkavDASQL describe_;
    bool prepared_ = false;
    // The input parameters' names read by DescribeTogether, for the next Prepare.
    std::optional<std::vector<std::string>> described_;
    int describes_ = 0;
    std::vector<TkavDAParam*> outputs_;  // borrowed from the command's parameters
};

}  // namespace orbisal::db
