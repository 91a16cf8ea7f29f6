// Company database creation and synthetic data.
#include "tools/gendb/CompanyDb.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/Text1252.h"

namespace orbisal::tools {

using db::firebird::Attachment;
using db::firebird::AttachmentOptions;
using db::firebird::Statement;
using db::firebird::Transaction;
using db::firebird::Value;

namespace {

// Creates a Firebird company database from its schema scripts and fills it with synthetic data
// that a seeded generator makes identical for the same options. SplitScript cuts a script into
// statements, honouring quotes, comments and SET TERM, and RunScript runs each statement in its
// own committed transaction. The expected order is CreateCompanyDatabase without indexes, then
// FillCompanyDatabase, which loads the tables in steps before it builds the indexes and refreshes
// their statistics, then WriteThrough. The Inserter objects share one transaction pointer, so
// CommitStep can replace the transaction between steps and later inserts run on the new one.
const db::firebird::BlockItems kWrite = {{"concurrency", ""}, {"wait", ""}, {"write", ""}};

// Compares without regard to case through AnsiSameText, and is false when the text is shorter than
// the prefix.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::AnsiSameText(text.substr(0, prefix.size()), prefix);
}

// Deterministic pseudo-random numbers (splitmix64): the same seed gives the same database on
// every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be positive, and the result runs from 0 to n - 1. Each call uses one draw, so adding,
    // removing or reordering any call changes every value generated after it for the same seed.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // For example, Chance(20) is true when the draw below 100 falls in 0 to 19.
    bool Chance(int percent) { return Below(100) < percent; }

private:
    std::uint64_t state_;
};

// An insert statement executed with positional values.
class Inserter {
public:
    // The statement is prepared under the current transaction. values_ is sized once and never
    // resized, so the pointers taken into it stay valid.
    Inserter(Attachment& a, std::unique_ptr<Transaction>& t, const std::string& sql,
             std::size_t columns)
        : statement_(a, *t, sql), transaction_(t), values_(columns), pointers_(columns) {
        for (std::size_t i = 0; i < columns; ++i) pointers_[i] = &values_[i];
    }
    Value& operator[](std::size_t i) { return values_[i]; }
    // Runs with whatever transaction the shared pointer holds now, which after CommitStep is the
    // new one.
    void Run() { statement_.Execute(*transaction_, pointers_); }

private:
    Statement statement_;
    std::unique_ptr<Transaction>& transaction_;  // the current one: steps commit and start anew
    std::vector<Value> values_;
    std::vector<const Value*> pointers_;
};

// Warehouses 1 to 10 take these names; higher numbers get "Almacén" followed by their number.
const char* const kWarehouseNames[] = {"Central",  "Norte", "Sur",     "Peña Blanca", "Oriente",
                                       "Poniente", "Bajío", "Montaña", "Costa",       "Frontera"};
// The 18 nouns match the Below(18) draw in the article loop, and the 14 adjectives match
// Below(14); changing a list means changing its draw.
const char* const kNouns[] = {"Tornillo", "Tuerca", "Arandela",  "Cable",    "Tubo",    "Codo",
                              "Válvula",  "Llave",  "Cinta",     "Brocha",   "Pintura", "Lámpara",
                              "Foco",     "Clavo",  "Pegamento", "Martillo", "Pinza",   "Manguera"};
const char* const kAdjectives[] = {
    "galvanizado", "cromado",   "de acero",  "de latón", "térmico",      "eléctrico", "grueso",
    "fino",        "económico", "reforzado", "niño",     "señalización", "caña",      "ñandú"};

// Commits the work so far and starts a new write transaction in the same pointer that the
// inserters hold.
void CommitStep(std::unique_ptr<Transaction>& t, Attachment& a) {
    t->Commit();
    t = std::make_unique<Transaction>(a, kWrite);
}

}  // namespace

