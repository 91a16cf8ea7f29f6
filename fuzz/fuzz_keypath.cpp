// Key paths and element names: normalising twice changes nothing; element names are valid XML.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/XmlRegistryKav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orbisal::db::TkavAppXMLFileStorage;
    using orbisal::db::TxmlRegistry;
    const std::string path(reinterpret_cast<const char*>(data), size);
    const std::string once = TxmlRegistry::NormalizeKeyPath(path);
    // Normalising an already normalised path must give it back unchanged; any difference aborts,
    // so the fuzzer keeps that input.
    if (TxmlRegistry::NormalizeKeyPath(once) != once) std::abort();
    for (char c : TkavAppXMLFileStorage::ElementName(path)) {
        // Each character of the element name must be an ASCII letter, a digit, '-', '.', ':' or
        // '_'. Any other byte aborts, including bytes of 0x80 and above.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '_';
        if (!ok) std::abort();
    }
    return 0;
}
