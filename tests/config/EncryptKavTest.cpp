/*
 * Tests DecryptTexto with the fixed constants kClave1 and kClave2, and the DecodeBase64 it relies
 * on. The outcomes fall into three kinds: the plain text with an empty error, an empty result with
 * an empty error when the value does not decode or is too short, and an empty result with a
 * "Decryption error: " message when the cipher rejects the bytes. error is preset to "old" in
 * places to show that success and undecodable input both clear it.
 */
#include "config/EncryptKav.h"

#include <gtest/gtest.h>

#include "platform/Text1252.h"

namespace orbisal::config {
namespace {

// Binds the fixed constants so each test passes only the text.
std::string Decrypt(const std::string& text, std::string& error) {
    return DecryptTexto(text, kClave1, kClave2, error);
}

TEST(DecryptTexto, ReadsAValueMadeByAnIndependentTool) {
    // Made with the openssl command: key SHA-256("hKd3..." + "Qm7#..."), IV 00..0F,
    // plain text "Contraseña" in cp1252.
    std::string error = "old";
    EXPECT_EQ(Decrypt("AAECAwQFBgcICQoLDA0OD7bE8f5vb/4otPaG3NkHM3E=", error),
              platform::Cp1252("Contraseña"));
    EXPECT_EQ(error, "");
}

TEST(DecryptTexto, RoundTripsThroughTheEncryptionAndAcrossLines) {
    // Covers one byte, lengths that are whole multiples of 16 and need a full padding block, and a
    // long value.
    for (const std::string& plain : {std::string("x"), platform::Cp1252("Año€ñÑ çÇ 16 bytes exact"),
                                     std::string(16, 'k'), std::string(200, 'z')}) {
        std::string value = EncryptTexto(plain, kClave1, kClave2), error;
        EXPECT_EQ(Decrypt(value, error), plain);
        std::string folded;
        // Folding into 10-character CRLF lines shows that line breaks are ignored before decoding.
        for (std::size_t i = 0; i < value.size(); i += 10) folded += value.substr(i, 10) + "\r\n";
        EXPECT_EQ(Decrypt(folded, error), plain);
        EXPECT_EQ(error, "");
    }
}

TEST(DecryptTexto, ConstantsInTheOtherOrderDoNotDecrypt) {
    // Same plain text and IV, key built with the first constant first.
    std::string error;
    // Either result is accepted here, other bytes or a library error; only recovering the original
    // text would fail.
    const std::string plain = Decrypt("AAECAwQFBgcICQoLDA0OD0drj+2Dhman29S2d9/aGGM=", error);
    EXPECT_NE(plain, platform::Cp1252("Contraseña"));
    if (plain.empty()) {
        EXPECT_EQ(error.rfind("Decryption error: ", 0), 0u) << error;
    }
}

TEST(DecryptTexto, UndecodableValuesGiveNothingAndNoError) {
    const std::string sixteen = EncodeBase64(std::string(16, '\x01'));
    const std::string stripped = "AAECAwQFBgcICQoLDA0OD7bE8f5vb/4otPaG3NkHM3E";
    // Empty text, 16 bytes with no data after them, the first test's value without its '='
    // padding, and malformed Base64.
    for (const std::string& text : {std::string(), sixteen, stripped, std::string("!!!!"),
                                    std::string("QUJD===="), std::string("QU=D")}) {
        std::string error = "old";
        EXPECT_EQ(Decrypt(text, error), "") << text;
        EXPECT_EQ(error, "") << text;
    }
}

TEST(DecryptTexto, ABrokenCiphertextReportsTheLibraryError) {
    // 36 decoded bytes leave 20 after the first 16, not a whole block; badPadding is a single
    // block that must fail the padding check.
    const std::string twenty = EncodeBase64(std::string(16, '\x01') + std::string(20, 'c'));
    const std::string badPadding = EncodeBase64(std::string(16, '\x01') + std::string(16, 'c'));
    for (const std::string& text : {twenty, badPadding}) {
        std::string error;
        EXPECT_EQ(Decrypt(text, error), "");
        EXPECT_EQ(error.rfind("Decryption error: ", 0), 0u) << error;
        EXPECT_GT(error.size(), std::string("Decryption error: ").size());
    }
}

TEST(Base64, DecodesOnlyPaddedText) {
    const struct {
        const char* text;
        bool ok;
        const char* bytes;
    } cases[] = {
        {"QUJD", true, "ABC"}, {"QUI=", true, "AB"}, {"QQ==", true, "A"}, {"QQ=\r\n=", true, "A"},
        {"QQ", false, ""},     {"Q===", false, ""},  {"QU I", false, ""}, {"", false, ""},
    };
    for (const auto& c : cases) {
        std::string bytes;
        EXPECT_EQ(DecodeBase64(c.text, bytes), c.ok) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

}  // namespace
}  // namespace orbisal::config
