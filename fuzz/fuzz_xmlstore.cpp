// The settings store loading any file (damaged ones recovered or emptied), then read as the
// named connections read it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "db/XmlRegistryKav.h"
#include "platform/Boundaries.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbisal;
    static const std::string path = "/tmp/orbisal-fuzz-" + std::to_string(getpid()) + ".xml";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    db::TxmlRegistry registro(path, "ProgramData");
    registro.SetAccess(db::KEY_READ);
    platform::TStringList names;
    if (registro.OpenKey("\\Software\\Quorvane\\Conexiones", false)) registro.GetKeyNames(names);
    for (const auto& name : names) {
        registro.OpenKey("\\Software\\Quorvane\\Conexiones\\" + name, false);
        // A value cp1252 cannot hold, or a number that is not one, is refused with a message
        // the connection lookup shows; neither is a fault of the store.
        try {
            registro.ReadString("Directorio de datos");
            registro.ReadInteger("Tipo de acceso");
        } catch (const platform::EEncodingError&) {
        } catch (const platform::EConvertError&) {
        }
    }
    registro.CloseKey();
    return 0;
}
