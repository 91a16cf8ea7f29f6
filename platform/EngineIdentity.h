// The one rule for the user the embedded engine runs as when a process started as root opens a
// database file. The engine runs the database's own code (triggers, procedures), and that code
// can read other databases and create files; whoever can write the file therefore decides what
// the engine does. So the engine runs as the file's owner, and stays root only for a file that
// root alone can write, reached through folders that root alone can write.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/Privileges.h"

namespace orbisal::platform {

// The database path (cp1252) is walked one component at a time from "/", as the log folder is.
// A link is followed only when its owner is root or the owner of the file it leads to: no one
// else could have aimed it there. Returns the file's owner and a group: the file's when the owner
// belongs to it (or is not a user the system knows), the owner's own otherwise; root's group goes
// to no user who does not have it. Root is returned only for a file of root's that no one else may
// write (mode, group, ACL) under folders no one else may write (a sticky folder such as /tmp
// aside); a file that does not exist in such folders, reached through no link but root's, also
// leaves root, as no one else can put it there. Raises Exception, with a message that names the
// database, for anything else: an owner that cannot be known (a loop of links, an unreadable
// folder, a missing file in a folder others may write in), a link someone else could have aimed, a
// root file others may write. What is not a regular file is judged by its owner all the same; the
// engine then refuses it with the system's own reason.
Identity EngineIdentity(const std::string& database);

// True when someone other than root and the owner may write in the file or folder open at `fd`
// (O_PATH will do) whose status is `st`: a "write" bit for all, for a group other than root's,
// or an ACL entry that gives it to a named user or group. An ACL that cannot be read counts as
// one that gives it.
bool OthersMayWrite(int fd, const struct stat& st);

}  // namespace orbisal::platform
