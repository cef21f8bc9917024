// The timer keeps the old system timer's pace on the performance counter, whatever the wait's
// own granularity and however long each tick's work takes, and a tick that comes late is
// followed by one, not by a burst of the ticks missed.
#include "platform/forms/Application.h"
#include "platform/forms/Timer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace {

double Seconds() {
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void BusyFor(double seconds) {
    const double end = Seconds() + seconds;
    while (Seconds() < end) {
    }
}

// The times of the ticks of a 1 ms timer (55 ms, as the old system's) for about duration
// seconds, each tick working for work seconds, and the tick numbered stall for stallSeconds.
std::vector<double> TickTimes(double duration, double work, int stall = -1,
                              double stallSeconds = 0) {
    int argc = 0;
    platform::Application application(argc, nullptr);
    platform::Timer timer;
    std::vector<double> times;
    times.reserve(100);
    double start = 0;
    timer.OnTimer = [&] {
        times.push_back(Seconds() - start);
        BusyFor(static_cast<int>(times.size()) == stall ? stallSeconds : work);
        if (Seconds() - start >= duration) {
            timer.SetEnabled(false);
            platform::Application::Terminate();
        }
    };
    timer.SetInterval(1);
    timer.SetEnabled(true);
    start = Seconds();
    application.Run();
    return times;
}

TEST(Timer, KeepsThePaceOfTheOldSystemTimerWhileEachTickWorks) {
    // Work in each tick would slow a timer that counts its interval from the tick's end.
    const std::vector<double> times = TickTimes(2.0, 0.012);
    ASSERT_GE(times.size(), 10u);
    const double rate = static_cast<double>(times.size() - 1) / (times.back() - times.front());
    EXPECT_NEAR(rate, 1000.0 / 55.0, 0.5) << times.size() << " ticks";
    EXPECT_NEAR(times.front(), 0.055, 0.03) << "the first tick comes an interval after enabling";
}

TEST(Timer, ALateTickIsFollowedByOneNotABurst) {
    // The third tick's work takes six intervals: the ticks missed meanwhile are not made up.
    const std::vector<double> times = TickTimes(1.2, 0.0, 3, 0.33);
    ASSERT_GE(times.size(), 6u);
    const double stallEnd = times[2] + 0.33;
    int soonAfter = 0;
    for (const double t : times) {
        soonAfter += t >= stallEnd - 0.001 && t < stallEnd + 0.045 ? 1 : 0;
    }
    EXPECT_LE(soonAfter, 1);
    // From then on one tick per interval, as due times count them (a late wake-up shortens the
    // gap to the next one, but adds no tick).
    const double since = times.back() - times[3];
    EXPECT_NEAR(static_cast<double>(times.size() - 4), since / 0.055, 1.01);
}

TEST(Timer, ANewIntervalOrAStopTakesEffectFromTheTickItComesIn) {
    int argc = 0;
    platform::Application application(argc, nullptr);
    platform::Timer fast;
    platform::Timer slow;
    int fastTicks = 0;
    int slowTicks = 0;
    fast.SetInterval(55);
    slow.SetInterval(200);
    fast.OnTimer = [&] {
        if (++fastTicks == 2) {
            fast.SetEnabled(false);
        }
    };
    slow.OnTimer = [&] {
        ++slowTicks;
        platform::Application::Terminate();
    };
    fast.SetEnabled(true);
    slow.SetEnabled(true);
    EXPECT_TRUE(slow.Enabled());
    application.Run();
    EXPECT_EQ(fastTicks, 2);
    EXPECT_EQ(slowTicks, 1);
    EXPECT_FALSE(fast.Enabled());
    EXPECT_EQ(slow.TickInterval(), 200);
}

} // namespace
