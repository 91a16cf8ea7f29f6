// The embedded engine's lock folder against a local attacker (see RootSafetyScene.h): as root
// the engine never works in a folder another user may write in, and run as root it acts as the
// database file's owner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/RootSafetyScene.h"

namespace orbisal::test {
namespace {

namespace fs = std::filesystem;

const char* const kEngineFiles[] = {"fb_init", "fb_lock_mgr", "fb_snap", "fb_sm_trace"};

void LinkEngineFiles(const Scene& s, const std::string& lock) {
    AsAttacker([&] {
        for (const char* name : kEngineFiles) Link(s.target, lock + "/" + name);
    });
}

TEST(RootSafety, EngineLockFolderAttacks) {
    ReplayAll({
        {"lock folder writable by all, with links named as the engine's files",
         [](Scene& s) {
             const std::string lock = s.Folder("fblock", 0777);
             LinkEngineFiles(s, lock);
             s.UseEngineLockFolder(lock);
         },
         0, kLockFolderRefused},
        {"lock folder the engine's group may write in, with links (a root database)",
         [](Scene& s) {
             const std::string lock = s.Folder("fblock", 0770, EngineGroupGid());
             LinkEngineFiles(s, lock);
             s.UseEngineLockFolder(lock);
         },
         0, kLockFolderRefused},
        {"the same folder and links, the database a user's: refused for the links",
         [](Scene& s) {
             const std::string lock = s.Folder("fblock", 0770, EngineGroupGid());
             LinkEngineFiles(s, lock);
             s.UseEngineLockFolder(lock);
             s.GiveDatabaseToAttacker();
         },
         // Acceptable for that user but for the links, which no engine file ever is.
         0, "contiene enlaces."},
        {"lock folder shared with the group, the database a user's: completes as that user",
         [](Scene& s) {
             s.UseEngineLockFolder(s.Folder("fblock", 0770, EngineGroupGid()));
             s.GiveDatabaseToAttacker();
         },
         1, kCompleted, Shown::Log, EngineFilesOf("fblock", AttackerUid())},
        {"lock folder made by the attacker in a shared folder before the run",
         [](Scene& s) {
             const std::string lock = s.Folder("compartida", 01777) + "/firebird";
             AsAttacker([&] { fs::create_directory(lock); });
             s.UseEngineLockFolder(lock);
         },
         0, kLockFolderRefused},
        {"a missing lock folder is made 0770 whatever the umask",
         [](Scene& s) { s.UseEngineLockFolder(s.Root() + "/fblock"); }, 1, kCompleted, Shown::Log,
         [](const Scene& s, const ProcessResult&) {
             struct stat st {};
             ASSERT_EQ(lstat((s.Root() + "/fblock").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0770u);
             EXPECT_EQ(st.st_uid, 0u);
         }},
    });
}

}  // namespace
}  // namespace orbisal::test
