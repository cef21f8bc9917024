#pragma once
// The Win32 backend's message loop and what its parts tell each other: the message filter, the
// timers' due times, the end of the program, the application's icon. For the backend's own
// files and for tests that must act as the window system does.

#include <windows.h>

namespace platform {

class Window;

// Runs the thread's messages and timers until the loop is ended (Application::Terminate);
// the exit code the end was given.
int RunMessageLoop();

// Hands a message the loop took to the application's message filter: true when the filter
// handled it (it is then not dispatched). Only input messages reach the filter.
bool FilterMessage(const MSG& message);

// A window's own translation of the messages the loop takes, after the filter and instead of
// the plain dispatch (a dialog's keyboard interface): true when it took the message.
using MessagePreTranslator = bool (*)(MSG& message);
void SetMessagePreTranslator(MessagePreTranslator translator);

// The timers: the handle that is signalled when the next one is due (null while none is
// enabled, or where the system has no waitable timers), and the run of every timer that is due.
HANDLE TimerWaitHandle();
void RunDueTimers();

// A window of ours was closed: the program ends when it was the main form or no other window
// of ours shows any more.
void WindowClosed(const Window& window);

// The application's icon (null until one is set); small: the caption's size.
HICON ApplicationIcon(bool small);

// The class name of the black windows over the other monitors, for those who look for them.
inline constexpr wchar_t kCoverClassName[] = L"OrlixssCover";

} // namespace platform