std::vector<std::string> SplitScript(std::string_view script) {
    std::vector<std::string> statements;
    std::string terminator = ";";
    std::string current;
    std::size_t i = 0;
    // A SET TERM statement is not returned; the first word after its keyword becomes the new
    // terminator. With ';' in force, 'SET TERM ^ ;' ends at its ';' and sets '^'; a later 'SET
    // TERM ; ^' ends at '^' and sets ';' again.
    auto flush = [&] {
        const std::string text = platform::Trim(current);
        current.clear();
        if (text.empty()) return;
        if (StartsWithNoCase(text, "SET TERM")) {
            std::string rest = platform::Trim(text.substr(8));
            terminator = rest.substr(0, rest.find_first_of(" \t\r\n"));
            return;
        }
        statements.push_back(text);
    };
    while (i < script.size()) {
        const char c = script[i];
        // Quoted text is copied whole, so a terminator inside it does not split the statement; a
        // quote that is never closed runs to the end of the script.
        if (c == '\'' || c == '"') {
            const std::size_t end = script.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? script.size() : end + 1;
            current.append(script.substr(i, stop - i));
            i = stop;
        } else if (script.substr(i, 2) == "--") {
            // A line comment is dropped up to its newline; the newline itself is then copied as an
            // ordinary character.
            const std::size_t eol = script.find('\n', i);
            i = eol == std::string_view::npos ? script.size() : eol;
        } else if (script.substr(i, 2) == "/*") {
            const std::size_t end = script.find("*/", i + 2);
            i = end == std::string_view::npos ? script.size() : end + 2;
        } else if (script.substr(i, terminator.size()) == terminator) {
            flush();
            i += terminator.size();
        } else {
            current += c;
            ++i;
        }
    }
    // Text after the last terminator still becomes a statement.
    flush();
    return statements;
}

void RunScript(Attachment& attachment, std::string_view script) {
    for (const auto& statement : SplitScript(script)) {
        // Each statement is committed before the next one runs, so later statements see the
        // objects that earlier ones created.
        Transaction t(attachment, kWrite);
        attachment.ExecuteImmediate(t, statement);
        t.Commit();
    }
}

AttachmentOptions DatabaseOptions(const std::string& path, const std::string& user,
                                  const std::string& password) {
    AttachmentOptions o;
    o.LibraryName = "fbclient.dll";
    o.DatabaseName = path;
    o.Params = {{"user_name", user}, {"password", password}};
    // The connection charset, which matches the database charset that CreateCompanyDatabase sets.
    o.Charset = "ISO8859_1";
    return o;
}

void CreateCompanyDatabase(const AttachmentOptions& options, bool withIndexes) {
    AttachmentOptions create = options;
    create.Params.emplace_back("set_db_charset", "ISO8859_1");
    // Generated without a sync of every page written, which on a disk with slow syncs would
    // take most of the time; WriteThrough turns synchronous writes back on once the data is in.
    create.Params.emplace_back("force_write", "0");
    auto attachment = Attachment::Create(create, 8192);
    RunScript(*attachment, CompanySchemaSql());
    if (withIndexes) RunScript(*attachment, CompanyIndexesSql());
    attachment->Detach();
}

void WriteThrough(const AttachmentOptions& options) {
    AttachmentOptions sync = options;
    sync.Params.emplace_back("force_write", "1");
    // Attaching with force_write set to 1 is all the change needs, so the attachment is detached
    // at once.
    Attachment::Attach(sync)->Detach();
}

void GrantRole(const AttachmentOptions& options, const std::string& user) {
    auto attachment = Attachment::Attach(options);
    // The user name is written as a quoted identifier, so its case is kept exactly as given.
    RunScript(*attachment, "GRANT USUARIO_QUORVANE TO \"" + user + "\";");
    attachment->Detach();
}

