// Wiping secrets from memory: a password is cleared where it was held as soon as it has been
// used, so that a core dump or a reader of the process's memory finds no plaintext copy.
#pragma once

#include <string.h>

#include <string>

namespace orbisal::platform {

// Overwrites the text's bytes (in a way the compiler may not drop) and empties it.
inline void Wipe(std::string& secret) noexcept {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

// Wipes the text when it goes out of scope, on every way out.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& secret) noexcept : secret_(secret) {}
    ~WipeOnExit() { Wipe(secret_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& secret_;
};

}  // namespace orbisal::platform
