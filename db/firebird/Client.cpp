// Client library loading, status handling, parameter blocks, attachments and transactions.
#include "db/firebird/Client.h"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "db/firebird/FirebirdApi.h"
#include "db/firebird/LockFolder.h"
#include "platform/Boundaries.h"
#include "platform/Secret.h"
#include "platform/Text1252.h"

namespace orbisal::db::firebird {

using namespace Firebird;

namespace {

// The system's client library for a name of the design ("fbclient.dll" and the like).
std::string SystemLibraryName(const std::string& name) {
    std::string base = name.substr(name.find_last_of("/\\") + 1);
    if (base.size() > 4 && platform::AnsiSameText(base.substr(base.size() - 4), ".dll"))
        return "lib" + platform::AnsiLowerCase(base.substr(0, base.size() - 4)) + ".so.2";
    return name;
}

// Holds an IXpbBuilder, which is disposed rather than released.
struct XpbBuilder {
    explicit XpbBuilder(IXpbBuilder* b) : builder(b) {}
    ~XpbBuilder() {
        if (builder) builder->dispose();
    }
    XpbBuilder(const XpbBuilder&) = delete;
    XpbBuilder& operator=(const XpbBuilder&) = delete;
    IXpbBuilder* operator->() const { return builder; }
    IXpbBuilder* builder;
};

enum class ItemKind { Flag, Int, Text };
struct ItemDef {
    const char* name;
    unsigned char tag;
    ItemKind kind;
};

constexpr ItemDef kDpbItems[] = {
    {"user_name", isc_dpb_user_name, ItemKind::Text},
    {"password", isc_dpb_password, ItemKind::Text},
    {"sql_role_name", isc_dpb_sql_role_name, ItemKind::Text},
    {"lc_ctype", isc_dpb_lc_ctype, ItemKind::Text},
    {"config", isc_dpb_config, ItemKind::Text},
    {"auth_plugin_list", isc_dpb_auth_plugin_list, ItemKind::Text},
    {"process_name", isc_dpb_process_name, ItemKind::Text},
    {"set_db_charset", isc_dpb_set_db_charset, ItemKind::Text},
    {"working_directory", isc_dpb_working_directory, ItemKind::Text},
    {"num_buffers", isc_dpb_num_buffers, ItemKind::Int},
    {"page_size", isc_dpb_page_size, ItemKind::Int},
    {"sql_dialect", isc_dpb_sql_dialect, ItemKind::Int},
    {"set_db_sql_dialect", isc_dpb_set_db_sql_dialect, ItemKind::Int},
    {"connect_timeout", isc_dpb_connect_timeout, ItemKind::Int},
    {"dummy_packet_interval", isc_dpb_dummy_packet_interval, ItemKind::Int},
    {"force_write", isc_dpb_force_write, ItemKind::Int},
    {"no_reserve", isc_dpb_no_reserve, ItemKind::Int},
    {"set_page_buffers", isc_dpb_set_page_buffers, ItemKind::Int},
    {"sweep_interval", isc_dpb_sweep_interval, ItemKind::Int},
    {"dbkey_scope", isc_dpb_dbkey_scope, ItemKind::Int},
    {"process_id", isc_dpb_process_id, ItemKind::Int},
    {"no_garbage_collect", isc_dpb_no_garbage_collect, ItemKind::Int},
    {"no_db_triggers", isc_dpb_no_db_triggers, ItemKind::Int},
    {"nolinger", isc_dpb_nolinger, ItemKind::Int},
    {"reset_icu", isc_dpb_reset_icu, ItemKind::Int},
    {"utf8_filename", isc_dpb_utf8_filename, ItemKind::Flag},
    {"trusted_auth", isc_dpb_trusted_auth, ItemKind::Flag},
};

constexpr ItemDef kTpbItems[] = {
    {"consistency", isc_tpb_consistency, ItemKind::Flag},
    {"concurrency", isc_tpb_concurrency, ItemKind::Flag},
    {"shared", isc_tpb_shared, ItemKind::Flag},
    {"protected", isc_tpb_protected, ItemKind::Flag},
    {"exclusive", isc_tpb_exclusive, ItemKind::Flag},
    {"wait", isc_tpb_wait, ItemKind::Flag},
    {"nowait", isc_tpb_nowait, ItemKind::Flag},
    {"read", isc_tpb_read, ItemKind::Flag},
    {"write", isc_tpb_write, ItemKind::Flag},
    {"lock_read", isc_tpb_lock_read, ItemKind::Text},
    {"lock_write", isc_tpb_lock_write, ItemKind::Text},
    {"verb_time", isc_tpb_verb_time, ItemKind::Flag},
    {"commit_time", isc_tpb_commit_time, ItemKind::Flag},
    {"ignore_limbo", isc_tpb_ignore_limbo, ItemKind::Flag},
    {"read_committed", isc_tpb_read_committed, ItemKind::Flag},
    {"autocommit", isc_tpb_autocommit, ItemKind::Flag},
    {"rec_version", isc_tpb_rec_version, ItemKind::Flag},
    {"no_rec_version", isc_tpb_no_rec_version, ItemKind::Flag},
    {"restart_requests", isc_tpb_restart_requests, ItemKind::Flag},
    {"no_auto_undo", isc_tpb_no_auto_undo, ItemKind::Flag},
    {"lock_timeout", isc_tpb_lock_timeout, ItemKind::Int},
};

template <std::size_t N>
const ItemDef& FindItem(const ItemDef (&table)[N], std::string_view name, const char* prefix,
                        const char* block) {
    std::string bare = platform::AnsiLowerCase(platform::Trim(name));
    if (bare.starts_with(prefix)) bare.erase(0, std::string_view(prefix).size());
    for (const auto& item : table)
        if (bare == item.name) return item;
    throw EDatabaseError(std::string("Unknown ") + block + " parameter: " + std::string(name));
}

// Connection items that carry the caller's cp1252 text; they travel as UTF-8, the block being
// marked so.
bool IsUserText(unsigned char tag) noexcept {
    return tag == isc_dpb_user_name || tag == isc_dpb_password || tag == isc_dpb_sql_role_name ||
           tag == isc_dpb_working_directory;
}

void Insert(Status& st, XpbBuilder& xpb, const ItemDef& item, const std::string& name,
            const std::string& value) {
    switch (item.kind) {
        case ItemKind::Flag:
            xpb->insertTag(&st, item.tag);
            break;
        case ItemKind::Int: {
            int number = 1;  // a switch given without a value is on
            if (!value.empty()) {
                try {
                    number = std::stoi(value);
                } catch (const std::exception&) {
                    throw EDatabaseError("Invalid value for parameter " + name + ": " + value);
                }
            }
            xpb->insertInt(&st, item.tag, number);
            break;
        }
        case ItemKind::Text:
            xpb->insertString(&st, item.tag, value.c_str());
            break;
    }
}

// Where a connection string goes: embedded engine or the client's providers.
struct Target {
    std::string path;
    bool embedded;
};

Target Resolve(const std::string& name) {
    if (name.size() >= 7 && platform::AnsiSameText(std::string_view(name).substr(0, 7), "xnet://"))
        return {name.substr(7), true};
    if (name.find("://") != std::string::npos) return {name, false};
    return {name, true};
}

std::unique_ptr<Attachment::Impl> Connect(const AttachmentOptions& o, bool create, int pageSize);

// The connection item that asks the engine to send types in another form; headers older than
// the engines that know it do not name it, and engines older than it skip it.
#ifdef isc_dpb_set_bind
constexpr unsigned char kDpbSetBind = isc_dpb_set_bind;
#else
constexpr unsigned char kDpbSetBind = 93;
#endif
// Each type the program cannot read exactly, in the form it can: 128-bit integers as 64-bit ones
// (a value beyond them is an overflow raised by the engine, as an older engine raises it while it
// computes), time zones dropped in favour of the session's local time.
constexpr const char* kLegacyBinding = "INT128 TO LEGACY; TIME ZONE TO LEGACY";

Version VersionOf(unsigned packed) noexcept {
    return {static_cast<int>(packed >> 8), static_cast<int>(packed & 0xFF)};
}

Version ClientVersionOf(IMaster* master) {
    return VersionOf(master->getUtilInterface()->getClientVersion());
}

// The embedded engine that ships with a client library: each release's engine writes its own
// on-disk format and has a provider of its own.
std::string EmbeddedProvider(Version client) {
    return client.Major <= 3 ? "Engine12" : "Engine13";
}

}  // namespace

Statistics& Stats() noexcept {
    static Statistics stats;
    return stats;
}

namespace {

// A client library loaded in this process and its master interface.
struct Library {
    void* handle;
    IMaster* master;
    void (*sqlState)(char*, const intptr_t*);  // fb_sqlstate; null in a library without it
};

struct Libraries {
    std::mutex mutex;
    std::map<std::string, Library> loaded;  // by file name
};

Libraries& Loaded() {
    static Libraries libraries;
    return libraries;
}

}  // namespace

IMaster* Master(const std::string& libraryName) {
    auto& [mutex, loaded] = Loaded();
    const std::lock_guard lock(mutex);
    const std::string file = SystemLibraryName(libraryName.empty() ? "fbclient.dll" : libraryName);
    if (auto it = loaded.find(file); it != loaded.end()) return it->second.master;
    // Kept loaded until Shutdown: the library keeps threads and state between connections.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw EDatabaseError("Cannot load the Firebird client library " + libraryName + " (" +
                             file + "): " + platform::SystemText(dlerror()));
    using GetMaster = IMaster* (*)();
    auto get = reinterpret_cast<GetMaster>(dlsym(handle, "fb_get_master_interface"));
    if (get == nullptr) {
        dlclose(handle);
        throw EDatabaseError("The library " + file + " is not a Firebird client library");
    }
    auto sqlState =
        reinterpret_cast<void (*)(char*, const intptr_t*)>(dlsym(handle, "fb_sqlstate"));
    return loaded.emplace(file, Library{handle, get(), sqlState}).first->second.master;
}

