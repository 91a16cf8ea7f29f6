// Failures of the data-access layer: its own (a parameter that does not exist, a client
// library that cannot be loaded) and those of Firebird, which keep the server's error code.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace orbisal::db {

class EDatabaseError : public platform::Exception {
public:
    using Exception::Exception;
};

// A failure reported by Firebird: the server's message text and its primary error code
// (for example 335544345, lock conflict on no wait transaction).
class EFirebirdError : public EDatabaseError {
public:
    EFirebirdError(std::string message, std::intptr_t errorCode, std::intptr_t secondCode)
        : EDatabaseError(std::move(message)), errorCode_(errorCode), secondCode_(secondCode) {}
    std::intptr_t ErrorCode() const noexcept { return errorCode_; }
    // The code of the second error in the status, which often names the cause.
    std::intptr_t SecondCode() const noexcept { return secondCode_; }

private:
    std::intptr_t errorCode_;
    std::intptr_t secondCode_;
};

// Firebird error codes the system tells apart.
inline constexpr std::intptr_t kLockConflict = 335544345;
inline constexpr std::intptr_t kUpdateConflict = 335544451;
inline constexpr std::intptr_t kDeadlock = 335544336;

}  // namespace orbisal::db
