#pragma once
// TTriggerThread: paces RTM6x's scheduler. It waits for a kick, a stop or its wait
// time, and posts the scheduler tick to the main thread when automatic sending is on
// or the shown meter clock is due; its next wait is at most the base wait and ends at
// the poll's and the clock read's due times and at the next clock display tick.
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "ZEL40Trigger.h"   // TEvent

namespace rtm6x {

struct TTriggerShared;

class TTriggerThread {
public:
    TTriggerThread(QObject* target, const TTriggerShared* shared, std::function<void()> tick,
                   uint32_t baseWaitMs = 100);
    ~TTriggerThread();
    void Resume();
    void Kick();
    void Terminate();   // sets the stop event and joins
    // The wait after a pass at tick `now`, from the shared ticks.
    static uint32_t NextWait(const TTriggerShared& shared, uint32_t now, uint32_t baseWait);
    // Whether a pass at `now` posts the tick.
    static bool TickDue(const TTriggerShared& shared, uint32_t now);

private:
    void Execute();

    QObject* target_;
    const TTriggerShared* shared_;
    std::function<void()> tick_;
    uint32_t baseWait_;
    zel40::TEvent stop_, kick_;
    std::thread thread_;
};

} // namespace rtm6x
