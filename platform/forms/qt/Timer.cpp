/*
 * Ticks by a QTimer whose timeout runs OnTimer, if one is set, through RunHandler. The interval
 * reaches Qt by way of TimerInterval.
 */
#include "platform/forms/Timer.h"

#include "platform/forms/Application.h"

#include <QTimer>

namespace platform {

struct Timer::Native {
    QTimer timer;
};

Timer::Timer() : native_(std::make_unique<Native>()) {
    // Qt's coarse timers may come 5 % early: 19.2 ticks a second instead of 18.2.
    native_->timer.setTimerType(Qt::PreciseTimer);
    native_->timer.setInterval(TimerInterval(interval_));
    QObject::connect(&native_->timer, &QTimer::timeout, [this] {
        if (OnTimer) {
            RunHandler(OnTimer);
        }
    });
}

Timer::~Timer() = default;

void Timer::SetInterval(int milliseconds) {
    // The interval as asked for; TickInterval answers what Qt was given.
    interval_ = milliseconds;
    native_->timer.setInterval(TimerInterval(milliseconds));
}

int Timer::TickInterval() const {
    return native_->timer.interval();
}

bool Timer::Enabled() const {
    return native_->timer.isActive();
}

void Timer::SetEnabled(bool enabled) {
    // Starting a running QTimer again would begin its interval anew.
    if (enabled == Enabled()) {
        return;
    }
    if (enabled) {
        native_->timer.start();
    } else {
        native_->timer.stop();
    }
}

} // namespace platform
