// Cancelling an attachment's work from another thread: the one call of the client that may
// be made while the attachment's own thread is inside it.
#pragma once

#include "db/firebird/Client.h"

namespace orbisal::db::firebird {

// Asks the engine to end, with "operation was cancelled", the request the attachment is
// running or, when none is, its next one. Never raises: there is no one on this thread to
// tell, and the attachment's own thread meets the result.
void CancelOperation(Attachment& attachment) noexcept;

}  // namespace orbisal::db::firebird
