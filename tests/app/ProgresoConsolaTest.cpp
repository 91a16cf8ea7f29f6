// The progress line: drawn on standard error when it is a terminal, cleared at the end; never
// anywhere else.
#include "app/ProgresoConsola.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/RunEnvironment.h"

namespace orbisal::test {
namespace {

// Runs the program with standard error on a pseudo-terminal; what the terminal received.
std::string RunOnTerminal(const RunEnvironment& env, const std::vector<std::string>& args) {
    int master = -1, slave = -1;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [k, v] : env.ChildEnvironment()) setenv(k.c_str(), v.c_str(), 1);
        dup2(slave, STDERR_FILENO);
        close(master);
        close(slave);
        std::vector<char*> argv{const_cast<char*>("orbisal")};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(BinPath("orbisal").c_str(), argv.data());
        _exit(127);
    }
    close(slave);
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
    close(master);
    waitpid(pid, nullptr, 0);
    return seen;
}

TEST(ProgresoConsola, ATerminalSeesTheLineAndItsClearing) {
    RunEnvironment env;
    FillSmallCompany(env);
    const std::string seen = RunOnTerminal(env, {env.Config(), env.LogFolder()});
    EXPECT_NE(seen.find("Almacén 1 de 3: Central"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Almacén 3 de 3: Sin perfil"), std::string::npos) << seen;
    EXPECT_TRUE(seen.ends_with("\r\033[K")) << seen;
    EXPECT_EQ(env.Log(), SmallCompanyLog());  // the log is as without a terminal
}

TEST(ProgresoConsola, AnythingButATerminalSeesNothing) {
    RunEnvironment env;
    FillSmallCompany(env);
    const auto r = env.Run({env.Config(), env.LogFolder()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out, "");
}

}  // namespace
}  // namespace orbisal::test
