#include "platform/session/Signals.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

// Windows has no signals; a console that started the program sends Ctrl+C, Ctrl+Break or its
// closing as control events, on a thread of their own. The handler notes the event and, once
// the loop runs, ends it with a quit message to the thread that runs it.
std::atomic<bool> signalled{false};
std::atomic<bool> quitArmed{false};
std::atomic<DWORD> loopThread{0};

void PostQuit() {
    if (const DWORD thread = loopThread.load(); thread != 0) {
        PostThreadMessageW(thread, WM_QUIT, 0, 0);
    }
}

BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        signalled = true;
        if (quitArmed) {
            PostQuit();
        }
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void CatchQuitSignals() {
    static const bool installed = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
    (void)installed;
}

bool QuitSignalled() {
    return signalled;
}

void QuitOnSignals() {
    CatchQuitSignals();
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // the thread's queue, made
    loopThread = GetCurrentThreadId();
    quitArmed = true;
    if (signalled) {
        PostQuit();
    }
}

} // namespace platform
