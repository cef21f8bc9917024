#include "platform/session/posix/Descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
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

std::optional<std::string> DescriptorProblem() {
    constexpr auto kNeeded = static_cast<rlim_t>(kDescriptorsNeeded);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kNeeded) {
        return std::nullopt;
    }
    constexpr rlim_t kUsual = 1024;
    limit.rlim_cur = limit.rlim_max < kUsual ? limit.rlim_max : kUsual;
    if (::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= kNeeded) {
        return std::nullopt;
    }
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return "orlixss: too few file descriptors (limit " + std::to_string(limit.rlim_cur) + ", " +
           std::to_string(kDescriptorsNeeded) + " needed)";
}

} // namespace platform
