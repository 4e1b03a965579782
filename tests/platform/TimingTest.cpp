// Timers and waits never end before their time.
#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <vector>

#include "TestEnv.h"
#include "Timing.h"

using namespace std::chrono;
using Clock = steady_clock;

TEST(Timing, SingleShotsAndPreciseTimersNeverFireEarly)
{
    // Several at once, up to the 2000 ms of a close answer's wait, and a 100 ms tick beside
    // them: each single shot not before its time, the n-th tick not before n intervals.
    const int waits[] = {1, 40, 250, 1000, 2000};
    std::vector<Clock::duration> fired(std::size(waits), Clock::duration::min());
    std::vector<Clock::time_point> ticks;
    QObject context;
    plat::PreciseTimer every;
    every.setInterval(100);
    QObject::connect(&every, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
    const auto start = Clock::now();
    for (size_t i = 0; i < std::size(waits); ++i)
        plat::SingleShot(waits[i], &context, [&fired, i, start] { fired[i] = Clock::now() - start; });
    const auto tickStart = Clock::now();
    every.start();

    ASSERT_TRUE(WaitUntil([&] { return fired.back() != Clock::duration::min() && ticks.size() >= 25; }, 15000));
    for (size_t i = 0; i < std::size(waits); ++i)
        EXPECT_GE(fired[i], milliseconds(waits[i])) << waits[i] << " ms";
    for (size_t n = 0; n < ticks.size(); ++n)
        EXPECT_GE(ticks[n] - tickStart, milliseconds(100 * (n + 1))) << "tick " << n + 1;

    // A single shot whose object went first does nothing.
    bool late = false;
    {
        QObject gone;
        plat::SingleShot(20, &gone, [&late] { late = true; });
    }
    bool after = false;
    plat::SingleShot(60, &context, [&after] { after = true; });
    ASSERT_TRUE(WaitUntil([&] { return after; }));
    EXPECT_FALSE(late);
}
