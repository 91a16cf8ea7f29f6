// The company database of the tests, the demo and the benchmarks: created from the project's
// schema script and filled with deterministic synthetic data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/firebird/Client.h"
#include "platform/DateTime.h"

namespace orbisal::tools {

// The project's schema script and its secondary indexes.
std::string_view CompanySchemaSql();
std::string_view CompanyIndexesSql();

// Statements of a script, split at the terminator ("SET TERM x ;" changes it).
std::vector<std::string> SplitScript(std::string_view script);
// Runs each statement of the script in a transaction of its own.
void RunScript(db::firebird::Attachment& attachment, std::string_view script);

// Options for a database file: embedded by default, as SYSDBA.
db::firebird::AttachmentOptions DatabaseOptions(const std::string& path,
                                                const std::string& user = "SYSDBA",
                                                const std::string& password = "masterkey");

// Creates the database with its schema; the secondary indexes too unless a bulk load follows.
void CreateCompanyDatabase(const db::firebird::AttachmentOptions& options, bool withIndexes);

struct GenOptions {
    int Warehouses = 3;  // warehouses with a profile; one more without a profile is added
    int Articles = 2000;
    int Days = 365;  // history ending on EndDate
    platform::TDate EndDate = platform::TryEncodeDate(2024, 12, 31).value();
    int LinesPerDay = 0;  // document lines per warehouse and day; 0 means Articles / 10
    std::uint64_t Seed = 1;
    int Version = 1154;
};

struct GenSummary {
    std::int64_t Articles = 0, Links = 0, Documents = 0, Lines = 0, Kits = 0;
};

// Fills an empty company database, then creates the secondary indexes and refreshes every
// index's statistics.
GenSummary FillCompanyDatabase(const db::firebird::AttachmentOptions& options,
                               const GenOptions& gen);

// Turns the database's synchronous writes on, as a company database has them; the
// generator makes it without them.
void WriteThrough(const db::firebird::AttachmentOptions& options);

// Grants the suite's role to a user (the user itself must exist on the server).
void GrantRole(const db::firebird::AttachmentOptions& options, const std::string& user);

}  // namespace orbisal::tools
