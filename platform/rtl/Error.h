#pragma once
// The error type of the old run-time library: raised by the program's own checks and by the
// platform, shown by the default error report (platform/forms/Application.h).

#include <stdexcept>

namespace platform {

// An error raised inside an event handler; the default error report shows its message.
class EError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace platform
