#pragma once
// Ends the program at once with an exit code, as the old run-time library's Halt did.

#include <functional>

namespace platform {

// Calls std::exit(code), or, while a test has installed a handler, that handler instead (and
// then returns to the caller, which must leave its work undone).
void Halt(int code);

// Installs (or with an empty function removes) the handler that replaces the exit.
void SetHaltHandlerForTesting(std::function<void(int)> handler);

} // namespace platform
