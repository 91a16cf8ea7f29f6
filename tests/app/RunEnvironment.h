// Everything a run of the real program needs, in a temporary folder: the suite's settings file
// with named connections, a company database, configuration files and a log folder.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "db/firebird/Client.h"
#include "tools/gendb/CompanyDb.h"

namespace orbisal::test {

class RunEnvironment {
public:
    // An embedded company database EMPRESA.fdb in data/, reached through the connection "Local";
    // empty, or filled by the synthetic generator with the given options. Folder and company
    // names are file-system names (UTF-8).
    explicit RunEnvironment(const tools::GenOptions* generated = nullptr,
                            const std::string& dataFolder = "data",
                            const std::string& company = "EMPRESA");

    // The temporary folder everything lives in.
    const std::string& Folder() const noexcept { return dir_.Path(); }
    // The locale the program runs under (LC_ALL, C.UTF-8 unless changed); empty names none:
    // LANG, LC_ALL and every LC_ category are then empty, unless SetVariable names one.
    void SetLocale(const std::string& locale) { locale_ = locale; }
    // Another variable of the program's environment.
    void SetVariable(const std::string& name, const std::string& value) {
        variables_[name] = value;
    }

    std::string DataFolder() const { return dir_ / (dataFolder_ + "/"); }
    const std::string& Database() const noexcept { return database_; }
    std::string LogFolder() const { return dir_ / logFolder_; }
    // Logs go to another folder of the environment, created here.
    void UseLogFolder(const std::string& name);
    // The folder the known-folder lookup must give for ProgramData.xml to be found.
    std::string ShareFolder() const { return dir_ / "share"; }
    db::firebird::AttachmentOptions Options() const;

    // Statements separated by ";" (SET TERM works), committed.
    void Exec(const std::string& sql) const;
    std::string Scalar(const std::string& sql) const;
    // NIVELES_ARTICULOS as text, one "article/warehouse:max/min/reorder" per row, in order.
    std::string Levels() const;

    // Adds a named connection to ProgramData.xml (element name as stored).
    void AddConnection(const std::string& element, const std::string& server, int type,
                       const std::string& folder);

    // Keeps the current levels, and puts them back.
    void SaveLevels() const;
    void RestoreLevels() const;
    // The environment the program runs with.
    std::map<std::string, std::string> ChildEnvironment() const;

    // A configuration file: the defaults changed by `keys` (nullopt removes a key).
    std::string Config(const std::map<std::string, std::optional<std::string>>& keys = {});

    ProcessResult Run(const std::vector<std::string>& args) const;
    // Starts a run logging to the log folder and kills it (SIGKILL) after `ms` milliseconds;
    // true when the kill came before the run had ended.
    bool RunKilledAfter(const std::string& config, int ms) const;
    // Starts a run logging to standard output and kills it (SIGKILL) as soon as its log has
    // said `text` `times` times; true when the kill came before the run had ended.
    bool RunKilledAt(const std::string& config, std::string_view text, std::size_t times) const;
    // The only log file of the log folder, with the date and time of the start and end
    // messages replaced by "<T>".
    std::string Log() const;

private:
    TempDir dir_;
    std::string dataFolder_;
    std::string database_;
    std::string locale_ = "C.UTF-8";
    std::map<std::string, std::string> variables_;
    std::string logFolder_ = "logs";
    std::string connections_;
    int configs_ = 0;
};

// A run over a generated company: weekly periods over the last four months of 2024, Monday to
// Saturday working.
std::map<std::string, std::optional<std::string>> WeeklyConfig();

// A small company with known levels: warehouses Central (1), Norte (2) and Sin perfil (3).
void FillSmallCompany(const RunEnvironment& env);
// The statements that fill it (cp1252), for a database reached another way.
std::string SmallCompanyScript();
// The levels of the small company after a run of Config()'s defaults.
extern const char* const kSmallLevels;
// The log FillSmallCompany gives in mode T over 1 to 10 January 2024, every day working.
std::string SmallCompanyLog();

}  // namespace orbisal::test
