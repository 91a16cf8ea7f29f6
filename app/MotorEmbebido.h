// Who the embedded engine runs as, for orbisal and its preview alike, decided from the
// connection string before the client library is loaded.
#pragma once

#include <optional>
#include <string>

#include "platform/Privileges.h"

namespace orbisal::app {

// For an embedded connection ("xnet://<file>") in a process run as root: the user the engine
// must run as (see platform::EngineIdentity; root only for a file of root's no one else may
// write). Before it answers, a missing shared lock folder is made from the machine's tmpfiles
// lines, as a boot would, so that neither root nor the owner makes it with the wrong owner or
// mode. nullopt for server access (the engine is not in this process) or when we are not root.
// Raises platform::Exception when the user cannot be decided: the run must end, nothing opened.
std::optional<platform::Identity> IdentidadDelMotor(const std::string& baseDeDatos);

}  // namespace orbisal::app
