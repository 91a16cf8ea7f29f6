// A company database made for one test: created embedded in a temporary folder from the
// project's schema, with helpers to add the handful of rows a case needs.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "TestSupport.h"
#include "db/DAIBCDatabase.h"
#include "db/firebird/Client.h"

namespace orbisal::test {

class TestDatabase {
public:
    TestDatabase();
    const std::string& Path() const noexcept { return path_; }
    const db::firebird::AttachmentOptions& Options() const noexcept { return options_; }

    // Runs statements (separated by ";") in a committed transaction of their own.
    void Exec(std::string_view sql) const;
    // The first column of the first row of a query, as text ("" when there is none or it is
    // null).
    std::string Scalar(std::string_view sql) const;

    // Configures a connection and a transaction (read committed, as the run uses) on it.
    void Bind(db::TkavDADatabase& database, db::TkavDATransaction& transaction) const;

private:
    TempDir dir_;
    std::string path_;
    db::firebird::AttachmentOptions options_;
};

// The first column of the first row of a query, as text ("" when there is none or it is null).
std::string QueryScalar(const db::firebird::AttachmentOptions& options, std::string_view sql);
// NIVELES_ARTICULOS as text: "article/warehouse:max/min/reorder" per row, by warehouse and article.
std::string QueryLevels(const db::firebird::AttachmentOptions& options);

// Waits (up to ten seconds) until the server has ended every other attachment to the database,
// such as those of killed clients.
void WaitForOtherAttachments(const db::firebird::AttachmentOptions& options);

// A Firebird server on 127.0.0.1 started by the test script, or nothing (the case is skipped).
struct ServerInfo {
    std::string Host;             // 127.0.0.1:3050
    std::string Password;         // of SYSDBA
    std::string UserPassword;     // of ORBISAL, a user that is not SYSDBA
    std::string Folder;           // where the server may create databases
    std::string SpanishPassword;  // of ORBISAL_ES, set as UTF-8 ("contraseña€")
    // The server as a named connection writes it: "127.0.0.1/3050".
    std::string ConnectionName() const { return Host.substr(0, Host.find(':')) + "/" + Port(); }
    std::string Port() const { return Host.substr(Host.find(':') + 1); }
};
const ServerInfo* TestServer();

// Puts a local database on the test server as `path` (a path of the server's), restored by the
// server from a backup: a server opens only files of its own on-disk format, whichever release
// made the original. The folder must be one the server may write in.
void RestoreOnServer(const std::string& local, const std::string& path, const ServerInfo& server);

}  // namespace orbisal::test
