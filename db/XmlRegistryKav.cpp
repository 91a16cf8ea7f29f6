// Settings store on pugixml.
#include "db/XmlRegistryKav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "config/ParametrosCapturaKav.h"
#include "platform/Boundaries.h"
#include "platform/Convert.h"
#include "platform/Exception.h"
#include "platform/FileLock.h"
#include "platform/KnownFolders.h"
#include "platform/SafeFiles.h"
#include "platform/Text1252.h"

namespace orbisal::db {
namespace {

// A settings file larger than this is refused rather than read: the suite's files are a few
// kilobytes, and the limit keeps a file that is not one (a device, a huge sparse file) from
// taking the machine's memory.
constexpr std::size_t kMaxSettingsBytes = 32u << 20;

// The declaration, comments and processing instructions are kept, so that a rewrite changes
// only the values written.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return lstat(platform::FsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file's bytes; nullopt when there is no regular file of that name (a link is not one).
std::optional<std::string> ReadSettings(const std::string& path) {
    platform::ReadResult r = platform::ReadRegularFile(path, kMaxSettingsBytes, false);
    if (r.Bytes) return std::move(r.Bytes);
    switch (r.Failure) {
        case platform::ReadFailure::Missing:
        case platform::ReadFailure::NotRegular:
            return std::nullopt;
        case platform::ReadFailure::TooLarge:
            throw platform::EInOutError("Cannot read " + path + ": " +
                                        platform::SysErrorMessage(EFBIG));
        case platform::ReadFailure::Unreadable:
            break;
    }
    throw platform::EInOutError("Cannot read " + path + ": " + platform::SysErrorMessage(r.Error));
}

// UTF-16 text with its byte-order mark as UTF-8; nullopt when it is not UTF-16 or is malformed.
std::optional<std::string> Utf16ToUtf8(std::string_view bytes) {
    if (!bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF")) return std::nullopt;
    return platform::ToUtf8(bytes, "UTF-16");
}

// A document's text and the encoding to parse it in: a UTF-16 file (with its mark) is converted
// to UTF-8 first, so that its mark is never taken for text before the root element.
struct DocumentText {
    std::string text;
    pugi::xml_encoding encoding = pugi::encoding_auto;
};

DocumentText AsUtf8(std::string bytes) {
    if (auto converted = Utf16ToUtf8(bytes)) return {*std::move(converted), pugi::encoding_utf8};
    return {std::move(bytes)};
}

// Text that stands before the root element and is not markup: what makes a document invalid.
bool GarbageBeforeRoot(std::string_view text) {
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size()) return false;
        if (text[i] != '<') return true;
        const std::string_view rest = text.substr(i);
        std::string_view end;
        if (rest.starts_with("<?"))
            end = "?>";
        else if (rest.starts_with("<!--"))
            end = "-->";
        else if (rest.starts_with("<!"))
            end = ">";
        else
            return false;  // the root element starts here
        const std::size_t stop = text.find(end, i + 2);
        if (stop == std::string_view::npos) return false;
        i = stop + end.size();
    }
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':' || c == '_';
}

std::vector<std::string> Parts(const std::string& path) {
    platform::TStringList pieces;
    config::SplitTexto(path, "\\", pieces);
    std::vector<std::string> parts;
    for (const auto& p : pieces)
        if (!p.empty()) parts.push_back(TkavAppXMLFileStorage::ElementName(p));
    return parts;
}

pugi::xml_node ChildNamed(pugi::xml_node parent, const std::string& name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && platform::AnsiSameText(child.name(), name))
            return child;
    return {};
}

}  // namespace

// ---- TkavAppXMLFileStorage -------------------------------------------------------------------

TkavAppXMLFileStorage::TkavAppXMLFileStorage(std::string fileName, std::string rootName,
                                             std::chrono::milliseconds lockTimeout)
    : fileName_(std::move(fileName)), rootName_(std::move(rootName)), lockTimeout_(lockTimeout) {
    Load();
}

std::string TkavAppXMLFileStorage::ElementName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (IsWhiteSpace(c) || !IsNameChar(c)) c = '_';
    return out;
}

std::string TkavAppXMLFileStorage::HistoryName(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return fileName + ".~001~";
    return fileName.substr(0, dot) + ".~001~";
}

void TkavAppXMLFileStorage::SetFileName(const std::string& fileName) {
    if (fileName == fileName_) return;
    if (!ReadOnly) Flush();
    fileName_ = fileName;
    Load();
}

