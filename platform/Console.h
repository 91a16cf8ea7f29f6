// Standard output for the system's cp1252 text. A terminal whose locale charset is UTF-8 gets
// the text converted; a file or a pipe gets the bytes unchanged.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace orbisal::platform {

// Records the locale's charset for the console (call once at start-up, after the locale is set).
void InitConsole();

// True when the stream is a terminal whose locale charset is UTF-8.
bool IsUtf8Terminal(std::FILE* stream);

// The text as it should reach the stream.
std::string ForConsole(std::FILE* stream, std::string_view cp1252);

// Writes the text and a line end ("\n", the terminal's) to standard output, flushed at once.
void WriteLnStdout(std::string_view cp1252);

}  // namespace orbisal::platform
