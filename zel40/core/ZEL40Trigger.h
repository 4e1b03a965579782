#pragma once
// The two threads that pace the request scheduler: TTriggerCmdThread wakes it and
// watches the time-outs of the request on the line; TTriggerDTThread makes the shown
// meter clock run. Both only wait, read the scheduler's published ticks and hand
// their results to the main thread (queued calls on the target object).
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zel40 {

// What the threads read of the main thread's state, without a lock.
struct TTriggerShared {
    std::atomic<uint32_t> WrittenTick{0};      // 0: none
    std::atomic<uint32_t> TransmittedTick{0};  // 0: none
    std::atomic<uint32_t> TransmissionTimeOut{1000};
    std::atomic<uint32_t> ResponseTimeOut{5000}; // the port's fixed response time-out
    std::atomic<bool> PortChosen{false};
    std::atomic<bool> Busy{false};            // the main thread changes the ticks
    std::atomic<bool> ClockRunning{false};    // clock known and its base not 0
};

// A manual-reset event.
class TEvent {
public:
    void Set();
    void Reset();
    bool IsSet() const { return set_.load(); }
    // Waits until this or `other` is set or the time passed; true when one is set.
    static bool WaitAny(TEvent& a, TEvent& b, uint32_t ms);

private:
    std::atomic<bool> set_{false};
    static std::mutex mutex_;
    static std::condition_variable cv_;
};

class TTriggerCmdThread {
public:
    // send: post the next request; lost: report communication lost.
    TTriggerCmdThread(QObject* target, TTriggerShared* shared, std::function<void()> send,
                      std::function<void()> lost);
    ~TTriggerCmdThread();
    void Resume();
    void Kick();
    void SetActive(bool on);       // follows automatic sending
    void Terminate();              // ends and joins the thread
    uint32_t Period() const { return period_.load(); }

private:
    void Execute();
    void Post(const std::function<void()>& f);

    QObject* target_;
    TTriggerShared* shared_;
    std::function<void()> send_, lost_;
    std::atomic<uint32_t> period_{900};
    std::atomic<bool> active_{false};
    TEvent terminate_, kick_;
    std::thread thread_;
};

class TTriggerDTThread {
public:
    TTriggerDTThread(QObject* target, TTriggerShared* shared, std::function<void()> tick);
    ~TTriggerDTThread();
    void Resume();
    void Kick();                   // arms the thread and posts a tick at once
    void Disarm() { armed_ = false; }
    void Terminate();

private:
    void Execute();

    QObject* target_;
    TTriggerShared* shared_;
    std::function<void()> tick_;
    std::atomic<bool> armed_{true};
    TEvent terminate_, kick_;
    std::thread thread_;
};

} // namespace zel40
