// The wrapper's answer to a stop: the program's own outcome decides what was stored.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"

namespace orbisal::test {
namespace {

// A stand-in for orbisal that asks its parent (the wrapper) to stop, as systemd would, then
// behaves as the case says when the wrapper passes the stop on.
std::string StandIn(const TempDir& dir, const std::string& onStop) {
    const std::string path = dir / "orbisal";
    WriteFile(path, "#!/bin/sh\n" + onStop + "\nkill -TERM $PPID\nwhile :; do sleep 0.01; done\n");
    chmod(path.c_str(), 0755);
    return path;
}

TEST(OrbisalRun, AStopEndsAsTheProgramEnded) {
    const struct {
        const char* onStop;
        int exitCode;
        const char* says;
    } cases[] = {
        // The stop came while the levels were being committed: the run completed.
        {"trap 'exit 1' TERM", 0, "el cálculo se completó y los niveles se guardaron"},
        // Ended by the stop, or ended without completing: nothing was stored.
        {"", 2, "no se guardó ningún nivel"},
        {"trap 'exit 0' TERM", 2, "no se guardó ningún nivel"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto r = RunProcess(BinPath("orbisal-run"), {dir / "c.conf"}, "",
                                  {{"ORBISAL_PROGRAM", StandIn(dir, c.onStop)}});
        EXPECT_EQ(r.ExitCode, c.exitCode) << c.onStop;
        EXPECT_NE(r.Err.find(c.says), std::string::npos) << c.onStop << ": " << r.Err;
    }
}

}  // namespace
}  // namespace orbisal::test
