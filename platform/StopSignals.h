// A stop request (SIGTERM from systemd or kill, SIGINT from a terminal) ends the process at once
// by default, and an uncommitted transaction dies with it: nothing is stored. Once the commit
// has begun, that is no longer true, and a stop must not turn a stored run into one that looks
// stopped.
#pragma once

namespace orbisal::platform {

// From here on, SIGTERM, SIGINT and SIGHUP no longer end the process: the work in progress
// finishes and the process exits as it would have. Process-wide, whatever thread the signal
// reaches (the database client runs threads of its own).
void IgnoreStopRequests();

}  // namespace orbisal::platform
