// A zlib stream kept on disk while a report is written: bytes go in as they come, compressed
// at once into an unnamed temporary file, and come out at the end as Base64 into the page.
// Memory stays the size of one buffer however much goes through.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/SafeFiles.h"

namespace orbisal::tools {

class TFlujoComprimido {
public:
    TFlujoComprimido();  // raises when no temporary file can be made
    ~TFlujoComprimido();
    TFlujoComprimido(const TFlujoComprimido&) = delete;
    TFlujoComprimido& operator=(const TFlujoComprimido&) = delete;

    void Agregar(std::string_view bytes);
    // The bytes that went in so far (the offset of the next one, once inflated).
    std::uint64_t Crudos() const noexcept { return crudos_; }
    // Ends the stream and writes it, Base64, to the page. Raises on a failure of either file.
    void CopiarBase64(platform::FileReplacement& destino);

private:
    void Comprimir(int flush);

    z_stream z_{};
    std::FILE* archivo_ = nullptr;
    std::uint64_t crudos_ = 0;
    bool terminado_ = false;
};

}  // namespace orbisal::tools
