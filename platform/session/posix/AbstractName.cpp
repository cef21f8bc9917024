#include "platform/session/posix/AbstractName.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// A copy that found the name bound but not yet listening looks again this often, as long as
// the first copy may take between its bind and its listen.
constexpr int kAttempts = 200;
constexpr std::chrono::milliseconds kPause{1};

enum class Holder { Ours, Other, NotListening };

bool Digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

struct Address {
    sockaddr_un un{};
    socklen_t size = 0;
};

Address AbstractAddress(const std::string& name) {
    Address address;
    address.un.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof(address.un.sun_path) - 1);
    std::memcpy(address.un.sun_path + 1, name.data(), length); // sun_path[0] stays zero
    address.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return address;
}

const sockaddr* Raw(const Address& address) {
    return reinterpret_cast<const sockaddr*>(&address.un);
}

// Who listens on the bound name: the kernel gives the listener's credentials to whoever
// connects, and no other user can make a socket listen with ours.
Holder AskHolder(const Address& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return Holder::Other;
    }
    Holder holder = Holder::NotListening;
    if (::connect(fd, Raw(address), address.size) == 0) {
        ucred peer{};
        socklen_t size = sizeof(peer);
        const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
        holder = known && peer.uid == ::geteuid() ? Holder::Ours : Holder::Other;
    } else if (errno != ECONNREFUSED && errno != EINTR) {
        holder = Holder::Other; // a full backlog, say: its listener cannot be asked
    }
    ::close(fd);
    return holder;
}

} // namespace

std::string NormalDisplay(std::string_view display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos || (colon > 0 && display[colon - 1] == ':')) {
        return std::string(display); // no display number, or DECnet's "host::0"
    }
    std::string_view host = display.substr(0, colon);
    const std::string_view rest = display.substr(colon + 1);
    const std::size_t dot = rest.find('.');
    const std::string_view number = rest.substr(0, dot);
    if (!Digits(number) || (dot != std::string_view::npos && !Digits(rest.substr(dot + 1)))) {
        return std::string(display);
    }
    std::string_view protocol;
    if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    const bool local = (host.empty() || host == "unix") && (protocol.empty() || protocol == "unix");
    if (local) {
        return ":" + std::string(number);
    }
    return std::string(protocol) + (protocol.empty() ? "" : "/") + std::string(host) + ":" +
           std::string(number);
}

NameClaim ClaimAbstractName(const std::string& name, int& fd) {
    fd = -1;
    const Address address = AbstractAddress(name);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int own = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (own < 0) {
            return NameClaim::Unknown;
        }
        if (::bind(own, Raw(address), address.size) == 0) {
            if (::listen(own, SOMAXCONN) == 0) {
                fd = own;
                return NameClaim::Taken;
            }
            ::close(own);
            return NameClaim::Unknown;
        }
        const int error = errno;
        ::close(own);
        if (error != EADDRINUSE) {
            return NameClaim::Unknown;
        }
        switch (AskHolder(address)) {
        case Holder::Ours:
            return NameClaim::HeldByUs;
        case Holder::Other:
            return NameClaim::Unknown;
        case Holder::NotListening:
            // Between another copy's bind and listen, or it has just ended: look again.
            std::this_thread::sleep_for(kPause);
            break;
        }
    }
    return NameClaim::Unknown;
}

} // namespace platform
