// --help and --version, answered as GNU programs answer them, before anything else is done.
#pragma once

#include <string>
#include <vector>

namespace orbisal::platform {

// When an argument is --help or --version: writes the help (given in cp1252, written in the
// locale's character set) or "<program> (orbisal) <version>" on standard output and answers
// true; the caller then exits with 0. Any other arguments are the program's own.
bool ResponderAyudaVersion(const std::vector<std::string>& argumentos, const std::string& programa,
                           const std::string& ayuda);

}  // namespace orbisal::platform
