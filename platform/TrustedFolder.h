// Folders a program run as root may create files in, trusted the way an SSH server trusts the
// path to a user's keys: the folder and every folder above it belong to root or to us and no
// one else may write in them. A world-writable folder with the sticky bit (/tmp) is trusted
// too, because no one may rename or remove what we put there; names in it are never followed.
#pragma once

#include <string>

namespace orbisal::platform {

// The links a walk of a path follows at most, as the kernel's own limit on a path.
inline constexpr int kMaxLinks = 40;

struct TrustedFolder {
    int Fd = -1;          // an O_PATH descriptor of the folder, for the *at calls; -1 on failure
    bool Shared = false;  // the folder itself is writable by all (sticky): names may be taken
    int Error = 0;        // errno when Fd is -1: EPERM for a folder someone else may change
};

// Opens the folder (cp1252 path) walking from "/" one component at a time without following
// a link another user owns. The caller closes Fd.
TrustedFolder OpenTrustedFolder(const std::string& folder);

// Creates the file `name` in the folder, or empties the one there when it is a regular file of
// the running user (of root when that is us) with no other name; never through a link. 0640
// for a new file. `exclusive` refuses any file already there (EEXIST). Returns a descriptor
// open for writing, or -1 with errno set (EPERM for a file that is not ours, ELOOP for a link).
int CreateOwnFileAt(int folderFd, const std::string& name, bool exclusive);

}  // namespace orbisal::platform
