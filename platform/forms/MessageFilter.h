#pragma once
// The application-wide message filter of the old library: every input event the program's
// loop delivers is translated once into the old message record and handed to the filter
// before it is dispatched.

#include <cstdint>
#include <functional>

namespace platform {

// The old codes the translation produces.
enum MessageCode : std::uint16_t {
    WM_ACTIVATE = 0x0006,
    WM_ACTIVATEAPP = 0x001C,
    WM_NCACTIVATE = 0x0086,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
};

struct MessagePoint {
    std::int16_t X;
    std::int16_t Y;
};

// The old message record: window, code, word and long parameter, time, cursor point.
struct Message {
    const void* Window; // the window system's object that received it
    std::uint16_t Code;
    std::uint16_t WParam;
    std::int32_t LParam;
    std::uint32_t Time;
    MessagePoint Pt;
};

// Sets the filter to handler (Handled starts false; true stops dispatch), or removes it with
// an empty function. The filter may remove itself from inside its own call.
using MessageHandler = std::function<void(Message& msg, bool& handled)>;
void SetMessageFilter(MessageHandler handler);
bool MessageFilterInstalled();

} // namespace platform