namespace {

// The SQLSTATE the client library maps a status vector to.
std::string SqlStateOf(IMaster* master, const intptr_t* errors) {
    auto& [mutex, loaded] = Loaded();
    const std::lock_guard lock(mutex);
    for (const auto& [file, library] : loaded) {
        if (library.master != master || library.sqlState == nullptr) continue;
        char state[6] = {};
        library.sqlState(state, errors);
        return std::string(state, strnlen(state, 5));
    }
    return {};
}

}  // namespace

void Shutdown() noexcept {
    auto& [mutex, loaded] = Loaded();
    const std::lock_guard lock(mutex);
    for (const auto& [file, library] : loaded) {
        {
            IProvider* dispatcher = library.master->getDispatcher();
            QuietStatus st(library.master);
            dispatcher->shutdown(&st, 0, fb_shutrsn_app_stopped);
            dispatcher->release();
        }
        // Unloading ends the library's last thread now rather than during exit.
        dlclose(library.handle);
    }
    loaded.clear();
}

void Raise(IMaster* master, IStatus* status) {
    char buffer[4096];
    const unsigned n = master->getUtilInterface()->formatStatus(buffer, sizeof buffer - 1, status);
    // The engine's texts carry file names and the system's messages in the locale's encoding.
    std::string text =
        platform::SystemText(std::string_view(buffer, n < sizeof buffer ? n : sizeof buffer - 1));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    EFirebirdError::StatusVector parsed;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        if (line.starts_with('-')) line.remove_prefix(1);  // the marks of the lines after the first
        parsed.Messages.emplace_back(line);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    text = platform::ReplaceAll(text, "\n", "\r\n");
    const intptr_t* v = status->getErrors();
    for (std::size_t i = 0; v[i] != isc_arg_end;) {
        if (v[i] == isc_arg_gds) parsed.Codes.push_back(v[i + 1]);
        if (v[i] == isc_arg_sql_state) parsed.SqlState = reinterpret_cast<const char*>(v[i + 1]);
        i += v[i] == isc_arg_cstring ? 3 : 2;
    }
    // Most errors carry no SQLSTATE of their own: the client maps their codes to one.
    if (parsed.SqlState.empty()) parsed.SqlState = SqlStateOf(master, v);
    status->init();
    throw EFirebirdError(std::move(text), std::move(parsed));
}

