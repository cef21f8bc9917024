#include "platform/session/Descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

void HoldStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number is fd, as the lower ones are open by now. Without /dev/null
        // (a bare chroot) a descriptor that refuses every read and write holds the place.
        int held = ::open("/dev/null", O_RDWR);
        if (held < 0) {
            held = ::open("/", O_PATH);
        }
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

} // namespace platform