void TkavAppXMLFileStorage::Load() {
    doc_.reset();
    if (!IsRegularFile(fileName_)) return;  // a missing file (or a link, a device) is empty
    // No lock: rewrites are renames of whole files (see FileLock.h).
    LoadDocument();
}

void TkavAppXMLFileStorage::LoadDocument() {
    const std::optional<std::string> read = ReadSettings(fileName_);
    if (!read) return;
    const DocumentText document = AsUtf8(*read);
    if (!GarbageBeforeRoot(document.text)) {
        // Any other parse failure keeps what was parsed up to the error.
        doc_.load_buffer(document.text.data(), document.text.size(), kParseOptions,
                         document.encoding);
        return;
    }
    // "Invalid Document": restore the history copy, or empty the file.
    const std::optional<std::string> history = ReadSettings(HistoryName(fileName_));
    const DocumentText copy = AsUtf8(history ? *history : std::string());
    const std::string& restored = copy.text;
    doc_.reset();
    const pugi::xml_parse_result result =
        doc_.load_buffer(restored.data(), restored.size(), kParseOptions, copy.encoding);
    const bool usable = result && !GarbageBeforeRoot(restored);
    if (!usable) doc_.reset();
    try {
        const platform::MachineLock lock(fileName_, lockTimeout_);
        platform::ReplaceFile(fileName_, usable ? restored : std::string());
    } catch (const platform::EInOutError&) {
        // The repair is written another time; this run goes on with what it recovered.
    }
}

void TkavAppXMLFileStorage::Flush() {
    if (ReadOnly || fileName_.empty()) return;
    std::ostringstream out;
    // The file's own declaration is kept; it names the encoding the file is written in.
    for (pugi::xml_node n = doc_.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_declaration) continue;
        if (pugi::xml_attribute encoding = n.attribute("encoding")) encoding.set_value("UTF-8");
        break;
    }
    doc_.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string bytes = out.str();
    const platform::MachineLock lock(fileName_, lockTimeout_);
    if (!platform::ReplaceFile(fileName_, bytes))
        throw platform::EInOutError("Cannot write " + fileName_ + ": " +
                                    platform::SysErrorMessage(errno));
    platform::ReplaceFile(HistoryName(fileName_), bytes);
}

pugi::xml_node TkavAppXMLFileStorage::Find(const std::string& path) const {
    pugi::xml_node node = doc_.document_element();
    if (!node || !platform::AnsiSameText(node.name(), rootName_)) return {};
    for (const auto& part : Parts(path))
        if (!(node = ChildNamed(node, part))) return {};
    return node;
}

pugi::xml_node TkavAppXMLFileStorage::Create(const std::string& path) {
    pugi::xml_node node = doc_.document_element();
    if (!node) node = doc_.append_child(rootName_.c_str());
    for (const auto& part : Parts(path)) {
        pugi::xml_node child = ChildNamed(node, part);
        node = child ? child : node.append_child(part.c_str());
    }
    return node;
}

std::string TkavAppXMLFileStorage::Value(const pugi::xml_node& node,
                                         const std::string& path) const {
    return platform::Utf8ValueToCp1252(node.child_value(),
                                       "El valor de " + path + " en " + fileName_);
}

std::string TkavAppXMLFileStorage::ReadString(const std::string& path,
                                              const std::string& defaultValue) const {
    const pugi::xml_node node = Find(path);
    return node ? Value(node, path) : defaultValue;
}

std::int32_t TkavAppXMLFileStorage::ReadInteger(const std::string& path,
                                                std::int32_t defaultValue) const {
    const pugi::xml_node node = Find(path);
    return node ? platform::StrToInt(Value(node, path)) : defaultValue;
}

void TkavAppXMLFileStorage::WriteString(const std::string& path, const std::string& value) {
    if (ReadOnly) return;
    Create(path).text().set(platform::Cp1252ToUtf8(value).c_str());
}

void TkavAppXMLFileStorage::WriteInteger(const std::string& path, std::int32_t value) {
    WriteString(path, std::to_string(value));
}

void TkavAppXMLFileStorage::WriteBoolean(const std::string& path, bool value) {
    WriteString(path, value ? "1" : "0");
}

bool TkavAppXMLFileStorage::PathExists(const std::string& path) const {
    return static_cast<bool>(Find(path));
}

