// The stored password decoder: any text decodes to nothing or to bytes; Base64 round-trips.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/EncryptKav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbisal::config;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::string plain = DecryptTexto(text, kClave1, kClave2, error);
    if (!plain.empty() && !error.empty()) std::abort();
    std::string bytes;
    // The empty text encodes to nothing, which the stored format does not accept.
    if (!text.empty() && (!DecodeBase64(EncodeBase64(text), bytes) || bytes != text)) std::abort();
    return 0;
}
