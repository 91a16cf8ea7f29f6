// The suite's settings file, read as a registry: root keys, keys addressed by backslash paths
// and typed values, kept in an XML file (UTF-8 on disk, cp1252 in memory) that other programs
// of the suite read and write too.
#pragma once

#include <pugixml.hpp>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/FileLock.h"
#include "platform/StringList.h"

namespace orbisal::db {

inline constexpr std::uint32_t HKEY_CURRENT_USER = 0x80000001;
inline constexpr std::uint32_t HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

// The file storage: loads the file (under the machine-wide lock) when it gets a file name,
// recovers a damaged file from its history copy, and writes atomically with a history copy.
// Another process's lock is waited for `lockTimeout` at each load and write.
class TkavAppXMLFileStorage {
public:
    TkavAppXMLFileStorage(std::string fileName, std::string rootName,
                          std::chrono::milliseconds lockTimeout = platform::MachineLock::kTimeout);
    virtual ~TkavAppXMLFileStorage() = default;
    TkavAppXMLFileStorage(const TkavAppXMLFileStorage&) = delete;
    TkavAppXMLFileStorage& operator=(const TkavAppXMLFileStorage&) = delete;

    const std::string& FileName() const noexcept { return fileName_; }
    // Switching to another file writes the old one (when writable) and loads the new one.
    void SetFileName(const std::string& fileName);
    bool ReadOnly = false;

    // Writes the document: to a temporary file in the same folder, then renamed over the file;
    // the written file is also copied to the history copy. Nothing happens while read-only.
    void Flush();

    // Paths are backslash-separated key parts ending with the value name.
    std::string ReadString(const std::string& path, const std::string& defaultValue = {}) const;
    std::int32_t ReadInteger(const std::string& path, std::int32_t defaultValue = 0) const;
    void WriteString(const std::string& path, const std::string& value);
    void WriteInteger(const std::string& path, std::int32_t value);
    void WriteBoolean(const std::string& path, bool value);
    bool PathExists(const std::string& path) const;
    // Names of the child elements of the element at the path that have child elements.
    void GetKeyNames(const std::string& path, platform::TStringList& names) const;

    // A key part or a value name as an element name.
    static std::string ElementName(const std::string& name);
    // The history copy: the extension replaced by ".~001~".
    static std::string HistoryName(const std::string& fileName);

protected:
    // Parses the file into the document; recovers a file with garbage before its root element.
    virtual void LoadDocument();

private:
    void Load();
    pugi::xml_node Find(const std::string& path) const;
    // A node's text as cp1252; EEncodingError naming the value when cp1252 cannot hold it.
    std::string Value(const pugi::xml_node& node, const std::string& path) const;
    pugi::xml_node Create(const std::string& path);

    std::string fileName_;
    std::string rootName_;
    std::chrono::milliseconds lockTimeout_;
    pugi::xml_document doc_;
};

class TxmlRegistry {
public:
    // The default files: the machine's and the user's ProgramData.xml.
    explicit TxmlRegistry(std::chrono::milliseconds lockTimeout = platform::MachineLock::kTimeout);
    TxmlRegistry(const std::string& fileName, const std::string& rootName);
    ~TxmlRegistry();  // writes the file when a key was opened for creation; never throws
    TxmlRegistry(const TxmlRegistry&) = delete;
    TxmlRegistry& operator=(const TxmlRegistry&) = delete;

    std::uint32_t Access() const noexcept { return access_; }
    void SetAccess(std::uint32_t mask);
    std::uint32_t RootKey() const noexcept { return rootKey_; }
    void SetRootKey(std::uint32_t rootKey);
    const std::string& RootPrefix() const noexcept { return rootPrefix_; }
    const std::string& CurrentPath() const noexcept { return currentPath_; }
    bool Modified() const noexcept { return modified_; }

    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    std::string ReadString(const std::string& name) const;
    std::int32_t ReadInteger(const std::string& name) const;
    void WriteInteger(const std::string& name, std::int32_t value);
    void WriteString(const std::string& name, const std::string& value);
    bool KeyExists(const std::string& fullPath) const;
    bool ValueExists(const std::string& name) const;
    void GetKeyNames(platform::TStringList& names) const;

    // Single backslashes, no empty parts, parts that start with a digit wrapped in "_".
    static std::string NormalizeKeyPath(const std::string& path);

    const std::string MachineFileName;
    const std::string UserFileName;
    TkavAppXMLFileStorage& Storage() noexcept { return storage_; }

private:
    std::string ValuePath(const std::string& name) const;

    TkavAppXMLFileStorage storage_;
    std::uint32_t rootKey_ = HKEY_LOCAL_MACHINE;
    std::string rootPrefix_ = "\\LocalMachine\\";
    std::uint32_t access_ = KEY_ALL_ACCESS;
    std::string currentPath_;
    bool modified_ = false;
};

}  // namespace orbisal::db
