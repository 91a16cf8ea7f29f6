// A stop request (SIGTERM from systemd or kill, SIGINT from a terminal, SIGHUP from a closed
// session) must never kill the process inside the embedded engine: its lock files, shared with
// a server, could be left in a state that stalls every other user of the folder. The signals
// are therefore received by one thread of ours, which tells the run and has the engine cancel
// what it is doing; the run then rolls back, detaches and ends with its own message. Once the
// commit has begun a stop is ignored: it must not turn a stored run into one that looks
// stopped.
#pragma once

#include <functional>
#include <string>

#include "platform/Exception.h"

namespace orbisal::platform {

// The run ends because it was asked to stop; its message is the one the log gets.
class EParada : public Exception {
public:
    using Exception::Exception;
};

// Blocks SIGTERM, SIGINT and SIGHUP and starts the thread that receives them. Called first in
// main, before any other thread exists: every thread inherits the mask, so no stop ever lands
// in a thread of the database client.
void WatchStopRequests();

// What a stop does besides being recorded (cancelling the engine's work), run on a thread of
// its own, again every 100 ms until it is cleared. Set once there is something to cancel,
// cleared (empty) before it goes; clearing waits for an action in progress. Setting it after a
// stop starts it at once.
void SetStopAction(std::function<void()> action);

// The signal that asked the run to stop; 0 while none has.
int StopSignal() noexcept;
// The message a stopped run ends with (cp1252).
std::string StopMessage();
// Raises EParada with StopMessage() once a stop has been asked for.
void CheckStop();

// Called just before the commit: from here on, stops are ignored and the work finishes as it
// would have. False, changing nothing, when a stop came first: the run must not commit. Without
// WatchStopRequests (a test process) the signals' actions become SIG_IGN.
[[nodiscard]] bool IgnoreStopRequests();

}  // namespace orbisal::platform
