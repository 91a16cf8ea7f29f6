// The reason orbisal-run gives for a failed run: the last message of that run's own log, and
// nothing another user could have put in its place.
#pragma once

#include <time.h>

#include <optional>
#include <string>

namespace orbisal::tools {

// The tail of the log (cp1252) the run that started at `inicio` wrote in `carpeta`: the newest
// calculo_*.log that is a regular file of ours with no other name, changed at or after
// `inicio`, reached through a trusted folder and opened without following a link or waiting
// on a FIFO. nullopt when there is none (the run failed before its log existed).
std::optional<std::string> LogDeLaCorrida(const std::string& carpeta, const timespec& inicio);

// A log's last message: its last line that does not start with "-", with the "-..." lines
// the engine continues it with; every control character shown as "?" (cp1252).
std::string UltimoMensaje(const std::string& log);

}  // namespace orbisal::tools
