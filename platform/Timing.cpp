/*
 * Turns a millisecond count into a moment on the monotonic clock and arms a one-shot timer again
 * and again until that moment has come; only then does the callback run.
 */
#include "Timing.h"

#include <QCoreApplication>

namespace plat {

Deadline::Deadline(int ms) : at_(Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms)), never_(ms < 0) {}

bool Deadline::Expired() const { return !never_ && Clock::now() >= at_; }

int Deadline::RemainingMs() const
{
    if (never_)
        return -1;
    // With 0.3 ms left this gives 1; cutting off the fraction would give 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

PreciseTimer::PreciseTimer(QObject* parent) : QTimer(parent) { setTimerType(Qt::PreciseTimer); }

namespace {

void Arm(const Deadline& due, const QObject* context, std::function<void()> f)
{
    // The context goes along with each new arming, so destroying it between two rounds still
    // cancels the call.
    QTimer::singleShot(due.RemainingMs(), Qt::PreciseTimer, context, [due, context, f = std::move(f)]() mutable {
        if (!due.Expired())
            Arm(due, context, std::move(f));   // woken a little early: wait out the rest
        else
            f();
    });
}

} // namespace

void SingleShot(int ms, const QObject* context, std::function<void()> f)
{
    Arm(Deadline(ms), context ? context : QCoreApplication::instance(), std::move(f));
}

} // namespace plat