// ---- Attachment ----------------------------------------------------------------------------

namespace {

std::unique_ptr<Attachment::Impl> Connect(const AttachmentOptions& o, bool create, int pageSize) {
    // The engine gives file names to the system in the character type's encoding: UTF-8, as
    // the names in the block, whatever locale the process started with.
    platform::UseUtf8CharacterType();
    const Target target = Resolve(o.DatabaseName);
    // The embedded engine opens its lock files by name as soon as it attaches; through a server
    // the folder is the server's business.
    if (target.embedded) CheckEngineLockFolder();
    auto impl = std::make_unique<Attachment::Impl>();
    impl->master = Master(o.LibraryName);
    IMaster* m = impl->master;
    Status st(m);
    XpbBuilder dpb(m->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0));
    std::string config;
    for (const auto& [name, value] : o.Params) {
        const ItemDef& item = FindItem(kDpbItems, name, "isc_dpb_", "connection");
        if (item.tag == isc_dpb_config) {
            config += value + "\n";
            continue;
        }
        if (item.tag == isc_dpb_utf8_filename) continue;  // always given, once, below
        if (!IsUserText(item.tag)) {
            Insert(st, dpb, item, name, value);
            continue;
        }
        std::string text = platform::ClientParameter(value);  // may be the password: wiped
        const platform::WipeOnExit wipe(text);
        Insert(st, dpb, item, name, text);
    }
    // The path and the texts of the block are UTF-8 whatever the process's locale.
    Insert(st, dpb, FindItem(kDpbItems, "utf8_filename", "", ""), "", "");
    if (!o.Charset.empty()) Insert(st, dpb, FindItem(kDpbItems, "lc_ctype", "", ""), "", o.Charset);
    // Local access is the embedded engine only: a failed attach must not fall back to a server.
    if (target.embedded) config += "Providers=" + EmbeddedProvider(ClientVersionOf(m)) + "\n";
    // Through a server, the client asks for as many rows per fetch as four of its buffers hold:
    // the largest buffer it allows brings four times the rows of the default one per request.
    if (!target.embedded) config += "TcpRemoteBufferSize=32767\n";
    if (!config.empty()) Insert(st, dpb, FindItem(kDpbItems, "config", "", ""), "", config);
    // Servers that compute wider types than the program reads (128-bit sums and products, time
    // stamps with a time zone) send them in the older form; older engines skip the item.
    dpb->insertString(&st, kDpbSetBind, kLegacyBinding);
    if (create) {
        Insert(st, dpb, FindItem(kDpbItems, "page_size", "", ""), "", std::to_string(pageSize));
        Insert(st, dpb, FindItem(kDpbItems, "set_db_sql_dialect", "", ""), "", "3");
    }
    FbRef<IProvider> provider(m->getDispatcher());
    const unsigned length = dpb->getBufferLength(&st);
    const unsigned char* buffer = dpb->getBuffer(&st);
    const std::string path = platform::ClientParameter(target.path);
    IAttachment* a = create ? provider->createDatabase(&st, path.c_str(), length, buffer)
                            : provider->attachDatabase(&st, path.c_str(), length, buffer);
    // The block holds the password; it is the builder's own buffer, disposed of next.
    explicit_bzero(const_cast<unsigned char*>(buffer), length);
    impl->att.reset(a);
    return impl;
}

}  // namespace

