// The configuration reader on any file content: a message or a conversion error, never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "config/ArchivoConfigCalcNivInv.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/orbisal-fuzz-config-" + std::to_string(getpid()) + ".txt";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    orbisal::config::TkavArchivoConfigCalcNivInv reader;
    std::string error;
    try {
        if (!reader.ReadConfiguracion(path, error) && error.empty()) std::abort();
    } catch (const orbisal::platform::EConvertError&) {
    }
    return 0;
}
