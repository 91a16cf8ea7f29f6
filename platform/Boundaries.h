// Where text leaves or enters the program. Inside, text is cp1252; the operating system, the
// file system and the database client speak UTF-8 (or the locale's character set). Every
// crossing goes through one of these functions, one per kind of boundary, so that no raw
// byte of one encoding is ever read as the other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace orbisal::platform {

// A value that cannot cross a boundary: a character cp1252 cannot hold, or malformed bytes.
class EEncodingError : public Exception {
public:
    using Exception::Exception;
};

// UTF-8 to cp1252 with no loss, or EEncodingError: "<what> tiene caracteres que la página de
// códigos 1252 no puede representar: <value as far as it converts>" (`what` is cp1252).
std::string Utf8ValueToCp1252(std::string_view utf8, std::string_view what);

// Called once at start, after the locale is set from the environment: records the locale's
// character set, in which the arguments come, and then makes the process's character type
// UTF-8 (the database engine reads file names in it), so that nothing downstream depends on
// the locale the program was started with.
void InitBoundaries();
// Makes the process's character type UTF-8 when it is not (the embedded database engine and the
// client library give file names to the system in it); the locale's other categories stay.
void UseUtf8CharacterType();
// The character set recorded by InitBoundaries (before it, the current one).
std::string ArgumentCodeset();

// A command-line argument in the given character set (UTF-8 when it names none but ASCII), as
// cp1252; raises EEncodingError naming `what`.
std::string ArgumentToCp1252(std::string_view argument, std::string_view what,
                             const std::string& codeset = ArgumentCodeset());

// Text in a character set iconv knows ("UTF-16" reads and drops a byte-order mark) as UTF-8;
// nullopt when it does not convert.
std::optional<std::string> ToUtf8(std::string_view text, const char* codeset);

// A cp1252 path as the file system takes it (UTF-8), for every open, stat, rename and remove.
std::string FsPath(std::string_view cp1252);

// A path the system gives (environment, password database), UTF-8, as cp1252; raises
// EEncodingError naming `what`.
std::string PathFromSystem(std::string_view utf8, std::string_view what);

// A text of the database client's attachment parameters (path, user, password, role): UTF-8,
// the block being marked as holding UTF-8 strings.
std::string ClientParameter(std::string_view cp1252);

// A text the system or a library gives back (error messages): valid UTF-8 sequences are
// decoded, any other byte is taken as cp1252, so that nothing is lost and no UTF-8 reaches
// the log.
std::string SystemText(std::string_view text);

// The operating system's text for an errno value, as cp1252.
std::string SysErrorMessage(int error);

}  // namespace orbisal::platform
