// Shared test helpers: temporary folders, whole-file reads and writes, child processes.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orbisal::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const noexcept { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Names of the entries of a folder, sorted.
std::vector<std::string> ListDir(const std::string& path);

struct ProcessResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs a program with the given arguments and standard input; `env` entries are added to (or
// replace) the current environment of the child.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {},
                         const std::map<std::string, std::string>& env = {});

// Starts a program without waiting for it (its output discarded); returns its pid.
int StartProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {});
// Waits for a started program: its exit code, or 128 + the signal that ended it.
int WaitProcess(int pid);

// A started program whose standard output the test reads as it is written.
struct ReadingProcess {
    int Pid = -1;
    int Out = -1;      // the read end of its standard output
    std::string Seen;  // everything read so far
};
ReadingProcess StartProcessReading(const std::string& program, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env = {});
// Reads the program's output until `text` has appeared in it `times` times: true; false when
// the output ends first or `limit` passes (a bound for a program that hangs, not an interval
// anything waits for).
bool WaitForOutput(ReadingProcess& p, std::string_view text, std::chrono::milliseconds limit,
                   std::size_t times = 1);
// Reads the rest of its output, until the program closes it, then waits for the program.
int FinishProcess(ReadingProcess& p);

// Watches a folder, from its construction on, for an entry created in it.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    // True once an entry has been created (or moved) into the folder; false when `limit` passes
    // first (a bound for a program that hangs, not an interval anything waits for).
    bool WaitForEntry(std::chrono::milliseconds limit);

private:
    int fd_ = -1;
};

// A built program of this project (the build folder comes from the test environment).
std::string BinPath(const std::string& name);

}  // namespace orbisal::test
