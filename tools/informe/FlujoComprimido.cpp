// The report's compressed streams.
#include "tools/informe/FlujoComprimido.h"

#include <cerrno>
#include <string>

#include <openssl/evp.h>

#include "platform/Boundaries.h"
#include "platform/Exception.h"

namespace orbisal::tools {
namespace {

constexpr std::size_t kBuffer = 1 << 16;

[[noreturn]] void Fallar(const std::string& que, int error) {
    throw platform::Exception("No fue posible escribir el informe (" + que +
                              "): " + platform::SysErrorMessage(error));
}

// Base64 of a buffer whose size is a multiple of 3, or of the last piece (OpenSSL's encoder,
// one line, no breaks).
std::string Base64(const unsigned char* p, std::size_t n) {
    std::string out((n + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), p, static_cast<int>(n));
    return out;
}

}  // namespace

TFlujoComprimido::TFlujoComprimido() {
    // tmpfile: a file with no name, gone with the process; nobody can link or swap it.
    archivo_ = std::tmpfile();
    if (archivo_ == nullptr) Fallar("archivo temporal", errno);
    if (deflateInit(&z_, 6) != Z_OK) {
        std::fclose(archivo_);
        Fallar("zlib", ENOMEM);
    }
}

TFlujoComprimido::~TFlujoComprimido() {
    deflateEnd(&z_);
    if (archivo_ != nullptr) std::fclose(archivo_);
}

void TFlujoComprimido::Comprimir(int flush) {
    unsigned char salida[kBuffer];
    do {
        z_.next_out = salida;
        z_.avail_out = sizeof salida;
        const int r = deflate(&z_, flush);
        if (r == Z_STREAM_ERROR) Fallar("zlib", EINVAL);
        const std::size_t n = sizeof salida - z_.avail_out;
        if (n > 0 && std::fwrite(salida, 1, n, archivo_) != n) Fallar("archivo temporal", errno);
    } while (z_.avail_out == 0);
}

void TFlujoComprimido::Agregar(std::string_view bytes) {
    crudos_ += bytes.size();
    while (!bytes.empty()) {
        // zlib counts in unsigned int; a piece at a time.
        const std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z_.avail_in = static_cast<uInt>(n);
        Comprimir(Z_NO_FLUSH);
        bytes.remove_prefix(n);
    }
}

void TFlujoComprimido::CopiarBase64(platform::FileReplacement& destino) {
    if (!terminado_) {
        z_.next_in = nullptr;
        z_.avail_in = 0;
        Comprimir(Z_FINISH);
        terminado_ = true;
    }
    if (std::fflush(archivo_) != 0 || std::fseek(archivo_, 0, SEEK_SET) != 0)
        Fallar("archivo temporal", errno);
    unsigned char pedazo[3 * kBuffer / 4];  // a multiple of 3: no padding but at the end
    std::size_t n;
    while ((n = std::fread(pedazo, 1, sizeof pedazo, archivo_)) > 0)
        if (!destino.Write(Base64(pedazo, n))) Fallar("página", errno);
    if (std::ferror(archivo_)) Fallar("archivo temporal", errno);
}

}  // namespace orbisal::tools
