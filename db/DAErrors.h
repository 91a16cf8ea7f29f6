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
    struct StatusVector {
        std::vector<std::intptr_t> Codes;   // the error codes, in the vector's order
        std::vector<std::string> Messages;  // one per line of the formatted vector
        std::string SqlState;               // five characters; empty when none is known
    };
    EFirebirdError(std::string message, StatusVector status)
        : EDatabaseError(std::move(message)), status_(std::move(status)) {}
    // The primary error code (for example 335544345, lock conflict on no wait transaction).
    std::intptr_t ErrorCode() const noexcept { return Code(0); }
    // The code of the second error in the status, which often names the cause.
    std::intptr_t SecondCode() const noexcept { return Code(1); }
    const std::vector<std::intptr_t>& Codes() const noexcept { return status_.Codes; }
    const std::vector<std::string>& Messages() const noexcept { return status_.Messages; }
    const std::string& SqlState() const noexcept { return status_.SqlState; }

private:
    std::intptr_t Code(std::size_t i) const noexcept {
        return i < status_.Codes.size() ? status_.Codes[i] : 0;
    }
    StatusVector status_;
};

// Firebird error codes the system tells apart.
inline constexpr std::intptr_t kLockConflict = 335544345;
inline constexpr std::intptr_t kUpdateConflict = 335544451;
inline constexpr std::intptr_t kDeadlock = 335544336;
inline constexpr std::intptr_t kCancelled = 335544794;  // operation was cancelled
inline constexpr std::intptr_t kWrongOds = 335544379;   // unsupported on-disk structure

}  // namespace orbisal::db
