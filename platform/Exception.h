// The system's own failure type: a message exactly as the user will read it (cp1252 bytes).
//
// How each layer reports a failure, one way per layer:
// - platform/: this exception and its kinds, except the file functions of SafeFiles.h, which
//   wrap system calls whose failure is an expected answer (a missing file, a link) and report
//   it as the system does, with errno, for the caller to decide.
// - db/: exceptions only (db/DAErrors.h): a run is one transaction, so any failure must reach
//   the one place that rolls back and logs it, and no call can forget to look.
// - calc/: exceptions, for the same reason. That a run cannot go in batches is not a failure
//   but an outcome, and comes back as a value (TMotivoSinLotes).
// - app/: the driver is the one place that turns an exception into a log line and an exit
//   code; the expected ends of a run (a bad configuration, no warehouse) are Fallo values.
#pragma once

#include <exception>
#include <string>

namespace orbisal::platform {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A text that does not convert to the requested type.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Floating-point division of a non-zero value by zero.
class EZeroDivide : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened, read or written.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace orbisal::platform
