#pragma once
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <functional>

// The private folder of this test run (home, config and runtime folders live below it).
QString TestRootDir();
// The folder that holds the built programs (ZEL_Meter, ZEL_Ziruvav, test helpers ...).
QString ProgramDir();
// `env` for a program that loads the driver plugin (plugins/MeterDriver.cpp), which takes
// the steps ("click NAME;answer OK").
QProcessEnvironment WithMeterDriver(QProcessEnvironment env, const QString& steps);

// Waiting in tests. What another process, a timer or the window system does is waited
// for as the event itself, up to a deadline that only a fault reaches: a busy machine
// makes everything late, never early.
//
// A timer's delay is tested by its least time (a clock started before the action that
// starts the timer, read once the event is seen), never by its most.
//
// Runs the event loop until `done` holds or `timeoutMs` passed; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000);
// Runs the event loop for `ms`: for a test that something does NOT happen meanwhile.
void RunEventsFor(int ms);
// Runs the event loop until `count()` has stayed the same for `quietMs` (each change
// starts that time again), up to `timeoutMs`: for "what was on its way comes, and then
// nothing follows". False when it never came to rest.
bool WaitQuiet(const std::function<long long()>& count, int quietMs, int timeoutMs = 30000);

namespace zeltest {

// How late this thread's event loop has come to its timers since the probe was made: the
// worst lateness of a 10 ms timer, a hold-up still going on included. A test that bounds
// how soon a timed event of this thread comes (a poll every 500 ms) allows that much
// more: a busy machine makes the event late, the probe sees the same.
class LoopLateness {
public:
    LoopLateness()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            worst_ = std::max(worst_, now - last_ - kTickMs);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    qint64 WorstMs() const { return std::max(worst_, clock_.elapsed() - last_ - kTickMs); }

private:
    static constexpr int kTickMs = 10;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, worst_ = 0;
};

} // namespace zeltest
