// The scene of a root-safety case: a small company run as root, a root file the attacker aims
// at, and the replay that checks what the run left. The attacker: see Attacker.h.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Attacker.h"
#include "app/RunEnvironment.h"

namespace orbisal::test {

enum class Shown { Log, Stdout, Stderr };

struct Scene {
    RunEnvironment env;
    std::string target;  // a root file the attacker aims at
    std::string program = "orbisal";
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    std::unique_ptr<AttackerLocks> locks;  // released as soon as the run ends
    std::string stored;  // the database that must hold no levels after a failed run ("": the
                         // company's)
    bool childrenIgnored = false;  // started with SIGCHLD ignored, as a scheduler may leave it

    Scene();
    std::string Root() const { return env.Folder() + "/root"; }  // root's own, 0700
    std::string Settings() const { return env.ShareFolder() + "/Quorvane/ProgramData.xml"; }
    std::string SettingsFolder() const { return env.ShareFolder() + "/Quorvane"; }
    // The log names of this minute and the next, where a run starting now may write.
    std::vector<std::string> LogNames() const;
    void OpenToAll(const std::string& folder, bool sticky) const;
    // A folder of the scene owned by root, with the given group and mode.
    std::string Folder(const std::string& name, unsigned mode, gid_t group = 0) const;
    // The newest log the run wrote: a regular file of root's in the log folder ("" if none).
    std::string RunLog() const;
    void UseEngineLockFolder(const std::string& folder) { environment["FIREBIRD_LOCK"] = folder; }
    // The company database becomes the attacker's, as a service user's database would be.
    void GiveDatabaseToAttacker() const;
    void GiveDatabaseTo(uid_t uid, gid_t gid) const;
    // The preview's program instead of the run, writing `folder`/acme.html and acme.csv.
    void Preview(const std::string& folder);
    // Renames a row of ARTICULOS or ALMACENES to an SQL expression, as an ERP user may.
    void Rename(const std::string& table, int id, const std::string& sqlName) const;
};

using Check = std::function<void(const Scene&, const ProcessResult&)>;

struct Attack {
    const char* name;
    std::function<void(Scene&)> prepare;
    int exitCode;
    const char* message;  // UTF-8, found where `shown` says
    Shown shown = Shown::Log;
    Check check = nullptr;  // what else the run must have left
};

extern const char* const kCompleted;          // the last line of a completed run
extern const char* const kLockFolderRefused;  // the start of the engine's lock-folder refusal

// Both report files in the scene's folder `name` are root's, 0600, and hold the report.
Check ReportFilesOfRoot(const std::string& name);

// Every file the engine left in the scene's folder `name` belongs to `uid`.
Check EngineFilesOf(const std::string& name, uid_t uid);

// The lock file name an earlier version used for a settings file, in /tmp.
std::string OldLockName(const std::string& settings);

// Each case in a fresh scene: its program after `prepare`, then the common outcome (exit code,
// message, target untouched, within 30 seconds, nothing stored when it failed) and `check`.
// Skipped unless we are root.
void ReplayAll(const std::vector<Attack>& attacks);

}  // namespace orbisal::test
