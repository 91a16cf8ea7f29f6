// orbisal-gendb: creates a company database from the project's schema and fills it with
// deterministic synthetic data.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Boundaries.h"
#include "platform/Convert.h"
#include "platform/OpcionesGnu.h"
#include "tools/gendb/CompanyDb.h"

namespace {

// The same text is the help and the error message: --help sends it to stdout, while an unknown
// argument or a failed check sends it to stderr with status 2.
constexpr const char* kUsage =
    "usage: orbisal-gendb --db PATH [options]\n"
    "  --db PATH            database to create: a file path (embedded), xnet://PATH or\n"
    "                       inet://HOST[:PORT]/PATH (through a server)\n"
    "  --user NAME          user that creates it (SYSDBA)\n"
    "  --password TEXT      its password, needed through a server (masterkey)\n"
    "  --warehouses N       warehouses with a profile (3); one more without a profile is added\n"
    "  --articles N         articles (2000)\n"
    "  --days N             days of history (365), ending on --end-date\n"
    "  --end-date Y-M-D     last day of the history (2024-12-31)\n"
    "  --lines-per-day N    document lines per warehouse and day (articles / 10)\n"
    "  --seed N             seed of the synthetic data (1)\n"
    "  --db-version N       database version stored in VERSIONES_DB (1154)\n"
    "  --grant USER         grant the suite's role to USER\n"
    "  --schema-only        create the schema with its indexes and no data\n"
    "  --help               show this help and exit\n"
    "  --version            show the program's version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace orbisal;
    std::setlocale(LC_ALL, "");  // arguments come in the locale's character set
    // Numbers keep the "C" conventions, so the summary's "%.1f" prints a '.' decimal point
    // whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    platform::InitBoundaries();
    // A true answer means help or version was asked for and already shown, so the program stops
    // with status 0 before parsing anything.
    if (platform::ResponderAyudaVersion({argv + 1, argv + argc}, "orbisal-gendb", kUsage)) return 0;
    std::string db, user = "SYSDBA", password = "masterkey", grant;
    tools::GenOptions gen;
    bool schemaOnly = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Takes the argument after a flag by advancing i, so the loop never reads that value
            // as a flag; a flag given last throws, and the catch turns that into status 1.
            auto next = [&]() -> std::string {
                if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
                return argv[++i];
            };
            // A repeated flag overwrites its earlier value. std::stoi and std::stoull throw on
            // text such as "abc" or on a number out of range, which also ends in status 1.
            if (arg == "--db")
                db = next();
            else if (arg == "--user")
                user = next();
            else if (arg == "--password")
                password = next();
            else if (arg == "--warehouses")
                gen.Warehouses = std::stoi(next());
            else if (arg == "--articles")
                gen.Articles = std::stoi(next());
            else if (arg == "--days")
                gen.Days = std::stoi(next());
            else if (arg == "--lines-per-day")
                gen.LinesPerDay = std::stoi(next());
            else if (arg == "--seed")
                gen.Seed = std::stoull(next());
            else if (arg == "--db-version")
                gen.Version = std::stoi(next());
            else if (arg == "--grant")
                grant = next();
            else if (arg == "--schema-only")
                schemaOnly = true;
            else if (arg == "--end-date") {
                // The date is read with an explicit year-month-day format and a '-' separator.
                platform::TFormatSettings iso;
                iso.ShortDateFormat = "yyyy-MM-dd";
                iso.DateSeparator = '-';
                gen.EndDate = platform::StrToDate(next(), iso);
            } else {
                // Every unrecognised argument lands here; "--dbb x" prints the usage to stderr and
                // returns 2.
                std::fputs(kUsage, arg == "--help" ? stdout : stderr);
                return arg == "--help" ? 0 : 2;
            }
        }
        // Only these bounds are checked: --db is required, warehouses run from 1 to 60, and
        // articles and days start at 1; lines per day, seed and version pass as given. With
        // --warehouses 61 the program exits with status 2.
        if (db.empty() || gen.Warehouses < 1 || gen.Warehouses > 60 || gen.Articles < 1 ||
            gen.Days < 1) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        // The client takes cp1252 text; arguments arrive as UTF-8.
        const auto options = tools::DatabaseOptions(
            platform::ArgumentToCp1252(db, "--db"), platform::ArgumentToCp1252(user, "--user"),
            platform::ArgumentToCp1252(password, "--password"));
        // A steady clock times creation, filling, granting and WriteThrough together, and changes
        // to the wall clock do not affect it.
        const auto start = std::chrono::steady_clock::now();
        tools::CreateCompanyDatabase(options, schemaOnly);
        // Under --schema-only s keeps its default-constructed counts, and the summary line prints
        // those.
        tools::GenSummary s;
        if (!schemaOnly) s = tools::FillCompanyDatabase(options, gen);
        if (!grant.empty()) tools::GrantRole(options, grant);
        tools::WriteThrough(options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Each count is cast to long long to match %lld, whatever integer type GenSummary uses.
        std::printf(
            "%s: %lld articles, %lld links, %lld kits, %lld documents, %lld lines in %.1f s\n",
            db.c_str(), static_cast<long long>(s.Articles), static_cast<long long>(s.Links),
            static_cast<long long>(s.Kits), static_cast<long long>(s.Documents),
            static_cast<long long>(s.Lines), seconds);
        return 0;
    } catch (const std::exception& e) {
        // Any std::exception from parsing, the conversions or the database work ends here, with
        // the program name before its message and status 1.
        std::fprintf(stderr, "orbisal-gendb: %s\n", e.what());
        return 1;
    }
}
