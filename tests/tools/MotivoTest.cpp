// The wrapper's reading of a log's last message.
#include <gtest/gtest.h>

#include "tools/run/Motivo.h"

namespace orbisal::tools {
namespace {

TEST(Motivo, TheLastMessageWithTheEngineLinesThatContinueIt) {
    // Each case pairs a log with the message expected from it: trailing blank lines are skipped,
    // lines starting with '-' join the message before them with a space, escape and bell bytes
    // become '?', and an empty log gives an empty message.
    const struct {
        const char* log;
        const char* message;
    } cases[] = {
        {"Inicio\r\n Hora final: x\r\nNo fue posible conectar\r\n", "No fue posible conectar"},
        {"Inicio\r\nI/O error during \"open\" of file\r\n-/srv/NINGUNA.fdb\r\n-No such "
         "file\r\n\r\n",
         "I/O error during \"open\" of file -/srv/NINGUNA.fdb -No such file"},
        {"Uno\r\n   \r\n\r\n", "Uno"},
        {"Falla \x1b[2J\x1b]0;x\x07 fingida\r\n", "Falla ?[2J?]0;x? fingida"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UltimoMensaje(c.log), c.message) << c.log;
}

}  // namespace
}  // namespace orbisal::tools
