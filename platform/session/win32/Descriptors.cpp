#include "platform/session/Descriptors.h"

#include <fcntl.h>
#include <io.h>

namespace platform {

// A windowed program starts without standard handles: the run time's numbers 0, 1 and 2 are
// then free, and the next file it opened would take one of them.
void HoldStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) >= 0) {
            continue;
        }
        const int held = _open("NUL", _O_RDWR | _O_BINARY);
        if (held >= 0 && held != fd) {
            _dup2(held, fd);
            _close(held);
        }
    }
}

} // namespace platform
