// The system's own failure type: a message exactly as the user will read it (cp1252 bytes).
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
