// Opening, reading and replacing files so that a program run as root by a scheduler cannot be
// turned against the machine by whoever else may write in the folders it uses: no link is ever
// followed when a file is created or rewritten, no file is ours because of its name alone, and
// no read takes more than a known amount of memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orbisal::platform {

// Paths are cp1252, as everywhere inside the program.

// The folder of a file path ("." for a bare name, "/" for a file at the root).
std::string FolderOf(const std::string& path);

// Files are created in a trusted folder: see TrustedFolder.h.

// Why a bounded read failed.
enum class ReadFailure { Missing, NotRegular, TooLarge, Unreadable };

struct ReadResult {
    std::optional<std::string> Bytes;  // the whole file, when read
    ReadFailure Failure = ReadFailure::Unreadable;
    int Error = 0;  // errno of an unreadable file
};

// The whole file when it is a regular file of at most `maxBytes`; `followLinks` false refuses
// a link as a file that is not regular.
ReadResult ReadRegularFile(const std::string& path, std::size_t maxBytes, bool followLinks);

// Which file already at the name a rewrite takes the mode and owner of.
enum class KeepFrom {
    AnyRegularFile,     // a shared file another user may own (the suite's settings)
    OwnSingleLinkFile,  // only a regular file of ours with no other name: a file someone else
                        // put there beforehand must not leave its owner and mode on our output
};

// A file's new content, written in pieces, that takes the file's name only when it is whole: a
// new file in the same folder (created exclusively, never through a link) renamed over the
// name by Commit. A file there that `keep` allows keeps its mode and owner; anything else there
// (a link, another user's file) is replaced, not followed, by a new file of ours with
// `defaultMode`. Dropped before Commit, the new file is removed and the old one stays as it was.
// Every call answers false, with errno set, once anything has failed.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& path, unsigned defaultMode = 0644,
                             KeepFrom keep = KeepFrom::AnyRegularFile);
    // The file `name` (cp1252, no folder) of the folder open at `folderFd` (borrowed, O_PATH
    // will do; see TrustedFolder.h): the new file is created, and renamed, relative to it, so a
    // folder on the way that changes afterwards cannot move either elsewhere.
    FileReplacement(int folderFd, const std::string& name, unsigned defaultMode, KeepFrom keep);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool Write(std::string_view bytes);
    bool Commit() { return Seal() && Publish(); }
    // Commit in two steps, which may be taken by different processes sharing the file (one
    // that writes it, one that may rename in the folder): Seal flushes the new content to the
    // disk and closes it; Publish closes what this process still holds and renames the new
    // file over the name.
    bool Seal();
    bool Publish();
    // Forgets the new file without removing it: another process publishes or removes it.
    void Leave() noexcept { temporary_.clear(); }

private:
    void Create(unsigned defaultMode, KeepFrom keep);
    bool Failed() const noexcept;

    int folder_ = -1;                 // AT_FDCWD, or the borrowed folder's descriptor
    std::string target_, temporary_;  // file-system forms, relative to folder_
    int fd_ = -1;
    int error_ = 0;  // errno of the first failure
};

// Replaces the file's content in one piece, as FileReplacement does.
bool ReplaceFile(const std::string& path, const std::string& bytes, unsigned defaultMode = 0644,
                 KeepFrom keep = KeepFrom::AnyRegularFile);

}  // namespace orbisal::platform
