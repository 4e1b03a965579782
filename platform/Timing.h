#pragma once
// Timers and waits that never end before their time. Qt's default (coarse) timers may fire up
// to 5 % early; every time-out, wait, re-send and repeat of the programs runs on these instead.
#include <QTimer>
#include <chrono>
#include <functional>

namespace plat {

// A moment some milliseconds ahead on the monotonic clock (nanosecond exact).
class Deadline {
public:
    using Clock = std::chrono::steady_clock;
    // ms < 0: a deadline that never comes.
    explicit Deadline(int ms);
    bool Expired() const;
    // What is left in whole milliseconds, rounded up, so that a wait of this long never ends
    // before the deadline; 0 once it has passed, -1 for a deadline that never comes.
    int RemainingMs() const;

private:
    Clock::time_point at_;
    bool never_ = false;
};

// A QTimer on the precise clock: an interval of n ms never ends in less.
class PreciseTimer : public QTimer {
public:
    explicit PreciseTimer(QObject* parent = nullptr);
};

// Calls `f` in the thread of `context` once `ms` milliseconds have passed, never sooner;
// not at all when `context` is destroyed first (no context: the application object).
void SingleShot(int ms, const QObject* context, std::function<void()> f);

} // namespace plat
