// Timers on the performance counter: each enabled timer has a due time, the loop waits on one
// waitable timer set to the earliest, and a tick moves its timer's due time on by one interval
// from the last due time, not from when it ran. So the pace stays 1000 / interval ticks a
// second, to the counter's precision, where the system's own timers would round 55 ms up to
// their 15.6 ms steps (16 Hz). A timer that falls behind by more than an interval ticks once
// and goes on from then: late ticks never bunch up.
//
// Loops other than ours (a message box's, a window being moved) do not wait on our handle: a
// system timer on a message window of ours then runs the ticks, a little late each, at the
// same pace.
#include "platform/forms/Timer.h"

#include "MessageLoop.h"
#include "platform/forms/Application.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

struct Timer::Native {
    Timer* Owner = nullptr;
    bool Enabled = false;
    bool Running = false;   // its handler runs: a nested loop does not tick it again
    std::int64_t Due = 0;   // in counts of the performance counter
    std::uint64_t Pass = 0; // the last run of the due timers that ticked it
};

namespace {

// Not yet in every toolchain's headers.
constexpr DWORD kHighResolutionTimer = 0x00000002;
// How long after a due time the system timer runs what our own loop did not.
constexpr UINT kFallbackSlackMs = 20;
constexpr UINT_PTR kFallbackTimerId = 1;

struct Schedule {
    std::vector<Timer::Native*> Timers; // the enabled ones
    std::int64_t Frequency = 0;
    HANDLE Waitable = nullptr;
    bool WaitableTried = false;
    HWND Fallback = nullptr;
    bool FallbackTried = false;
    std::uint64_t Passes = 0;
};
Schedule schedule;

std::int64_t Now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

std::int64_t Frequency() {
    if (schedule.Frequency == 0) {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        schedule.Frequency = frequency.QuadPart;
    }
    return schedule.Frequency;
}

std::int64_t Counts(int milliseconds) {
    return std::int64_t{milliseconds} * Frequency() / 1000;
}

HANDLE Waitable() {
    if (!schedule.WaitableTried) {
        schedule.WaitableTried = true;
        // The high-resolution kind wakes to the half millisecond; older systems refuse the
        // flag, and there a finer system clock serves the plain kind.
        schedule.Waitable =
            CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
        if (schedule.Waitable == nullptr) {
            timeBeginPeriod(1);
            schedule.Waitable = CreateWaitableTimerW(nullptr, FALSE, nullptr);
        }
    }
    return schedule.Waitable;
}

LRESULT CALLBACK FallbackProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kFallbackTimerId) {
        RunDueTimers();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND FallbackWindow() {
    if (!schedule.FallbackTried) {
        schedule.FallbackTried = true;
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = FallbackProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"OrlixssTimers";
        RegisterClassW(&windowClass);
        schedule.Fallback = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                            HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    }
    return schedule.Fallback;
}

// Sets the waitable timer and the system timer to the earliest due time.
void Arm() {
    if (schedule.Timers.empty()) {
        if (schedule.Waitable != nullptr) {
            CancelWaitableTimer(schedule.Waitable);
        }
        if (schedule.Fallback != nullptr) {
            KillTimer(schedule.Fallback, kFallbackTimerId);
        }
        return;
    }
    std::int64_t due = schedule.Timers.front()->Due;
    for (const Timer::Native* timer : schedule.Timers) {
        due = std::min(due, timer->Due);
    }
    const std::int64_t wait = std::max<std::int64_t>(due - Now(), 0);
    if (HANDLE waitable = Waitable(); waitable != nullptr) {
        // Relative, in 100 ns units, rounded up: never before the counter says it is due.
        LARGE_INTEGER when;
        when.QuadPart = -((wait * 10'000'000 + Frequency() - 1) / Frequency());
        SetWaitableTimer(waitable, &when, 0, nullptr, nullptr, FALSE);
    }
    if (HWND fallback = FallbackWindow(); fallback != nullptr) {
        const std::int64_t ms = (wait * 1000 + Frequency() - 1) / Frequency();
        const UINT slack = Waitable() != nullptr ? kFallbackSlackMs : 0;
        SetTimer(fallback, kFallbackTimerId,
                 static_cast<UINT>(std::min<std::int64_t>(ms, 0x7FFFFFF)) + slack, nullptr);
    }
}

void Start(Timer::Native& timer, int intervalMs) {
    // Made first: the first window of a process can take a good part of a second.
    Waitable();
    FallbackWindow();
    timer.Due = Now() + Counts(intervalMs);
    if (std::find(schedule.Timers.begin(), schedule.Timers.end(), &timer) ==
        schedule.Timers.end()) {
        schedule.Timers.push_back(&timer);
    }
    Arm();
}

void Stop(Timer::Native& timer) {
    std::erase(schedule.Timers, &timer);
    Arm();
}

} // namespace

HANDLE TimerWaitHandle() {
    return schedule.Timers.empty() ? nullptr : Waitable();
}

void RunDueTimers() {
    // One due timer at a time, looked up afresh after each handler: a handler may stop,
    // start or destroy any timer.
    const std::int64_t now = Now();
    const std::uint64_t pass = ++schedule.Passes;
    for (;;) {
        Timer::Native* due = nullptr;
        for (Timer::Native* timer : schedule.Timers) {
            if (timer->Due <= now && !timer->Running && timer->Pass != pass) {
                due = timer;
                break;
            }
        }
        if (due == nullptr) {
            break;
        }
        due->Pass = pass;
        const std::int64_t interval = Counts(due->Owner->TickInterval());
        due->Due += interval;
        if (due->Due <= now) {
            due->Due = now + interval;
        }
        Arm();
        if (due->Owner->OnTimer) {
            // A copy: the handler may replace itself.
            const std::function<void()> handler = due->Owner->OnTimer;
            due->Running = true;
            Timer::Native* const running = due;
            RunHandler(handler);
            // Still there unless the handler destroyed the timer.
            if (std::find(schedule.Timers.begin(), schedule.Timers.end(), running) !=
                schedule.Timers.end()) {
                running->Running = false;
            }
        }
    }
    Arm();
}

Timer::Timer() : native_(std::make_unique<Native>()) {
    native_->Owner = this;
}

Timer::~Timer() {
    Stop(*native_);
}

void Timer::SetInterval(int milliseconds) {
    interval_ = milliseconds;
    // As with the system timer, a new interval starts the count again.
    if (native_->Enabled) {
        Start(*native_, TickInterval());
    }
}

int Timer::TickInterval() const {
    return TimerInterval(interval_);
}

bool Timer::Enabled() const {
    return native_->Enabled;
}

void Timer::SetEnabled(bool enabled) {
    if (enabled == native_->Enabled) {
        return;
    }
    native_->Enabled = enabled;
    native_->Running = false;
    if (enabled) {
        Start(*native_, TickInterval());
    } else {
        Stop(*native_);
    }
}

} // namespace platform