Attachment::Attachment(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Attachment> Attachment::Attach(const AttachmentOptions& options) {
    return std::unique_ptr<Attachment>(new Attachment(Connect(options, false, 0)));
}

std::unique_ptr<Attachment> Attachment::Create(const AttachmentOptions& options, int pageSize) {
    return std::unique_ptr<Attachment>(new Attachment(Connect(options, true, pageSize)));
}

Attachment::~Attachment() {
    if (!impl_ || !impl_->att) return;
    QuietStatus st(impl_->master);
    impl_->att->detach(&st);
    if (!st.Failed()) impl_->att.release();
}

void Attachment::Detach() {
    if (!impl_->att) return;
    Status st(impl_->master);
    impl_->att->detach(&st);
    impl_->att.release();
}

void Attachment::DropDatabase() {
    Status st(impl_->master);
    impl_->att->dropDatabase(&st);
    impl_->att.release();
}

Version ClientVersion(const std::string& libraryName) {
    return ClientVersionOf(Master(libraryName));
}

namespace {

// The first version string of an engine's answer ("LI-V4.0.5.3140 Firebird 4.0"): the engine's
// own; through a server the client adds its own after it.
Version ParseEngineVersion(std::string_view text) {
    Version v;
    const std::size_t at = text.find("-V");
    if (at == std::string_view::npos) return v;
    const char* end = text.data() + text.size();
    const char* p = std::from_chars(text.data() + at + 2, end, v.Major).ptr;
    if (p < end && *p == '.') std::from_chars(p + 1, end, v.Minor);
    return v;
}

}  // namespace

Version Attachment::EngineVersion() {
    if (impl_->engine) return *impl_->engine;
    Status st(impl_->master);
    const unsigned char items[] = {isc_info_firebird_version, isc_info_end};
    unsigned char buffer[512] = {};
    impl_->att->getInfo(&st, sizeof items, items, sizeof buffer, buffer);
    // isc_info_firebird_version, a length of two bytes, a count, then length-prefixed strings.
    Version v;
    if (buffer[0] == isc_info_firebird_version && buffer[3] > 0) {
        const unsigned length = buffer[4];
        v = ParseEngineVersion(std::string_view(reinterpret_cast<const char*>(buffer + 5),
                                                std::min<unsigned>(length, sizeof buffer - 5)));
    }
    if (v.Major == 0) throw EDatabaseError("The engine did not say which release it is");
    impl_->engine = v;
    return v;
}

void Attachment::ExecuteImmediate(Transaction& transaction, std::string_view sql) {
    Status st(impl_->master);
    const std::string text(sql);
    impl_->att->execute(&st, transaction.impl().tra.get(), 0, text.c_str(), SQL_DIALECT_V6, nullptr,
                        nullptr, nullptr, nullptr);
    ++Stats().Executes;
}

// ---- Transaction ---------------------------------------------------------------------------

Transaction::Transaction(Attachment& attachment, const BlockItems& items)
    : impl_(std::make_unique<Impl>()) {
    IMaster* m = impl_->master = attachment.impl().master;
    Status st(m);
    XpbBuilder tpb(m->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0));
    for (const auto& [name, value] : items)
        Insert(st, tpb, FindItem(kTpbItems, name, "isc_tpb_", "transaction"), name, value);
    const unsigned length = tpb->getBufferLength(&st);
    const unsigned char* buffer = tpb->getBuffer(&st);
    ITransaction* t = attachment.impl().att->startTransaction(&st, length, buffer);
    impl_->Start(t);
}

Transaction::~Transaction() {
    if (!impl_->tra) return;
    QuietStatus st(impl_->master);
    impl_->tra->rollback(&st);
    if (!st.Failed()) impl_->End();
}

bool Transaction::Active() const noexcept {
    return static_cast<bool>(impl_->tra);
}

void Transaction::Commit() {
    Status st(impl_->master);
    impl_->tra->commit(&st);
    impl_->End();
}

void Transaction::Rollback() {
    Status st(impl_->master);
    impl_->tra->rollback(&st);
    impl_->End();
}

void Transaction::CommitRetaining() {
    Status st(impl_->master);
    impl_->tra->commitRetaining(&st);
}

void Transaction::RollbackRetaining() {
    Status st(impl_->master);
    impl_->tra->rollbackRetaining(&st);
}

}  // namespace orbisal::db::firebird
