// The user a process run as root acts as while it uses the database engine. The embedded engine
// creates, changes the owner of and opens files by name in its lock folder; as root it would do
// so in a folder its own user (and that user's group) may write in. Acting as the database
// file's owner, it can do no more than that user could do anyway.
#pragma once

#include <sys/types.h>

namespace orbisal::platform {

struct Identity {
    uid_t Uid = 0;
    gid_t Gid = 0;
};

// Becomes `who` for good: its groups (those the user database lists for it, or only the
// file's group for an unknown user), then its user. Raises Exception when the system refuses.
// Does nothing when we are not root or `who` is root.
void ActAs(const Identity& who);

}  // namespace orbisal::platform
