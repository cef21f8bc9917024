#include "platform/session/SessionBus.h"

namespace platform {

// Nothing on Windows starts a message bus on the program's behalf: there is none to stop.
void StartNoSessionBus() {}

} // namespace platform