void TkavAppXMLFileStorage::GetKeyNames(const std::string& path,
                                        platform::TStringList& names) const {
    names.Clear();
    const pugi::xml_node node = Find(path);
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element ||
            !child.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }))
            continue;
        // A key whose name cp1252 cannot hold could never be asked for by name: it is left out
        // rather than listed under a name with "?" in it.
        if (const auto name = platform::TryUtf8ToCp1252(child.name()))
            names.Add(platform::Trim(platform::ReplaceAll(*name, "_", " ")));
    }
}

// ---- TxmlRegistry --------------------------------------------------------------------------

namespace {

std::string DefaultFile(const std::string& folder) {
    return platform::Trim(folder) + "/Quorvane/ProgramData.xml";
}

// The user's settings file; none when the user's folder has a name cp1252 cannot hold (the
// machine's settings, which the runs use, do not depend on it).
std::string UserFile() {
    try {
        return DefaultFile(platform::LocalAppDataFolder());
    } catch (const platform::EEncodingError&) {
        return {};
    }
}

}  // namespace

TxmlRegistry::TxmlRegistry(std::chrono::milliseconds lockTimeout)
    : MachineFileName(DefaultFile(platform::CommonAppDataFolder())),
      UserFileName(UserFile()),
      storage_(MachineFileName, "ProgramData", lockTimeout) {}

TxmlRegistry::TxmlRegistry(const std::string& fileName, const std::string& rootName)
    : MachineFileName(fileName), UserFileName(fileName), storage_(fileName, rootName) {}

TxmlRegistry::~TxmlRegistry() {
    try {
        if (modified_) storage_.Flush();
    } catch (...) {  // a destructor never throws; CloseKey() reports a failed write
    }
}

void TxmlRegistry::SetAccess(std::uint32_t mask) {
    access_ = mask;
    storage_.ReadOnly = mask != KEY_ALL_ACCESS;
}

void TxmlRegistry::SetRootKey(std::uint32_t rootKey) {
    rootKey_ = rootKey;
    if (rootKey == HKEY_CURRENT_USER) {
        rootPrefix_ = "\\CurrentUser\\" + platform::Trim(platform::CurrentUserName()) + "\\";
        storage_.SetFileName(UserFileName);
    } else {
        rootPrefix_ = rootKey == HKEY_LOCAL_MACHINE ? "\\LocalMachine\\" : "\\Unknown\\";
        storage_.SetFileName(MachineFileName);
    }
}

std::string TxmlRegistry::NormalizeKeyPath(const std::string& path) {
    const std::string single = platform::ReplaceAll(path, "\\\\", "\\");
    platform::TStringList parts;
    config::SplitTexto(single, "\\", parts);
    std::string result;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        result += config::IsNumerico(part.substr(0, 1)) ? "\\_" + part + "_" : "\\" + part;
    }
    return result;
}

bool TxmlRegistry::OpenKey(const std::string& key, bool canCreate) {
    currentPath_ = NormalizeKeyPath(rootPrefix_ + key);
    if (!modified_) modified_ = canCreate;
    return canCreate || KeyExists(currentPath_);
}

void TxmlRegistry::CloseKey() {
    if (!modified_) return;
    storage_.Flush();
    modified_ = false;
}

std::string TxmlRegistry::ValuePath(const std::string& name) const {
    return NormalizeKeyPath(currentPath_ + "\\" + name);
}

std::string TxmlRegistry::ReadString(const std::string& name) const {
    return storage_.ReadString(ValuePath(name));
}

std::int32_t TxmlRegistry::ReadInteger(const std::string& name) const {
    return storage_.ReadInteger(ValuePath(name));
}

void TxmlRegistry::WriteInteger(const std::string& name, std::int32_t value) {
    storage_.WriteInteger(ValuePath(name), value);
}

void TxmlRegistry::WriteString(const std::string& name, const std::string& value) {
    storage_.WriteString(ValuePath(name), value);
}

bool TxmlRegistry::KeyExists(const std::string& fullPath) const {
    return storage_.PathExists(NormalizeKeyPath(fullPath));
}

bool TxmlRegistry::ValueExists(const std::string& name) const {
    return storage_.PathExists(ValuePath(name));
}

void TxmlRegistry::GetKeyNames(platform::TStringList& names) const {
    storage_.GetKeyNames(currentPath_, names);
}

}  // namespace orbisal::db
