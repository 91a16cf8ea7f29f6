// The embedded engine's lock folder against a local attacker (see RootSafetyScene.h): as root
// the engine never works in a folder another user may write in, and run as root it acts as the
// database file's owner.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <filesystem>

#include "app/RootSafetyScene.h"

namespace orbisal::test {
namespace {

namespace fs = std::filesystem;

// The machine's tmpfiles lines for a test's lock folder, as a Firebird server's package would
// have them.
const char* const kTmpfilesLines = "/run/tmpfiles.d/orbisal-prueba-bloqueos.conf";

// Each name here gets a link in the lock folder pointing at the root-only target, so an engine
// that opens its usual files there without checking would write into the target, which Replay
// requires to stay byte-for-byte unchanged.
const char* const kEngineFiles[] = {"fb_init", "fb_lock_mgr", "fb_snap", "fb_sm_trace"};

// The links are made by the unprivileged user inside AsAttacker, so they belong to that user and
// not to root, which is what the lock-folder checks must notice.
void LinkEngineFiles(const Scene& s, const std::string& lock) {
    AsAttacker([&] {
        for (const char* name : kEngineFiles) Link(s.target, lock + "/" + name);
    });
}

// Every case here expects exit code 0 with a refusal, except the two that complete with exit 1,
// and those also check who owns the engine's files.
TEST(RootSafety, EngineLockFolderAttacks) {
    ReplayAll({
        {"lock folder writable by all, with links named as the engine's files",
         [](Scene& s) {
             // Mode 0777 without the sticky bit lets any user add or replace entries, so the
             // folder is refused before the links matter.
             const std::string lock = s.Folder("fblock", 0777);
             LinkEngineFiles(s, lock);
             s.UseEngineLockFolder(lock);
         },
         0, kLockFolderRefused},
        {"lock folder the engine's group may write in, with links (a root database)",
         [](Scene& s) {
             // Group-writable by the engine's group: with the database still root's, the engine
             // runs as root, so any group write access is enough to refuse it.
             const std::string lock = s.Folder("fblock", 0770, EngineGroupGid());
             LinkEngineFiles(s, lock);
             s.UseEngineLockFolder(lock);
         },
         0, kLockFolderRefused},
        {"the same folder and links, the database a user's: refused for the links",
         [](Scene& s) {
             // The same folder as the previous case, but the database now belongs to the
             // unprivileged user, so the engine would run as that user. The folder itself then
             // passes, and only the planted links cause the refusal.
             const std::string lock = s.Folder("fblock", 0770, EngineGroupGid());
             LinkEngineFiles(s, lock);
             s.UseEngineLockFolder(lock);
             s.GiveDatabaseToAttacker();
         },
         // Acceptable for that user but for the links, which no engine file ever is.
         0, "contiene enlaces."},
        {"lock folder shared with the group, the database a user's: completes as that user",
         [](Scene& s) {
             // No links this time: the run completes (exit 1), and EngineFilesOf requires that
             // every file the engine left in fblock belongs to the database's owner, not to root.
             s.UseEngineLockFolder(s.Folder("fblock", 0770, EngineGroupGid()));
             s.GiveDatabaseToAttacker();
         },
         1, kCompleted, Shown::Log, EngineFilesOf("fblock", AttackerUid())},
        {"lock folder made by the attacker in a shared folder before the run",
         [](Scene& s) {
             // A sticky, world-writable parent lets the unprivileged user create "firebird" inside
             // it before the run; the program must reject a lock folder it did not make itself,
             // even though the folder is empty.
             const std::string lock = s.Folder("compartida", 01777) + "/firebird";
             AsAttacker([&] { fs::create_directory(lock); });
             s.UseEngineLockFolder(lock);
         },
         0, kLockFolderRefused},
        {"a missing lock folder is made 0770 whatever the umask",
         [](Scene& s) { s.UseEngineLockFolder(s.Root() + "/fblock"); }, 1, kCompleted, Shown::Log,
         [](const Scene& s, const ProcessResult&) {
             // lstat, not stat, so a link planted at that path would be reported as a link rather
             // than as the folder it points to.
             struct stat st {};
             ASSERT_EQ(lstat((s.Root() + "/fblock").c_str(), &st), 0);
             // Only the permission bits are compared: exactly 0770, no setgid or sticky bit,
             // whatever umask the test process has.
             EXPECT_EQ(st.st_mode & 07777, 0770u);
             EXPECT_EQ(st.st_uid, 0u);
         }},
    });
}

// The scene's folder `name`, owned by `uid`.
std::string OwnedFolder(const Scene& s, const std::string& name, uid_t uid, gid_t gid,
                        unsigned mode) {
    // Folder makes the directory root-owned with the given mode first; the chown then hands it to
    // `uid`:`gid`, and a failed chown only records a failure and still returns the path.
    const std::string path = s.Folder(name, mode);
    if (chown(path.c_str(), uid, gid) != 0) ADD_FAILURE() << path;
    return path;
}

// An access ACL that lets `uid` read and write the file, as `setfacl -m u:<uid>:rw` would.
void LetWrite(const std::string& path, uid_t uid) {
    // Builds the xattr value by hand: a 4-byte header, then each struct appended as one packed
    // 8-byte entry (two 16-bit fields and one 32-bit field, in host byte order).
    const struct {
        std::uint16_t tag, perm;
        std::uint32_t id;
    } entries[] = {{0x01, 6, ~0u}, {0x02, 6, uid}, {0x04, 6, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
    std::string acl(4, '\0');
    acl[0] = 2;  // the kernel's ACL format version
    for (const auto& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
    // A failure is only recorded; the case goes on, and its expected refusal would then fail in
    // Replay.
    if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        ADD_FAILURE() << path;
}

// Nothing but the target in root's own folder, and the other checks given.
Check NothingInRootsFolder(std::vector<Check> more = {}) {
    return [more](const Scene& s, const ProcessResult& r) {
        // Exactly one entry may remain in root's folder, so any file the run or a planted trigger
        // created there (such as "plantado") fails the case. The extra checks run only after this
        // comparison.
        EXPECT_EQ(ListDir(s.Root()), std::vector<std::string>{"secreto"});
        for (const auto& check : more) check(s, r);
    };
}

// The company's database moved into a folder of the service user's that no one else may enter.
std::string MoveToService(const Scene& s) {
    // Mode 0700 on a folder owned by the service user keeps everyone but that user and root from
    // entering it.
    const std::string folder = OwnedFolder(s, "servicio", ServiceUid(), ServiceGid(), 0700);
    const std::string database = folder + "/EMPRESA.fdb";
    // The database path in the environment stops existing after this, so a case has to put
    // something at that path itself, as the link case does.
    fs::rename(s.env.Database(), database);
    if (chown(database.c_str(), ServiceUid(), ServiceGid()) != 0) ADD_FAILURE();
    return database;
}

// An ON CONNECT trigger that has the engine create a file at `path` (a backup's difference
// file), as a database's owner may write one.
void PlantTrigger(const Scene& s, const std::string& path) {
    // SET TERM lets the semicolons inside the trigger body through. The path sits inside doubled
    // quotes, so the statement run by EXECUTE STATEMENT sees it as one quoted string, and the
    // inner WHEN ANY block swallows any error, so a failing statement never stops the connection.
    s.env.Exec(
        "SET TERM ^;"
        "CREATE TRIGGER PLANTADO ON CONNECT AS BEGIN BEGIN "
        "EXECUTE STATEMENT 'ALTER DATABASE ADD DIFFERENCE FILE ''" +
        path +
        "''';"
        "EXECUTE STATEMENT 'ALTER DATABASE BEGIN BACKUP';"
        "WHEN ANY DO BEGIN END END END^"
        "SET TERM ;^");
}

// The tmpfiles line is removed first, because the ASSERT below returns early and the file lives
// outside the test's folder.
Check LockFolderMadeFromTmpfiles() {
    return [](const Scene& s, const ProcessResult&) {
        fs::remove(kTmpfilesLines);
        struct stat st {};
        const std::string lock = s.env.Folder() + "/compartida/firebird";
        // The expected owner, group and mode 02770 are the ones in the "d <lock> 2770 root
        // <group>" line the case writes into kTmpfilesLines.
        ASSERT_EQ(lstat(lock.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, ServiceGid());
        EXPECT_EQ(st.st_mode & 07777, 02770u);
    };
}

// An empty list is expected, so the folder must exist and hold nothing; ListDir's result for a
// missing folder decides whether a missing folder also passes.
Check EmptyFolder(const std::string& name) {
    return [name](const Scene& s, const ProcessResult&) {
        EXPECT_EQ(ListDir(s.env.Folder() + "/" + name), std::vector<std::string>{});
    };
}

// Both strings are fragments of the program's refusal, searched for in the run's log after
// conversion to CP1252 in Replay.
const char* const kUnknownOwner = "no se puede saber de quién es.";
const char* const kRootsWrittenByOthers = "es de root y otros usuarios pueden escribir en ella";

// Run as root on an embedded company, the engine runs as the database's owner, stays root only
// for a database root alone can write, and nothing it cannot decide is opened.
TEST(RootSafety, TheEngineRunsAsTheDatabasesOwner) {
    // Most cases are refusals with exit 0 found in the log; the trigger cases are previews that
    // fail with exit 1 and "Permission denied" on standard error.
    ReplayAll({
        {"a trigger planted by the owner runs as the owner in the preview",
         [](Scene& s) {
             // The lock folder must suit the database's owner here, or the run would be refused
             // before the trigger could fire.
             s.UseEngineLockFolder(s.Folder("fblock", 0770, EngineGroupGid()));
             s.GiveDatabaseToAttacker();
             PlantTrigger(s, s.Root() + "/plantado");  // the test opens the database no more
             s.Preview(s.Folder("informes", 0755));
         },
         // The owner's engine may not write in root's folder: the preview ends there.
         1, "Permission denied", Shown::Stderr,
         NothingInRootsFolder({EmptyFolder("informes"), EngineFilesOf("fblock", AttackerUid())})},
        {"the same, the preview started with SIGCHLD ignored: the owner's failed run names "
         "nothing",
         [](Scene& s) {
             // Same setup as the case above. The `childrenIgnored` flag makes Replay start the
             // program under `env --ignore-signal=CHLD`, and this case drops the EngineFilesOf
             // check.
             s.UseEngineLockFolder(s.Folder("fblock", 0770, EngineGroupGid()));
             s.GiveDatabaseToAttacker();
             PlantTrigger(s, s.Root() + "/plantado");
             s.Preview(s.Folder("informes", 0755));
             // The flag only changes how Replay starts the program, so setting it after Preview is
             // fine.
             s.childrenIgnored = true;
         },
         1, "Permission denied", Shown::Stderr, NothingInRootsFolder({EmptyFolder("informes")})},
        {"an unknown owner: the company's name is a chain of 42 links in the attacker's folder",
         [](Scene& s) {
             // A root-owned 0700 lock folder passes the folder checks, so the refusal must come
             // from the database path alone.
             s.UseEngineLockFolder(s.Folder("fblock", 0700));
             const std::string data = s.env.DataFolder();
             s.stored = data + "real.fdb";
             fs::rename(s.env.Database(), s.stored);
             // Handing the data folder to the unprivileged user lets that user create the links
             // inside it.
             if (chown(data.c_str(), AttackerUid(), AttackerGid()) != 0) ADD_FAILURE();
             AsAttacker([&] {
                 // enlace1 through enlace40 each point to the next name, and enlace41 points to
                 // real.fdb. With the database path pointing to enlace1, that makes 42 links from
                 // the company's name to the real file, more than the 40 Linux follows in one path
                 // lookup.
                 for (int i = 1; i <= 41; ++i)
                     Link(i == 41 ? "real.fdb" : "enlace" + std::to_string(i + 1),
                          data + "enlace" + std::to_string(i));
                 Link("enlace1", s.env.Database());
             });
         },
         0, kUnknownOwner, Shown::Log, NothingInRootsFolder({EmptyFolder("fblock")})},
        {"a user's database left in root's group: the owner's trigger gets no group of root's",
         [](Scene& s) {
             s.UseEngineLockFolder(s.Folder("fblock", 0770, EngineGroupGid()));
             // The owner is the unprivileged user but the group is 0, so an engine that kept
             // root's group could write into root's group-writable folders.
             s.GiveDatabaseTo(AttackerUid(), 0);
             // Folder's default group is 0, so "grupo-root" is writable by root's group only, and
             // the owner's engine must fail to create the file there.
             PlantTrigger(s, s.Folder("grupo-root", 0770) + "/plantado");
             s.Preview(s.Folder("informes", 0755));  // the test opens the database no more
         },
         // The owner's engine may not write in a folder of root's group: the preview ends there.
         1, "Permission denied", Shown::Stderr,
         NothingInRootsFolder({EmptyFolder("grupo-root"), EmptyFolder("informes"),
                               EngineFilesOf("fblock", AttackerUid())})},
        {"root's database that a group may write in",
         [](Scene& s) {
             s.UseEngineLockFolder(s.Folder("fblock", 0700));
             // The file stays root's, but its group can write to it at mode 0660, so the engine
             // cannot safely stay root for it.
             if (chown(s.env.Database().c_str(), 0, EngineGroupGid()) != 0) ADD_FAILURE();
             fs::permissions(s.env.Database(), fs::perms(0660));
         },
         0, kRootsWrittenByOthers, Shown::Log, EmptyFolder("fblock")},
        {"root's database that an ACL lets the attacker write",
         [](Scene& s) {
             s.UseEngineLockFolder(s.Folder("fblock", 0700));
             // The mode bits stay as they were; only the access ACL grants the write, so the check
             // must read ACLs, not just the mode.
             LetWrite(s.env.Database(), AttackerUid());
         },
         0, kRootsWrittenByOthers, Shown::Log, EmptyFolder("fblock")},
        {"root's database in a folder a group may write in",
         [](Scene& s) {
             s.UseEngineLockFolder(s.Folder("fblock", 0700));
             // The database file itself is untouched; write access to the folder that holds it is
             // enough to refuse.
             if (chown(s.env.DataFolder().c_str(), 0, EngineGroupGid()) != 0) ADD_FAILURE();
             fs::permissions(s.env.DataFolder(), fs::perms(0770));
         },
         0, kRootsWrittenByOthers, Shown::Log, EmptyFolder("fblock")},
        {"a link in the attacker's folder leads to the service user's company",
         [](Scene& s) {
             s.UseEngineLockFolder(s.Folder("fblock", 0770, ServiceGid()));
             // `stored` makes Replay check the moved database, not the now-dangling original path,
             // for stored levels.
             s.stored = MoveToService(s);
             if (chown(s.env.DataFolder().c_str(), AttackerUid(), AttackerGid()) != 0)
                 ADD_FAILURE();
             // The link sits at the company's configured database path inside the folder the
             // unprivileged user owns.
             AsAttacker([&] { Link(s.stored, s.env.Database()); });
         },
         0, "un enlace de su ruta es de otro usuario", Shown::Log,
         NothingInRootsFolder({EmptyFolder("fblock")})},
        {"the preview's output folder is a link the planner aimed at a folder of root's",
         [](Scene& s) {
             // The output folder's owner is the unprivileged user, who replaces "salida" with a
             // link to root's folder before the preview runs.
             const std::string planner =
                 OwnedFolder(s, "planeacion", AttackerUid(), AttackerGid(), 0755);
             AsAttacker([&] { Link(s.Root(), planner + "/salida"); });
             // Expected: writing fails, and NothingInRootsFolder shows no report reached root's
             // folder through the link.
             s.Preview(planner + "/salida");
         },
         1, "No fue posible escribir", Shown::Stderr, NothingInRootsFolder()},
        {"a lock folder the attacker made, the company the service user's",
         [](Scene& s) {
             // Mode 0775 removes world write, so the folder is refused for its owner alone, and
             // the message names that owner.
             const std::string lock = s.Folder("compartida", 01777) + "/firebird";
             AsAttacker([&] {
                 fs::create_directory(lock);
                 fs::permissions(lock, fs::perms(0775));
             });
             s.UseEngineLockFolder(lock);
             s.GiveDatabaseTo(ServiceUid(), ServiceGid());
         },
         0, "pertenece al usuario orbisal-atacante, no a root ni a firebird", Shown::Log,
         NothingInRootsFolder({EmptyFolder("compartida/firebird")})},
        {"a root preview with the shared lock folder missing makes it from the tmpfiles lines",
         [](Scene& s) {
             // The shared parent is root's at mode 0755 and "firebird" does not exist yet, so the
             // program has to create it from the tmpfiles line.
             const std::string lock = s.Folder("compartida", 0755) + "/firebird";
             fs::create_directories(fs::path(kTmpfilesLines).parent_path());
             // Written into the machine's real /run/tmpfiles.d, and removed again by
             // LockFolderMadeFromTmpfiles.
             WriteFile(kTmpfilesLines,
                       "d " + lock + " 2770 root " + getgrgid(ServiceGid())->gr_name + " -\n");
             s.UseEngineLockFolder(lock);
             s.GiveDatabaseTo(ServiceUid(), ServiceGid());
             s.Preview(s.Folder("informes", 0755));
         },
         0, "", Shown::Stderr,
         NothingInRootsFolder({LockFolderMadeFromTmpfiles(), ReportFilesOfRoot("informes"),
                               EngineFilesOf("compartida/firebird", ServiceUid())})},
        {"the company of a service user completes as that user",
         [](Scene& s) {
             // The lock folder's group matches the service user's group, so a run as that user can
             // use it; exit 1 means completed.
             s.UseEngineLockFolder(s.Folder("fblock", 0770, ServiceGid()));
             s.GiveDatabaseTo(ServiceUid(), ServiceGid());
         },
         1, kCompleted, Shown::Log, EngineFilesOf("fblock", ServiceUid())},
        {"root's own private company completes as root",
         [](Scene& s) { s.UseEngineLockFolder(s.Folder("fblock", 0700)); }, 1, kCompleted},
    });
}

}  // namespace
}  // namespace orbisal::test
