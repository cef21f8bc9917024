#pragma once
// A name in the abstract namespace of Unix sockets, claimed by binding a listening socket to
// it. It needs no folder, and the kernel frees it when the last descriptor on it closes, even
// when the process is killed. Any local user may bind any free name, so a name found taken
// counts as ours only when its listener has our effective uid.

#include <string>
#include <string_view>

namespace platform {

enum class NameClaim {
    Taken,    // bound and listening here; the descriptor holds it
    HeldByUs, // a process of ours listens on it
    Unknown   // another user holds it, or the kernel refused: it tells nothing
};

// The display a session's DISPLAY names, the same however it is written: ":0", ":0.0",
// "unix:0" and "unix/:0.1" are all ":0"; another host keeps its name ("host:1.0" is
// "host:1"). What does not parse is kept as it is.
std::string NormalDisplay(std::string_view display);

// Claims name (without the leading zero byte; cut to what an address holds). fd gets the
// holding descriptor when Taken, -1 otherwise.
NameClaim ClaimAbstractName(const std::string& name, int& fd);

} // namespace platform
