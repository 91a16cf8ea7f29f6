// Password decryption on OpenSSL's EVP interface.
#include "config/EncryptKav.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "platform/Exception.h"

namespace orbisal::config {
namespace {

// The AES block size, which CBC also uses as the initialisation vector length; stored texts start
// with this many bytes of vector.
constexpr std::size_t kIvSize = 16;

// Deleters that let std::unique_ptr free the OpenSSL contexts on every path, including when Raise
// throws halfway through.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free(c); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// The message of the library's most recent error, emptying its queue.
std::string LastOpenSslError(const char* fallback) {
    // Drains the whole queue and keeps only the last code, so no older error is left behind to be
    // reported by a later, unrelated failure.
    unsigned long code = 0, last = 0;
    while ((code = ERR_get_error()) != 0) last = code;
    // With an empty queue the caller's own text is the message.
    if (last == 0) return fallback;
    char text[256];
    ERR_error_string_n(last, text, sizeof text);
    return text;
}

// Throws a platform::Exception whose text is the queued OpenSSL error, or `what` when the library
// queued none.
[[noreturn]] void Raise(const char* what) {
    throw platform::Exception(LastOpenSslError(what));
}

const unsigned char* Bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Only the standard alphabet passes; URL-safe '-' and '_' are refused.
bool IsBase64Char(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

}  // namespace

// The digest takes clave2 first and then clave1, so swapping the arguments gives a different key
// and every stored password fails to decrypt. The size check makes sure all 32 bytes of the key
// were written.
TLlave BuildLlave(std::string_view clave1, std::string_view clave2) {
    std::unique_ptr<EVP_MD_CTX, DigestFree> md(EVP_MD_CTX_new());
    TLlave key{};
    unsigned int size = 0;
    if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(md.get(), clave2.data(), clave2.size()) != 1 ||
        EVP_DigestUpdate(md.get(), clave1.data(), clave1.size()) != 1 ||
        EVP_DigestFinal_ex(md.get(), key.data(), &size) != 1 || size != key.size())
        Raise("SHA-256 failed");
    return key;
}

// The Base64 text is checked before OpenSSL sees it: line breaks are dropped, then the length and
// the position of '=' are checked, then each character before the padding must be of the alphabet.
bool DecodeBase64(std::string_view texto, std::string& bytes) {
    bytes.clear();
    std::string clean;
    clean.reserve(texto.size());
    for (char c : texto)
        if (c != '\r' && c != '\n') clean += c;
    if (clean.empty() || clean.size() % 4 != 0) return false;
    std::size_t padding = 0;
    while (padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
    if (padding > 2) return false;
    for (std::size_t i = 0; i < clean.size() - padding; ++i)
        if (!IsBase64Char(clean[i])) return false;
    // EVP_DecodeBlock writes three bytes for every four characters, padding included, so this is
    // exactly the room it needs.
    bytes.resize(clean.size() / 4 * 3);
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()), Bytes(clean),
                                  static_cast<int>(clean.size()));
    if (n < 0) {
        bytes.clear();
        return false;
    }
    // The padding decodes to zero bytes that are not data, so they are cut off. For "QQ==", 3
    // bytes are written and 2 are removed, leaving 1.
    bytes.resize(static_cast<std::size_t>(n) - padding);
    return true;
}

std::string EncodeBase64(std::string_view bytes) {
    // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte: 5 input bytes need
    // (5+2)/3*4 = 8 characters plus 1, and the resize keeps the 8.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), Bytes(bytes),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The error text stays empty on success and when the input is not usable. It is set only when a
// std::exception-derived failure is thrown inside the try block.
std::string DecryptTexto(std::string_view texto, std::string_view clave1, std::string_view clave2,
                         std::string& error) {
    error.clear();
    CipherPtr cipher(EVP_CIPHER_CTX_new());
    // Thrown outside the try block, so this failure propagates instead of becoming error text.
    if (!cipher) Raise("cannot create the AES-256 cipher");
    std::string plain;
    try {
        const TLlave key = BuildLlave(clave1, clave2);
        std::string decoded;
        // The result is not checked: an undecodable text leaves `decoded` empty, which the size
        // test turns into an empty result.
        DecodeBase64(texto, decoded);
        // Sixteen bytes or fewer hold no ciphertext after the vector, so the result is empty and
        // no error is set.
        if (decoded.size() <= kIvSize) return {};
        const std::string_view iv = std::string_view(decoded).substr(0, kIvSize);
        const std::string_view data = std::string_view(decoded).substr(kIvSize);
        // Decryption can write up to one block more than its input, and kIvSize equals the AES
        // block size.
        plain.assign(data.size() + kIvSize, '\0');
        int n1 = 0, n2 = 0;
        auto* out = reinterpret_cast<unsigned char*>(plain.data());
        if (EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_cbc(), nullptr, key.data(), Bytes(iv)) !=
                1 ||
            EVP_DecryptUpdate(cipher.get(), out, &n1, Bytes(data), static_cast<int>(data.size())) !=
                1 ||
            EVP_DecryptFinal_ex(cipher.get(), out + n1, &n2) != 1)
            Raise("AES-256 decryption failed");
        // n1 + n2 drops the PKCS #7 padding that EVP_DecryptFinal_ex checked and removed.
        plain.resize(static_cast<std::size_t>(n1 + n2));
        return plain;
    } catch (const std::exception& e) {
        // Zeroes any plaintext that EVP_DecryptUpdate had already written before the failure.
        OPENSSL_cleanse(plain.data(), plain.size());  // what a failed decryption left
        error = std::string("Decryption error: ") + e.what();
        return {};
    }
}

// The output is the Base64 of the vector and the ciphertext, the form DecryptTexto reads back.
// Each call draws a new vector, so the same password gives a different text every time.
std::string EncryptTexto(std::string_view plano, std::string_view clave1, std::string_view clave2) {
    const TLlave key = BuildLlave(clave1, clave2);
    unsigned char iv[kIvSize];
    if (RAND_bytes(iv, sizeof iv) != 1) Raise("no random bytes");
    CipherPtr cipher(EVP_CIPHER_CTX_new());
    std::string sealed(reinterpret_cast<const char*>(iv), kIvSize);
    // PKCS #7 adds 1 to 16 bytes: a 10-byte password becomes 16 bytes of ciphertext, and a 16-byte
    // one becomes 32.
    sealed.resize(kIvSize + plano.size() + 16);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data()) + kIvSize;
    int n1 = 0, n2 = 0;
    if (!cipher ||
        EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv) != 1 ||
        EVP_EncryptUpdate(cipher.get(), out, &n1, Bytes(plano), static_cast<int>(plano.size())) !=
            1 ||
        EVP_EncryptFinal_ex(cipher.get(), out + n1, &n2) != 1)
        Raise("AES-256 encryption failed");
    sealed.resize(kIvSize + static_cast<std::size_t>(n1 + n2));
    return EncodeBase64(sealed);
}

}  // namespace orbisal::config
