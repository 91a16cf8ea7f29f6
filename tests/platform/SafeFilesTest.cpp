// A file replaced in pieces takes its name only when committed, whole.
#include "platform/SafeFiles.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "TestSupport.h"

namespace orbisal::platform {
namespace {

using test::ListDir;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Writes go to a separate file; the path keeps its old content until Commit puts the whole new
// file in its place.
TEST(FileReplacement, TheOldContentStaysUntilTheWholeNewOneIsCommitted) {
    TempDir dir;
    const std::string path = dir / "informe.csv";
    WriteFile(path, "antes\n");
    {
        FileReplacement file(path);
        ASSERT_TRUE(file.Write("uno,"));
        ASSERT_TRUE(file.Write("dos\n"));
        EXPECT_EQ(ReadFile(path), "antes\n");  // the new content is not there yet
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadFile(path), "uno,dos\n");
    // After Commit, no temporary file is left beside the target.
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"informe.csv"});
}

// If the object is destroyed without Commit, the pieces written so far are discarded and the old
// file is untouched.
TEST(FileReplacement, DroppedUncommittedItLeavesTheOldFileAndNoTrace) {
    TempDir dir;
    const std::string path = dir / "informe.csv";
    WriteFile(path, "antes\n");
    {
        FileReplacement file(path);
        ASSERT_TRUE(file.Write("a medias"));
    }
    EXPECT_EQ(ReadFile(path), "antes\n");
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"informe.csv"});
}

// The folder does not exist, so every call fails, and each one leaves ENOENT in errno, Commit
// included.
TEST(FileReplacement, AFolderThatCannotHoldItFailsEveryCallWithTheReason) {
    FileReplacement file("/nonexistent-folder/informe.csv");
    EXPECT_FALSE(file.Write("x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace orbisal::platform
