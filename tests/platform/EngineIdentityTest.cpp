// Who may write a file besides root and its owner: the mode, the group and the ACL together.
#include "platform/EngineIdentity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "TestSupport.h"
#include "platform/Descriptor.h"
#include "platform/Exception.h"

namespace orbisal::platform {
namespace {

struct AclEntry {
    std::uint16_t tag, perm;
    std::uint32_t id;
};

// The kernel's access ACL: its entries sorted by tag, then id.
std::string Acl(const std::vector<AclEntry>& named, std::uint16_t mask) {
    std::vector<AclEntry> entries{
        {0x01, 6, ~0u}, {0x04, 4, ~0u}, {0x10, mask, ~0u}, {0x20, 4, ~0u}};
    entries.insert(entries.end(), named.begin(), named.end());
    std::sort(entries.begin(), entries.end(), [](const AclEntry& a, const AclEntry& b) {
        return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
    });
    std::string bytes(4, '\0');
    bytes[0] = 2;
    for (const auto& e : entries) bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
    return bytes;
}

TEST(OthersMayWrite, TheModeTheGroupAndTheAclDecide) {
    if (geteuid() != 0) GTEST_SKIP() << "only as root (a file of another group)";
    const gid_t otherGroup = 1;
    const std::uint16_t user = 0x02, group = 0x08;
    const struct {
        const char* name;
        unsigned mode;
        gid_t gid;
        std::vector<AclEntry> named;  // none: no ACL
        std::uint16_t mask;
        bool others;
    } cases[] = {
        {"closed to all", 0644, otherGroup, {}, 0, false},
        {"written by all", 0646, 0, {}, 0, true},
        {"written by root's group", 0664, 0, {}, 0, false},
        {"written by another group", 0664, otherGroup, {}, 0, true},
        {"an ACL lets a user write", 0644, 0, {{user, 6, 1234}}, 6, true},
        {"an ACL lets a group write", 0644, 0, {{group, 6, otherGroup}}, 6, true},
        {"the ACL's mask takes writing away", 0644, 0, {{user, 6, 1234}}, 4, false},
        {"an ACL for root only", 0644, 0, {{user, 6, 0}, {group, 6, 0}}, 6, false},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "base.fdb";
        unlink(path.c_str());
        test::WriteFile(path, "");
        ASSERT_EQ(chown(path.c_str(), 0, c.gid), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (!c.named.empty()) {
            const std::string acl = Acl(c.named, c.mask);
            ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
                      0);
        }
        Fd fd(open(path.c_str(), O_PATH | O_CLOEXEC));
        struct stat st {};
        ASSERT_EQ(fstat(fd.fd, &st), 0);
        EXPECT_EQ(OthersMayWrite(fd.fd, st), c.others);
    }
}

// The ACL of a file shared with many users, all of whom may read it and one of whom may write:
// longer than a page. Only a file system that holds ACLs that long can have it (tmpfs can).
TEST(OthersMayWrite, ALongAclIsReadWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "only as root (a file of root's)";
    const std::string path = "/dev/shm/orbisal-acl-" + std::to_string(getpid());
    test::WriteFile(path, "");
    std::vector<AclEntry> readers;
    for (std::uint32_t uid = 10000; uid < 10600; ++uid)
        readers.push_back({0x02, static_cast<std::uint16_t>(uid == 10599 ? 6 : 4), uid});
    const std::string acl = Acl(readers, 6);
    const bool set =
        chmod(path.c_str(), 0644) == 0 &&
        setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    Fd fd(open(path.c_str(), O_PATH | O_CLOEXEC));
    unlink(path.c_str());
    if (!set) GTEST_SKIP() << "/dev/shm holds no ACL of " << acl.size() << " bytes";
    struct stat st {};
    ASSERT_EQ(fstat(fd.fd, &st), 0);
    ASSERT_EQ(st.st_gid, 0u);
    EXPECT_TRUE(OthersMayWrite(fd.fd, st));
}

// The walk of a database path that ends at a missing file or a file of root's: root stays root
// only where no one else could have put a file or aimed a link.
TEST(EngineIdentity, RootStaysRootOnlyWhereNoOneElseDecides) {
    if (geteuid() != 0) GTEST_SKIP() << "only as root (links of another user)";
    const uid_t someone = 4242;
    const int refused = -1;
    test::TempDir dir;  // root's, 0700, in a sticky folder of root's
    const std::string closed = dir / "cerrada", sticky = dir / "compartida";
    ASSERT_EQ(mkdir(closed.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(sticky.c_str(), 01777), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    test::WriteFile(closed + "/raiz.fdb", "");
    ASSERT_EQ(chmod((closed + "/raiz.fdb").c_str(), 0600), 0);
    test::WriteFile(sticky + "/ajena.fdb", "");
    ASSERT_EQ(chown((sticky + "/ajena.fdb").c_str(), someone, someone), 0);
    // A link named `name` in the shared folder, to `target`, owned by `owner`.
    const auto link = [&](const std::string& name, const std::string& target, uid_t owner) {
        const std::string path = sticky + "/" + name;
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        ASSERT_EQ(lchown(path.c_str(), owner, owner), 0);
    };
    link("suyo-a-raiz", closed + "/raiz.fdb", someone);
    link("suyo-a-nada", closed + "/falta.fdb", someone);
    link("suyo-a-carpeta", closed, someone);
    link("de-root-a-nada", closed + "/falta.fdb", 0);
    const struct {
        const char* name;
        std::string path;
        int uid;  // refused: the walk raises
    } cases[] = {
        {"root's file in root's folder", closed + "/raiz.fdb", 0},
        {"a missing file in root's folder", closed + "/falta.fdb", 0},
        {"a missing file in the shared folder", sticky + "/falta.fdb", refused},
        {"another user's file in the shared folder", sticky + "/ajena.fdb", int(someone)},
        {"a user's link to root's file", sticky + "/suyo-a-raiz", refused},
        {"a user's link to a missing file in root's folder", sticky + "/suyo-a-nada", refused},
        {"a user's link to root's folder, then a missing file",
         sticky + "/suyo-a-carpeta/falta.fdb", refused},
        {"root's link to a missing file in root's folder", sticky + "/de-root-a-nada", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int uid = refused;
        try {
            uid = int(EngineIdentity(c.path).Uid);
        } catch (const Exception&) {
        }
        EXPECT_EQ(uid, c.uid);
    }
}

}  // namespace
}  // namespace orbisal::platform
