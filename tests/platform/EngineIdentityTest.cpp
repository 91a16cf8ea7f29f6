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

}  // namespace
}  // namespace orbisal::platform
