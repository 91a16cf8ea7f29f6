// The folder where the embedded engine keeps its lock files (FIREBIRD_LOCK, or /tmp/firebird).
// The engine, run as root, creates and opens files there by name; a folder that someone else
// made or may write in would let them point those names at any file of the machine.
#pragma once

#include <string>

namespace orbisal::db::firebird {

// The folder the client library will use.
std::string EngineLockFolder();

// Creates the folder when it is missing (mode 0770 set explicitly, owned by whoever we are),
// then raises EDatabaseError when it is not a real folder fit for the engine run by us. As
// root: root's, writable by no one else (no group but root's, no ACL that may grant writing).
// As any other user: owned by root, the Firebird user or us, and not writable by all. For
// everyone: no link inside. The folder is never moved elsewhere: an embedded engine and a server
// that open one database must meet in the same folder (see README, "Running it as root").
void CheckEngineLockFolder();

// As root, about to act as another user: when the folder is missing, has the machine make it
// from its own tmpfiles.d lines, as a boot does (the Firebird server's owner and mode, the
// service user's ACL). Made later by that other user instead, it would lock out the server and
// every other user that shares it. Does nothing when the folder is there, when we are not root,
// or when the machine has no lines for it.
void CreateSharedLockFolder();

}  // namespace orbisal::db::firebird
