// Test databases.
#include "db/TestDatabase.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "TestSupport.h"
#include "tools/gendb/CompanyDb.h"

namespace orbisal::test {

using db::firebird::Attachment;
using db::firebird::Statement;
using db::firebird::Transaction;

// dir_ is declared before path_ and options_, so the temporary folder exists when path_ is built
// from it and options_ from path_. The database file is then created at once.
TestDatabase::TestDatabase()
    : path_(dir_ / "empresa.fdb"), options_(tools::DatabaseOptions(path_)) {
    tools::CreateCompanyDatabase(options_, true);
}

void TestDatabase::Exec(std::string_view sql) const {
    // One attachment serves all the statements; each statement from SplitScript gets its own
    // concurrency, write transaction, committed before the next begins. A table created by one
    // statement can therefore be filled by the next in the same script.
    auto a = Attachment::Attach(options_);
    for (const auto& statement : tools::SplitScript(sql)) {
        Transaction t(*a, {{"concurrency", ""}, {"write", ""}});
        a->ExecuteImmediate(t, statement);
        t.Commit();
    }
    a->Detach();
}

std::string TestDatabase::Scalar(std::string_view sql) const {
    // Each call opens and closes an attachment of its own.
    return QueryScalar(options_, sql);
}

namespace {

// The first column of the first row, in a transaction of its own: a fresh snapshot of the
// monitoring tables each time.
std::string ScalarIn(Attachment& a, std::string_view sql) {
    std::string value;
    // The transaction is read-only and read committed, and is committed at the end, so each call
    // sees the rows committed so far.
    Transaction t(a, {{"read_committed", ""}, {"rec_version", ""}, {"read", ""}});
    Statement s(a, t, sql);
    s.Execute(t, {});
    // A missing row and a null first column both leave value as "".
    if (s.Fetch()) value = s.GetString(0).value_or("");
    s.CloseCursor();
    t.Commit();
    return value;
}

}  // namespace

std::string QueryScalar(const db::firebird::AttachmentOptions& options, std::string_view sql) {
    // Attaches, takes one value through ScalarIn and detaches, so nothing stays open between
    // calls.
    auto a = Attachment::Attach(options);
    std::string value = ScalarIn(*a, sql);
    a->Detach();
    return value;
}

std::string QueryLevels(const db::firebird::AttachmentOptions& options) {
    // LIST gives a text BLOB: the whole table, whatever its size.
    return QueryScalar(
        options,
        "SELECT LIST(ARTICULO_ID || '/' || ALMACEN_ID || ':' || INVENTARIO_MAXIMO || "
        "'/' || INVENTARIO_MINIMO || '/' || PUNTO_REORDEN, ' ') FROM "
        "(SELECT * FROM NIVELES_ARTICULOS ORDER BY ALMACEN_ID, ARTICULO_ID)");
}

void TestDatabase::Bind(db::TkavDADatabase& database, db::TkavDATransaction& transaction) const {
    database.DBName = path_;
    // Clearing first keeps a second Bind on the same object from piling up parameters.
    database.DBParams.Clear();
    database.DBParams.Add("user_name=SYSDBA");
    database.DBParams.Add("password=masterkey");
    database.Options.Charset = "ISO8859_1";
    transaction.SetDefaultDatabase(&database);
}

namespace {

// Looks at a query's value through one attachment, a transaction per look (the monitoring
// tables are a snapshot per transaction), until `done` holds or `limit` has passed; whether it
// held.
template <typename Done>
bool WaitFor(const db::firebird::AttachmentOptions& options, std::string_view sql, Done done,
             std::chrono::milliseconds limit, std::chrono::milliseconds pause) {
    auto a = Attachment::Attach(options);
    // With a 10 s limit and a 50 ms pause there are about two hundred looks. The first look runs
    // before any sleep, so a condition that already holds returns at once.
    const auto end = std::chrono::steady_clock::now() + limit;
    bool held = done(ScalarIn(*a, sql));
    // The deadline is checked before each sleep, so the last look may come up to one pause after
    // the limit.
    while (!held && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(pause);
        held = done(ScalarIn(*a, sql));
    }
    a->Detach();
    return held;
}

}  // namespace

void WaitForOtherAttachments(const db::firebird::AttachmentOptions& options) {
    // The count leaves out the waiting attachment itself (CURRENT_CONNECTION) and system
    // attachments. WaitFor's result is dropped, so after ten seconds this returns whether or not
    // the count reached "0".
    WaitFor(
        options,
        "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
        "COALESCE(MON$SYSTEM_FLAG, 0) = 0",
        [](const std::string& n) { return n == "0"; }, std::chrono::seconds(10),
        std::chrono::milliseconds(50));
}

const ServerInfo* TestServer() {
    // The lambda runs once, on the first call; the ServerInfo it allocates is kept for the rest of
    // the process, and every later call returns the same pointer.
    static const ServerInfo* info = []() -> const ServerInfo* {
        const char* host = std::getenv("ORBISAL_TEST_SERVER");
        const char* password = std::getenv("ORBISAL_TEST_SERVER_PASSWORD");
        const char* user = std::getenv("ORBISAL_TEST_SERVER_USER_PASSWORD");
        const char* folder = std::getenv("ORBISAL_TEST_SERVER_DIR");
        const char* spanish = std::getenv("ORBISAL_TEST_SERVER_SPANISH_PASSWORD");
        // Host, both passwords and the folder are required, and the host must not be empty; the
        // Spanish password is optional and becomes "".
        if (!host || !password || !user || !folder || !*host) return nullptr;
        return new ServerInfo{host, password, user, folder, spanish ? spanish : ""};
    }();
    return info;
}

// The backup tool of the installed Firebird utilities (a client of the machine's release).
constexpr const char* kGbak = "/usr/bin/gbak";

void RestoreOnServer(const std::string& local, const std::string& path, const ServerInfo& server) {
    // The backup goes beside the target path, so "/srv/db/a.fdb" gives "/srv/db/a.fdb.fbk". Both
    // this process and the server must reach that folder.
    const std::string backup = path + ".fbk";
    const ProcessResult b = RunProcess(kGbak, {"-b", "-g", local, backup});
    if (b.ExitCode != 0) throw std::runtime_error("gbak -b " + local + ": " + b.Out + b.Err);
    // The server reads the backup, so the file is made readable by owner, group and others.
    std::filesystem::permissions(backup, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    // With Host "h:3050" the service name is "h/3050:service_mgr".
    const ProcessResult r =
        RunProcess(kGbak, {"-c", "-se", server.ConnectionName() + ":service_mgr", "-user", "SYSDBA",
                           "-password", server.Password, backup, path});
    // The backup is removed before the exit code is checked, so a failed restore leaves no backup
    // behind; a failed backup throws earlier, before the restore runs.
    std::filesystem::remove(backup);
    if (r.ExitCode != 0) throw std::runtime_error("gbak -c " + path + ": " + r.Out + r.Err);
}

}  // namespace orbisal::test
