#pragma once
// The old library's timer: an interval, an enabled state and a handler run at every tick. The
// old system timer kept its pace exactly; so does this one, to the millisecond.

#include <functional>
#include <memory>

namespace platform {

class Timer {
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // The interval as asked, in milliseconds. Ticks come no more often than the system's
    // granularity allows (TimerInterval): TickInterval is the pace they come at.
    int Interval() const { return interval_; }
    void SetInterval(int milliseconds);
    int TickInterval() const;

    // An enabled timer ticks; enabling one that already ticks changes nothing.
    bool Enabled() const;
    void SetEnabled(bool enabled);

    // Run at every tick through the default error report.
    std::function<void()> OnTimer;

    struct Native;

private:
    std::unique_ptr<Native> native_;
    int interval_ = 1000;
};

} // namespace platform
