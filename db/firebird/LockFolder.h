// The folder where the embedded engine keeps its lock files (FIREBIRD_LOCK, or /tmp/firebird).
// The engine, run as root, creates and opens files there by name; a folder that someone else
// made or may write in would let them point those names at any file of the machine.
#pragma once

#include <string>

namespace orbisal::db::firebird {

// The folder the client library will use.
std::string EngineLockFolder();

// Creates the folder when it is missing (0770; the Firebird system user's when we are root and
// it exists, so that a server started later may share it), then raises EDatabaseError when it
// is not a real folder owned by root, the Firebird user or us, closed to writing by others.
void CheckEngineLockFolder();

}  // namespace orbisal::db::firebird
