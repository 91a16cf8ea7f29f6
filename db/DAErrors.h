// Failures of the data-access layer: its own (a parameter that does not exist, a client
// library that cannot be loaded) and those of Firebird, which keep what the client reported.
//
// The layer's one failure convention is these exceptions: every operation of db/ either does
// what it says or raises. Its callers sit in one transaction that must end all or nothing, so a
// failure has to travel to the one place that rolls back and logs it, and no caller can forget
// to look. (Below it, platform/ answers errno for calls that are expected to fail, as the
// system calls they wrap do.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace orbisal::db {

class EDatabaseError : public platform::Exception {
public:
    using Exception::Exception;
};

// A failure reported by Firebird: the whole status vector as the client gave it. The message
// is every line of the vector, as the server formats it (the user reads it in the log).
class EFirebirdError : public EDatabaseError {
public:
    struct Estado {
        std::vector<std::intptr_t> Codigos;  // the error codes, in the vector's order
        std::vector<std::string> Mensajes;   // one per line of the formatted vector
        std::string SqlState;                // five characters; empty when none is known
    };
    EFirebirdError(std::string message, Estado estado)
        : EDatabaseError(std::move(message)), estado_(std::move(estado)) {}
    // The primary error code (for example 335544345, lock conflict on no wait transaction).
    std::intptr_t ErrorCode() const noexcept { return Codigo(0); }
    // The code of the second error in the status, which often names the cause.
    std::intptr_t SecondCode() const noexcept { return Codigo(1); }
    const std::vector<std::intptr_t>& Codes() const noexcept { return estado_.Codigos; }
    const std::vector<std::string>& Messages() const noexcept { return estado_.Mensajes; }
    const std::string& SqlState() const noexcept { return estado_.SqlState; }

private:
    std::intptr_t Codigo(std::size_t i) const noexcept {
        return i < estado_.Codigos.size() ? estado_.Codigos[i] : 0;
    }
    Estado estado_;
};

// Firebird error codes the system tells apart.
inline constexpr std::intptr_t kLockConflict = 335544345;
inline constexpr std::intptr_t kUpdateConflict = 335544451;
inline constexpr std::intptr_t kDeadlock = 335544336;

}  // namespace orbisal::db
