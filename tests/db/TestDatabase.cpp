// Test databases.
#include "db/TestDatabase.h"

#include <cstdlib>

#include "tools/gendb/CompanyDb.h"

namespace orbisal::test {

using db::firebird::Attachment;
using db::firebird::Statement;
using db::firebird::Transaction;

TestDatabase::TestDatabase()
    : path_(dir_ / "empresa.fdb"), options_(tools::DatabaseOptions(path_)) {
    tools::CreateCompanyDatabase(options_, true);
}

void TestDatabase::Exec(std::string_view sql) const {
    auto a = Attachment::Attach(options_);
    for (const auto& statement : tools::SplitScript(sql)) {
        Transaction t(*a, {{"concurrency", ""}, {"write", ""}});
        a->ExecuteImmediate(t, statement);
        t.Commit();
    }
    a->Detach();
}

std::string TestDatabase::Scalar(std::string_view sql) const {
    auto a = Attachment::Attach(options_);
    std::string value;
    {
        Transaction t(*a, {{"concurrency", ""}, {"read", ""}});
        Statement s(*a, t, sql);
        s.Execute(t, {});
        if (s.Fetch()) value = s.GetString(0);
        s.CloseCursor();
        t.Commit();
    }
    a->Detach();
    return value;
}

void TestDatabase::Bind(db::TkavDADatabase& database, db::TkavDATransaction& transaction) const {
    database.DBName = path_;
    database.DBParams.Clear();
    database.DBParams.Add("user_name=SYSDBA");
    database.DBParams.Add("password=masterkey");
    database.Options.Charset = "ISO8859_1";
    transaction.SetDefaultDatabase(&database);
}

const ServerInfo* TestServer() {
    static const ServerInfo* info = []() -> const ServerInfo* {
        const char* host = std::getenv("ORBISAL_TEST_SERVER");
        const char* password = std::getenv("ORBISAL_TEST_SERVER_PASSWORD");
        const char* user = std::getenv("ORBISAL_TEST_SERVER_USER_PASSWORD");
        const char* folder = std::getenv("ORBISAL_TEST_SERVER_DIR");
        if (!host || !password || !user || !folder || !*host) return nullptr;
        return new ServerInfo{host, password, user, folder};
    }();
    return info;
}

}  // namespace orbisal::test
