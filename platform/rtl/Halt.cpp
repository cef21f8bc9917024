/*
 * Passes an exit code to the installed handler, or to std::exit when there is none.
 */
#include "platform/rtl/Halt.h"

#include <cstdlib>
#include <utility>

namespace platform {

namespace {
std::function<void(int)> haltHandler;
} // namespace

void Halt(int code) {
    if (haltHandler) {
        haltHandler(code);
        return;
    }
    std::exit(code);
}

void SetHaltHandlerForTesting(std::function<void(int)> handler) {
    haltHandler = std::move(handler);
}

} // namespace platform
