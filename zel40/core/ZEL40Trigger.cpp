/*
 * Two background threads wait on events with a time-out and post callbacks to the target object's
 * thread. The first looks at the published ticks on each turn and chooses between asking for the
 * next request, giving up an unsent one and reporting a lost reply. The second posts a clock tick
 * about once a second while it is armed. Kick cuts a wait short, and Terminate must finish before
 * the shared state goes away.
 */
#include "ZEL40Trigger.h"

#include "System.h"

#include <QMetaObject>

namespace zel40 {

// One mutex and one condition variable serve every event, which lets a single wait cover two of
// them. Each Set therefore wakes all waiters, and each tests its own pair again.
std::mutex TEvent::mutex_;
std::condition_variable TEvent::cv_;

void TEvent::Set()
{
    {
        // Setting the flag under the lock closes the gap between a waiter's test and its sleep,
        // where the notification would otherwise be lost.
        std::lock_guard<std::mutex> g(mutex_);
        set_ = true;
    }
    cv_.notify_all();
}

void TEvent::Reset()
{
    std::lock_guard<std::mutex> g(mutex_);
    set_ = false;
}

bool TEvent::WaitAny(TEvent& a, TEvent& b, uint32_t ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns the predicate's value, so false means the time ran out. The events stay set until
    // Reset.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return a.set_.load() || b.set_.load(); });
}

// ---------------------------------------------------------------- command thread

TTriggerCmdThread::TTriggerCmdThread(QObject* target, TTriggerShared* shared, std::function<void()> send,
                                     std::function<void()> lost)
    : target_(target), shared_(shared), send_(std::move(send)), lost_(std::move(lost))
{
}

TTriggerCmdThread::~TTriggerCmdThread() { Terminate(); }

void TTriggerCmdThread::Resume()
{
    // A second call while the thread exists does nothing. After Terminate a new thread would end
    // at once, as terminate_ is never reset.
    if (!thread_.joinable())
        thread_ = std::thread([this] { Execute(); });
}

void TTriggerCmdThread::Kick() { kick_.Set(); }

void TTriggerCmdThread::SetActive(bool on) { active_ = on; }

void TTriggerCmdThread::Terminate()
{
    // Set before the join, or the join would wait for a loop that has no reason to end.
    terminate_.Set();
    if (thread_.joinable())
        thread_.join();
}

void TTriggerCmdThread::Post(const std::function<void()>& f)
{
    // The queued call runs in the target's thread from its event loop, so this thread never waits
    // for the callback.
    if (!terminate_.IsSet() && f)
        QMetaObject::invokeMethod(target_, f, Qt::QueuedConnection);
}

void TTriggerCmdThread::Execute()
{
    while (!terminate_.IsSet()) {
        TEvent::WaitAny(terminate_, kick_, period_.load());
        if (terminate_.IsSet())
            break;
        // The main thread is changing the ticks: look again at once.
        while (shared_->Busy.load() && !terminate_.IsSet())
            std::this_thread::yield();
        // Reset before the ticks are read: a kick that arrives later stays set and makes the next
        // wait return at once.
        kick_.Reset();
        if (!active_.load() || !shared_->PortChosen.load()) {
            period_ = 900;
            continue;
        }
        const uint32_t now = plat::GetTickCount();
        // Not const, because the exchange below writes the found value into it when it fails. It
        // clears the tick only if it is still the one judged here, so a newer request keeps its
        // own.
        uint32_t written = shared_->WrittenTick.load();
        const uint32_t transmitted = shared_->TransmittedTick.load();
        const uint32_t txLimit = shared_->TransmissionTimeOut.load();
        // Unsigned differences survive the wrap of the tick count: from 0xFFFFFFF6 to 5 is 15 ms.
        if (written == 0 && transmitted == 0) {
            period_ = 900;
            Post(send_);
        } else if (written != 0 && now - written > txLimit) {
            // Handed to the port but never sent: given up, the next turn follows.
            shared_->WrittenTick.compare_exchange_strong(written, 0);
            period_ = txLimit > 0 ? txLimit : 900;
            Post(send_);
        } else if (transmitted != 0 && now - transmitted > shared_->ResponseTimeOut.load() + 1000) {
            // With the default time-out a reply counts as lost after more than 5000 + 1000 ms.
            period_ = 900;
            Post(lost_);
        }
    }
}

// ---------------------------------------------------------------- clock thread

TTriggerDTThread::TTriggerDTThread(QObject* target, TTriggerShared* shared, std::function<void()> tick)
    : target_(target), shared_(shared), tick_(std::move(tick))
{
}

TTriggerDTThread::~TTriggerDTThread() { Terminate(); }

void TTriggerDTThread::Resume()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { Execute(); });
}

void TTriggerDTThread::Kick() { kick_.Set(); }

void TTriggerDTThread::Terminate()
{
    terminate_.Set();
    if (thread_.joinable())
        thread_.join();
}

void TTriggerDTThread::Execute()
{
    while (!terminate_.IsSet()) {
        // A kick ends this wait early, so the next second is counted from the kick.
        TEvent::WaitAny(terminate_, kick_, 1000);
        if (kick_.IsSet()) {
            kick_.Reset();
            armed_ = true;
        }
        if (armed_.load() && shared_->PortChosen.load() && shared_->ClockRunning.load() && !terminate_.IsSet())
            QMetaObject::invokeMethod(target_, tick_, Qt::QueuedConnection);
    }
}

} // namespace zel40
