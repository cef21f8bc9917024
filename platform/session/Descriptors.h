#pragma once
// The standard descriptors of a process started with some of them closed (`2>&-`): whatever
// the program opens next would take the free number, and a warning meant for stderr would go
// into an X connection or a settings file.

namespace platform {

// Opens /dev/null on each of 0, 1 and 2 that is closed. Call before anything else is opened.
void HoldStandardDescriptors();

} // namespace platform
