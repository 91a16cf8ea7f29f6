/*
 * Runs the orbisal-cifrar tool with a password on standard input. It checks that the single line
 * it prints decrypts with the program keys to the expected password and does not contain it in
 * plain form, and that an empty password is refused.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "config/EncryptKav.h"
#include "platform/Text1252.h"

namespace orbisal {
namespace {

// Any decryption error fails the calling test through EXPECT_EQ, and the plain text is still
// returned for comparison.
std::string Decrypt(const std::string& value) {
    std::string error;
    std::string plain = config::DecryptTexto(value, config::kClave1, config::kClave2, error);
    EXPECT_EQ(error, "");
    return plain;
}

TEST(Cifrar, ItsOutputDecryptsToThePasswordRead) {
    const struct {
        std::string input;
        std::string locale;
        std::vector<std::string> args;
        std::string password;
    } cases[] = {
        {"secreto\n", "C.UTF-8", {}, "secreto"},
        {"se\xC3\xB1"
         "al\r\n",
         "C.UTF-8",
         {},
         platform::Cp1252("señal")},  // UTF-8 input
        {"se\xF1"
         "al",
         "C",
         {},
         platform::Cp1252("señal")},  // cp1252 bytes
        {"se\xC3\xB1"
         "al\n",
         "C.UTF-8",
         {"--raw"},
         "se\xC3\xB1"
         "al"},
    };
    for (const auto& c : cases) {
        const auto r = test::RunProcess(test::BinPath("orbisal-cifrar"), c.args, c.input,
                                        {{"LC_ALL", c.locale}});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        // The tool prints exactly one line, and its LF is removed before decrypting.
        ASSERT_EQ(r.Out.back(), '\n');
        const std::string value = r.Out.substr(0, r.Out.size() - 1);
        EXPECT_EQ(Decrypt(value), c.password);
        EXPECT_EQ(r.Out.find(c.password), std::string::npos);
    }
}

TEST(Cifrar, RefusesAnEmptyPassword) {
    // A bare newline is an empty password: the tool exits 1 and prints nothing.
    const auto r = test::RunProcess(test::BinPath("orbisal-cifrar"), {}, "\n");
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, "");
}

}  // namespace
}  // namespace orbisal
