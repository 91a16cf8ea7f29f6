// Known folders and the current user: where the suite's shared settings files live.
// Names are cp1252 text, converted from the system's UTF-8; one that cp1252 cannot hold raises
// EEncodingError.
#pragma once

#include <string>

namespace orbisal::platform {

// The machine's common application-data folder: the first entry of XDG_DATA_DIRS, or
// /usr/local/share. Empty when it cannot be determined.
std::string CommonAppDataFolder();
// The user's local application-data folder: XDG_DATA_HOME, or $HOME/.local/share.
std::string LocalAppDataFolder();
// The login name of the process's user (empty when unknown), as cp1252 text.
std::string CurrentUserName();

}  // namespace orbisal::platform
