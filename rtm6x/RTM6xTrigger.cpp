/*
 * Runs a worker loop that waits, asks TickDue whether the scheduler has work and queues the tick
 * to the target's thread. The loop only reads the shared atomics. The target and the shared block
 * are plain pointers and must outlive the thread, which Terminate joins.
 */
#include "RTM6xTrigger.h"

#include "RTM6xRequests.h"
#include "System.h"

#include <QMetaObject>

#include <algorithm>

namespace rtm6x {

TTriggerThread::TTriggerThread(QObject* target, const TTriggerShared* shared, std::function<void()> tick,
                               uint32_t baseWaitMs)
    : target_(target), shared_(shared), tick_(std::move(tick)), baseWait_(baseWaitMs)
{
}

TTriggerThread::~TTriggerThread() { Terminate(); }

void TTriggerThread::Resume()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { Execute(); });
}

void TTriggerThread::Kick() { kick_.Set(); }

void TTriggerThread::Terminate()
{
    stop_.Set();
    if (thread_.joinable())
        thread_.join();
}

bool TTriggerThread::TickDue(const TTriggerShared& s, uint32_t now)
{
    if (s.AutoMode.load())
        return true;
    // The signed difference survives a counter wrap; a NextDisplayTick of 5000 is due from 6000.
    return s.ClockKnown.load() && s.ClockBaseSet.load() &&
           static_cast<int32_t>(now - (s.NextDisplayTick.load() + 1000)) >= 0;
}

uint32_t TTriggerThread::NextWait(const TTriggerShared& s, uint32_t now, uint32_t baseWait)
{
    uint32_t wait = baseWait;
    auto shorten = [&](uint32_t due) {
        // Due at 1030 with now 1000 cuts a wait of 100 to 30. A time already past shortens
        // nothing, so the loop does not spin.
        const int32_t left = static_cast<int32_t>(due - now);
        if (left > 0)
            wait = std::min(wait, static_cast<uint32_t>(left));
    };
    // A due tick of 0 means that none is set.
    if (const uint32_t d = s.PollDue.load())
        shorten(d);
    if (const uint32_t d = s.ClockDue.load())
        shorten(d);
    if (s.ClockKnown.load())
        shorten(s.NextDisplayTick.load() + 1000);
    return wait;
}

void TTriggerThread::Execute()
{
    uint32_t wait = baseWait_;
    for (;;) {
        zel40::TEvent::WaitAny(stop_, kick_, wait);
        if (stop_.IsSet())
            break;
        // Reset before the state is read, so a kick during this pass ends the next wait at once.
        kick_.Reset();
        const uint32_t now = plat::GetTickCount();
        if (TickDue(*shared_, now) && !stop_.IsSet() && tick_)
            QMetaObject::invokeMethod(target_, tick_, Qt::QueuedConnection);
        wait = NextWait(*shared_, plat::GetTickCount(), baseWait_);
    }
}

} // namespace rtm6x
