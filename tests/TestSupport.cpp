// Test helpers on POSIX calls.
#include "TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The child's environment after setenv, passed to execve.
extern char** environ;

namespace orbisal::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // Uses TMPDIR when it is set and non-empty. mkdtemp fills the X's in place and creates the
    // folder with mode 0700.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orbisal-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Restores the owner's permissions on the folder itself, so that a test that removed them does
    // not stop remove_all. Errors go to ec, so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream failed, so this one check covers both the open and the
    // write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a dangling link counts as missing.
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    // Throws when the folder cannot be read. Sorting makes the result comparable across file
    // systems.
    for (const auto& e : std::filesystem::directory_iterator(path))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Gives the child the default signal dispositions and an empty signal mask. A test that ran the
// calculation in this process may have left SIGTERM, SIGINT and SIGHUP ignored, and an ignored
// signal stays ignored across exec: a helper started after it could not be stopped.
void DefaultSignals() {
    // Signals that cannot be changed, such as SIGKILL, simply fail here.
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Forks a child with the given standard streams that runs the program; returns its pid.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env, int in, int out, int err) {
    const pid_t pid = fork();
    if (pid == 0) {
        DefaultSignals();
        // Every pipe end was made O_CLOEXEC and closes at exec. The copies on 0, 1 and 2 do not
        // carry the flag, so they survive.
        dup2(in, 0), dup2(out, 1), dup2(err, 2);
        // Runs in the child only, so the test's own environment is untouched.
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(program.c_str(), argv.data(), environ);
        // Exit code 127 reports a failed exec. _exit skips the parent's atexit handlers and stdio
        // buffers copied by fork.
        _exit(127);
    }
    return pid;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::map<std::string, std::string>& env) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    const pid_t pid = Spawn(program, args, env, in[0], out[1], err[1]);
    // The parent closes the child's ends; otherwise its own write ends would keep the reads from
    // ever seeing end of file.
    close(in[0]), close(out[1]), close(err[1]);
    std::size_t written = 0;
    ProcessResult r;
    pollfd fds[3] = {
        {input.empty() ? -1 : in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    if (input.empty()) close(in[1]);
    // Writing and both reads share one poll loop. This avoids a deadlock where the child blocks on
    // a full pipe that the parent is not draining.
    while (fds[1].fd >= 0 || fds[2].fd >= 0) {
        poll(fds, 3, -1);
        if (fds[0].fd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // A failed write or a finished input closes stdin, so the child sees end of file.
            if (n <= 0 || written == input.size()) close(in[1]), fds[0].fd = -1;
        }
        for (int k = 1; k < 3; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            // Zero or an error ends that stream; the loop stops once both have ended.
            if (n <= 0) {
                close(fds[k].fd), fds[k].fd = -1;
            } else {
                (k == 1 ? r.Out : r.Err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    // Input that was still unwritten when both outputs ended.
    if (fds[0].fd >= 0) close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit gives its code; a signal gives 128 plus its number, as shells report it.
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

int StartProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env) {
    // The child gets copies of one /dev/null descriptor on all three streams; the parent closes
    // its own.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = Spawn(program, args, env, null, null, null);
    close(null);
    return pid;
}

ReadingProcess StartProcessReading(const std::string& program, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env) {
    int out[2];
    // Only standard output is piped; the caller owns the read end in p.Out.
    if (pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ReadingProcess p;
    p.Pid = Spawn(program, args, env, null, out[1], null);
    close(null), close(out[1]);
    p.Out = out[0];
    return p;
}

namespace {

// Reads what is there, waiting up to `ms` for it; false when the output has ended.
bool ReadSome(ReadingProcess& p, int ms) {
    if (p.Out < 0) return false;
    pollfd fd{p.Out, POLLIN, 0};
    // A timeout returns true with nothing read, so the caller checks its deadline again.
    if (poll(&fd, 1, ms) <= 0) return true;
    char buf[65536];
    const ssize_t n = read(p.Out, buf, sizeof buf);
    if (n <= 0) {
        // After end of file Out is -1, and every later call returns false at once.
        close(p.Out), p.Out = -1;
        return false;
    }
    p.Seen.append(buf, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

bool WaitForOutput(ReadingProcess& p, std::string_view text, std::chrono::milliseconds limit,
                   std::size_t times) {
    const auto seen = [&] {
        std::size_t n = 0;
        // Counts non-overlapping matches, stopping at times: "aaaa" with "aa" and times 2 finds
        // offsets 0 and 2.
        for (std::size_t at = p.Seen.find(text); at != std::string::npos && n < times;
             at = p.Seen.find(text, at + text.size()))
            ++n;
        return n == times;
    };
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!seen()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // The remaining time is recomputed on each pass, so the total wait stays within limit.
        if (left.count() <= 0 || !ReadSome(p, static_cast<int>(left.count()))) break;
    }
    // Checks once more, because the last read may have completed the count.
    return seen();
}

int FinishProcess(ReadingProcess& p) {
    // Blocks until the child and everything that inherited its output have closed it.
    while (ReadSome(p, -1)) {
    }
    return WaitProcess(p.Pid);
}

int WaitProcess(int pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The watch starts here, so entries created before WaitForEntry is called are still queued.
FolderWatch::FolderWatch(const std::string& folder) : fd_(inotify_init1(IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        throw std::runtime_error("cannot watch " + folder);
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) close(fd_);
}

bool FolderWatch::WaitForEntry(std::chrono::milliseconds limit) {
    pollfd fd{fd_, POLLIN, 0};
    // The events are never read, so once one has arrived every later call returns true at once.
    return poll(&fd, 1, static_cast<int>(limit.count())) == 1;
}

std::string BinPath(const std::string& name) {
    const char* dir = std::getenv("ORBISAL_BIN_DIR");
    if (dir == nullptr) throw std::runtime_error("ORBISAL_BIN_DIR is not set");
    // The first executable match wins, in this order; a name found in several folders always
    // resolves to the earliest.
    for (const char* sub :
         {"/app/", "/tools/", "/tools/informe/", "/tools/gendb/", "/tools/run/", "/bench/", "/"}) {
        const std::string p = std::string(dir) + sub + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    throw std::runtime_error("program not built: " + name);
}

}  // namespace orbisal::test