GenSummary FillCompanyDatabase(const AttachmentOptions& options, const GenOptions& gen) {
    GenSummary summary;
    Random rnd(gen.Seed);
    auto attachment = Attachment::Attach(options);
    Attachment& a = *attachment;
    auto t = std::make_unique<Transaction>(a, kWrite);
    const int warehouses = gen.Warehouses + 1;  // the last one has no profile
    // With the default of 2000 articles this gives 200 lines per warehouse and day, and fewer than
    // 10 articles still give 1.
    const int linesPerDay = gen.LinesPerDay > 0 ? gen.LinesPerDay : std::max(1, gen.Articles / 10);

    {
        Inserter version(a, t, "INSERT INTO VERSIONES_DB (VERSION_DB) VALUES (?)", 1);
        // Versions 1100 and 1150 are inserted before the requested one; the comma operator runs
        // each insert right after setting its value.
        for (int v : {1100, 1150, gen.Version}) version[0].SetInt(v), version.Run();

        Inserter concepto(a, t, "INSERT INTO CONCEPTOS_IN VALUES (?, ?, ?, ?)", 4);
        const struct {
            int id;
            const char* name;
            const char* tipo;
            const char* interno;
        } concepts[] = {
            {1, "Venta", "V", nullptr},           {2, "Devolución de venta", "D", nullptr},
            {3, "Salida por traspaso", "T", "t"}, {4, "Entrada por traspaso", "T", "t"},
            {5, "Compra", "C", nullptr},          {6, "Ajuste de salida", "A", nullptr},
        };
        for (const auto& c : concepts) {
            concepto[0].SetInt(c.id), concepto[1].SetText(platform::Cp1252(c.name));
            concepto[2].SetText(c.tipo);
            // Only the two transfer concepts get an interno value; the others insert NULL.
            c.interno ? concepto[3].SetText(c.interno) : concepto[3].SetNull();
            concepto.Run();
        }

        Inserter almacen(a, t, "INSERT INTO ALMACENES VALUES (?, ?)", 2);
        Inserter perfil(a, t, "INSERT INTO PERFIL_DIAS_INV_ALMACENES VALUES (?, ?, ?, ?, ?, ?)", 6);
        for (int w = 1; w <= warehouses; ++w) {
            std::string name = w == warehouses ? "Tránsito"
                               : w <= 10       ? kWarehouseNames[w - 1]
                                               : "Almacén " + std::to_string(w);
            almacen[0].SetInt(w), almacen[1].SetText(platform::Cp1252(name));
            almacen.Run();
            if (w == warehouses) continue;
            // Profile ids are 100 + w. For w = 2 the row holds 102, 2, true, 30 + 15 * 2 = 60, 10
            // + 0 = 10 and 5 + 2 = 7.
            perfil[0].SetInt(100 + w), perfil[1].SetInt(w), perfil[2].SetBool(w % 2 == 0);
            perfil[3].SetInt(30 + 15 * (w % 3)), perfil[4].SetInt(10 + 5 * (w % 2));
            perfil[5].SetInt(5 + w % 4);
            perfil.Run();
        }
    }
    CommitStep(t, a);

    // One row per article id, with row 0 unused, and one flag per warehouse number; the loop bound
    // below means warehouses numbered 64 or more are never linked.
    std::vector<std::array<bool, 64>> links(static_cast<std::size_t>(gen.Articles) + 1);
    {
        Inserter articulo(a, t, "INSERT INTO ARTICULOS VALUES (?, ?, ?)", 3);
        Inserter link(a, t, "INSERT INTO ARTICULOS_ALMACENES VALUES (?, ?)", 2);
        Inserter perfilArt(a, t, "INSERT INTO PERFILES_DIAS_INV_ART VALUES (?, ?, ?, ?, ?, ?, ?)",
                           7);
        Inserter nivel(a, t, "INSERT INTO NIVELES_ARTICULOS VALUES (?, ?, ?, ?, ?)", 5);
        Inserter juego(a, t, "INSERT INTO JUEGOS_DET VALUES (?, ?, ?)", 3);
        int perfilId = 0;
        for (int id = 1; id <= gen.Articles; ++id) {
            // r picks the article type: below 92 gives A, 92 to 96 gives B and 97 to 99 gives S.
            const int r = rnd.Below(100);
            char code[16];
            std::snprintf(code, sizeof code, "%05d", id);
            const std::string name =
                std::string(kNouns[rnd.Below(18)]) + " " + kAdjectives[rnd.Below(14)] + " " + code;
            articulo[0].SetInt(id), articulo[1].SetText(platform::Cp1252(name));
            articulo[2].SetText(r < 92 ? "A" : r < 97 ? "B" : "S");
            articulo.Run();
            ++summary.Articles;
            // Each warehouse, the transit one included, is linked with 90% chance. Article
            // profiles go only to warehouses that have their own profile and refer to its id, 100
            // + w.
            for (int w = 1; w <= warehouses && w < 64; ++w) {
                if (!rnd.Chance(90)) continue;
                links[static_cast<std::size_t>(id)][static_cast<std::size_t>(w)] = true;
                link[0].SetInt(id), link[1].SetInt(w);
                link.Run();
                ++summary.Links;
                if (w < warehouses && rnd.Chance(20)) {
                    perfilArt[0].SetInt(++perfilId), perfilArt[1].SetInt(100 + w),
                        perfilArt[2].SetInt(id);
                    perfilArt[3].SetInt(15 + rnd.Below(46)), perfilArt[4].SetInt(3 + rnd.Below(12));
                    perfilArt[5].SetInt(rnd.Chance(15) ? 0 : 1 + rnd.Below(10));
                    perfilArt[6].SetBool(!rnd.Chance(3));
                    perfilArt.Run();
                }
                if (rnd.Chance(50)) {
                    nivel[0].SetInt(id), nivel[1].SetInt(w);
                    nivel[2].SetInt(rnd.Below(200)), nivel[3].SetInt(rnd.Below(50));
                    nivel[4].SetFloat(rnd.Below(400) / 4.0);
                    nivel.Run();
                }
            }
        }
        // Kits: 2% of the articles hold two to four other articles.
        for (int id = 1; id <= gen.Articles; ++id) {
            // The 2% draw is taken before the size check, so a small catalogue uses up the same
            // draws as a large one.
            if (!rnd.Chance(2) || gen.Articles < 5) continue;
            ++summary.Kits;
            const int count = 2 + rnd.Below(3);
            std::vector<int> used;
            for (int k = 0; k < count; ++k) {
                const int component = 1 + rnd.Below(gen.Articles);
                // A component equal to the kit or already used is skipped, not drawn again, so a
                // kit can get fewer rows than count.
                if (component == id || std::find(used.begin(), used.end(), component) != used.end())
                    continue;
                used.push_back(component);
                juego[0].SetInt(id), juego[1].SetInt(component), juego[2].SetInt(1 + rnd.Below(3));
                juego.Run();
            }
        }
    }
    CommitStep(t, a);

    {
        Inserter docto(a, t, "INSERT INTO DOCTOS_IN VALUES (?, ?, ?, ?, ?, ?)", 6);
        Inserter det(a, t, "INSERT INTO DOCTOS_IN_DET VALUES (?, ?, ?, ?, ?, ?, ?)", 7);
        // Share of lines per concepto: sales, returns, transfers out and in, purchases,
        // adjustments.
        const struct {
            int concepto;
            const char* nature;
            int weight;
            int maxUnits;
        } kinds[] = {
            {1, "S", 70, 20}, {2, "E", 6, 3},  {3, "S", 8, 15},
            {4, "E", 6, 15},  {5, "E", 8, 40}, {6, "S", 2, 5},
        };
        int doctoId = 0, detId = 0;
        // The history ends on EndDate itself: with Days at 365, the first date is 364 days before
        // it.
        const platform::TDate first = gen.EndDate - std::chrono::days{gen.Days - 1};
        for (int day = 0; day < gen.Days; ++day) {
            const platform::TDate date = first + std::chrono::days{day};
            for (int w = 1; w <= warehouses; ++w) {
                // The transit warehouse gets a tenth of the lines, rounded down: 200 becomes 20,
                // and a value below 10 gives none.
                int lines = w == warehouses ? linesPerDay / 10 : linesPerDay;
                while (lines > 0) {
                    int pick = rnd.Below(100), k = 0;
                    while (pick >= kinds[k].weight) pick -= kinds[k].weight, ++k;
                    // A document takes 1 to 12 lines, never more than the lines still due that
                    // day.
                    const int perDoc = std::min(lines, 1 + rnd.Below(12));
                    docto[0].SetInt(++doctoId), docto[1].SetInt(kinds[k].concepto),
                        docto[2].SetInt(w);
                    docto[3].SetText("F" + std::to_string(doctoId)), docto[4].SetDate(date);
                    docto[5].SetText(kinds[k].nature);
                    docto.Run();
                    ++summary.Documents;
                    for (int l = 0; l < perDoc; ++l) {
                        int article = 1 + rnd.Below(gen.Articles);
                        if (!links[static_cast<std::size_t>(article)][static_cast<std::size_t>(w)])
                            article = 1 + (article % gen.Articles);
                        const int role = rnd.Below(100);
                        det[0].SetInt(++detId), det[1].SetInt(doctoId), det[2].SetInt(article);
                        det[3].SetInt(w), det[4].SetDate(date);
                        det[5].SetInt(1 + rnd.Below(kinds[k].maxUnits));
                        // The line roles come out as N 94%, C 3%, S 2% and P 1%.
                        det[6].SetText(role < 94 ? "N" : role < 97 ? "C" : role < 99 ? "S" : "P");
                        det.Run();
                        ++summary.Lines;
                    }
                    lines -= perDoc;
                }
            }
            // Commits after every 30th day of the history; the final Commit covers the days after
            // the last step.
            if (day % 30 == 29) CommitStep(t, a);
        }
    }
    t->Commit();
    // The transaction is released before RunScript, which opens its own transaction for each
    // statement.
    t.reset();
    RunScript(a, CompanyIndexesSql());
    // Statistics of the indexes made while the tables were empty would mislead the optimizer.
    {
        Transaction read(a, kWrite);
        // TRIM drops the padding of the fixed-length name. System indexes are left out, while user
        // indexes whose flag is NULL are kept.
        Statement names(a, read,
                        "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES "
                        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
        names.Execute(read, {});
        // All index names are read first, and the cursor is closed and the transaction committed
        // before any SET STATISTICS runs.
        std::vector<std::string> indexes;
        while (names.Fetch()) indexes.push_back(names.GetString(0).value_or(""));
        names.CloseCursor();
        read.Commit();
        // Each index gets its own SET STATISTICS statement, run and committed through RunScript.
        for (const auto& index : indexes) RunScript(a, "SET STATISTICS INDEX " + index + ";");
    }
    attachment->Detach();
    return summary;
}

}  // namespace orbisal::tools
