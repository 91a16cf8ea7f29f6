// The stored database password: Base64 of a 16-byte initialisation vector followed by the
// AES-256-CBC (PKCS #7) ciphertext of the password's cp1252 bytes, under the SHA-256 digest of
// the second constant followed by the first.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace orbisal::config {

// The two key constants every stored password of the suite is encrypted with.
inline constexpr std::string_view kClave1 = "Qm7#tWz!pL9@eRb2";
inline constexpr std::string_view kClave2 = "hKd3NopWq8sVyaTe";

using TLlave = std::array<unsigned char, 32>;

TLlave BuildLlave(std::string_view clave1, std::string_view clave2);

// The plain text, or empty. An undecodable value gives an empty result and no error text; a
// failure of the hash or the cipher gives "Decryption error: " and the library's message.
std::string DecryptTexto(std::string_view texto, std::string_view clave1, std::string_view clave2,
                         std::string& error);

// The stored form of a password, with a fresh random initialisation vector (for the tool that
// writes configuration files).
std::string EncryptTexto(std::string_view plano, std::string_view clave1, std::string_view clave2);

// Base64 with "=" padding required; CR and LF are ignored. Anything else that is not of the
// alphabet, a length that is not a multiple of four, or "=" other than as one or two final
// characters gives false.
bool DecodeBase64(std::string_view texto, std::string& bytes);
std::string EncodeBase64(std::string_view bytes);

}  // namespace orbisal::config
