/*
 * Both ends of a simulated line work on one shared state under its mutex. The test queues incoming
 * bytes and error events, which wake a reader blocked in WaitEvent; the reader then takes the
 * bytes with Read, while Write only appends to a log the test can copy. That state outlives each
 * port, so the log, settings and open count carry over when the line is reopened.
 */
#pragma once
// A serial port in memory, for line settings and modem lines a pseudo-terminal cannot
// take. The test holds the FakeLine; the component holds the port.
#include "SerialPort.h"

#include <QStringList>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct FakeLine {
    std::mutex m;
    std::condition_variable cv;
    std::deque<uint8_t> rx;
    std::vector<uint8_t> written;
    unsigned events = 0;            // break / line error to report next
    bool interrupted = false;
    bool cts = true, dsr = true, rts = false, dtr = false;
    plat::SerialLineSettings line;
    int opens = 0;
    bool open = false;

    void Receive(const std::vector<uint8_t>& bytes)
    {
        std::lock_guard<std::mutex> g(m);
        rx.insert(rx.end(), bytes.begin(), bytes.end());
        cv.notify_all();
    }
    void Raise(unsigned ev)
    {
        std::lock_guard<std::mutex> g(m);
        events |= ev;
        cv.notify_all();
    }
    std::vector<uint8_t> Written()
    {
        std::lock_guard<std::mutex> g(m);
        return written;
    }
};

class FakePort : public plat::SerialPort {
public:
    explicit FakePort(std::shared_ptr<FakeLine> l) : l_(std::move(l)) {}
    // Frees the line for the next open; an opener that checks this flag would otherwise keep
    // refusing it.
    ~FakePort() override
    {
        std::lock_guard<std::mutex> g(l_->m);
        l_->open = false;
    }
    bool SetLine(const plat::SerialLineSettings& line) override
    {
        // Refused before anything is stored, so the previous settings stay in force: 4 data bits
        // fail, 5 pass.
        if (line.dataBits < 5)
            return false;
        std::lock_guard<std::mutex> g(l_->m);
        l_->line = line;
        return true;
    }
    bool GetLine(plat::SerialLineSettings& line) const override
    {
        std::lock_guard<std::mutex> g(l_->m);
        line = l_->line;
        return true;
    }
    unsigned WaitEvent(int timeoutMs) override
    {
        std::unique_lock<std::mutex> lk(l_->m);
        // The condition is checked before sleeping, so bytes queued earlier return at once. A
        // negative timeout waits 100 seconds, not forever.
        l_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs < 0 ? 100000 : timeoutMs),
                        [this] { return interrupted_ || !l_->rx.empty() || l_->events; });
        // Interruption wins over pending bytes and events, and is not reset: later waits on this
        // port also return 0.
        if (interrupted_)
            return 0;
        unsigned ev = l_->events;
        // Events are reported once, but SerialRxChar comes from the queue and repeats until Read
        // empties it.
        l_->events = 0;
        if (!l_->rx.empty())
            ev |= plat::SerialRxChar;
        return ev;
    }
    int BytesWaiting() override
    {
        std::lock_guard<std::mutex> g(l_->m);
        return static_cast<int>(l_->rx.size());
    }
    int Read(uint8_t* to, int max) override
    {
        std::lock_guard<std::mutex> g(l_->m);
        int n = 0;
        while (n < max && !l_->rx.empty()) {
            to[n++] = l_->rx.front();
            l_->rx.pop_front();
        }
        return n;
    }
    int Write(const uint8_t* from, int n, int) override
    {
        std::lock_guard<std::mutex> g(l_->m);
        // Takes all n bytes at once whatever cts says, so holding data back is up to the caller.
        l_->written.insert(l_->written.end(), from, from + n);
        return n;
    }
    void Purge(bool rx, bool) override
    {
        std::lock_guard<std::mutex> g(l_->m);
        // Pending events and the written log survive a purge.
        if (rx)
            l_->rx.clear();
    }
    void Interrupt() override
    {
        std::lock_guard<std::mutex> g(l_->m);
        interrupted_ = true;
        l_->cv.notify_all();
    }
    bool SetRts(bool on) override { std::lock_guard<std::mutex> g(l_->m); l_->rts = on; return true; }
    bool SetDtr(bool on) override { std::lock_guard<std::mutex> g(l_->m); l_->dtr = on; return true; }
    bool Cts() override { std::lock_guard<std::mutex> g(l_->m); return l_->cts; }
    bool Dsr() override { std::lock_guard<std::mutex> g(l_->m); return l_->dsr; }

private:
    std::shared_ptr<FakeLine> l_;
    bool interrupted_ = false;
};
