#pragma once
// RTM6x's link to the RTM-6x: the eleven request slots, the request queue, the frames
// of a parent program, the scheduler that picks the next request, the tick with its
// time-out recovery, and the receive handler that takes whole reply frames out of the
// serial stream and dispatches them.
//
// The main window owns one TRequestLayer and implements its host; windows and dialogs
// fill a slot (Slot(i), then MarkPending) or put a block into the queue and call
// KickScheduler. Everything runs on the main thread but the trigger thread, which
// only reads the published ticks and posts the scheduler tick.
//
// Queue blocks, by their first byte:
//   0, command, data   raw: a frame of the command and the data (command 0: the data
//                      are written as they stand); removed once written
//   1, 2, 4            identification, poll, calibration (parameters of slot 3)
//   3, operation       start/stop
//   5, 8 bytes         clock: the 8 bytes sent when the first is 1 (set), else [0]
//   6, op, freq, time  weighting settings
//   7..11, 96..99, 112 the command with the block's data
// Blocks but raw ones stay at the head until their reply or refusal; others are dropped.
#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "RTM6xDef.h"
#include "TavBusFun.h"
#include "ZiruvavTime.h"

namespace meterlink {
class TComm32QB;
}

namespace rtm6x {

using ziruvav::TDateTime;   // days since 30 Dec 1899; 0: none
class TTriggerThread;

struct TRequestSlot {
    uint8_t Pending = 0;
    uint32_t SendCount = 0;     // sends made while pending
    uint32_t DueTime = 0;       // tick; 0: not periodic
    uint32_t LastSend = 0;      // tick; 0: never
    uint8_t P1 = 0, P2 = 0;
    uint16_t P3 = 0;
    uint32_t P4 = 0;
    uint16_t P5 = 0;
};

struct TParentFrame {
    QByteArray Frame;           // device code already 7
    uint32_t LastSend = 0;
    uint32_t SendCount = 0;
};

// What the link needs of the serial port.
class TRtmPort {
public:
    virtual ~TRtmPort() = default;
    virtual bool IsOpen() const = 0;
    // Hands a frame to the port; false when it did not take it.
    virtual bool Write(const uint8_t* bytes, int count) = 0;
    // The largest frame the port sends whole.
    virtual int SendBufferSize() const = 0;
    // A reply of the meter arrived: no response is awaited, status 0 (connected).
    virtual void ReplyArrived() = 0;
    virtual void IncBusy() = 0;
    virtual void DecBusy() = 0;
};

class TCommRtmPort : public TRtmPort {
public:
    explicit TCommRtmPort(meterlink::TComm32QB* comm) : comm_(comm) {}
    bool IsOpen() const override;
    bool Write(const uint8_t* bytes, int count) override;
    int SendBufferSize() const override;
    void ReplyArrived() override;
    void IncBusy() override;
    void DecBusy() override;

private:
    meterlink::TComm32QB* comm_;
};

// The connected RTM-6x as the main window keeps it (cleared by ResetMeterData).
struct TRtmMeter {
    bool Identified = false;
    bool Connected = false;     // a reply came since the last port error
    uint16_t Status = 0;
    uint8_t FreqCode = 0, TimeCode = 0;
    bool WeightingsKnown = false;
    bool ClockKnown = false;
    uint32_t ClockReplyTick = 0;
    TDateTime ClockBase = 0;    // meter time at the clock reply; 0 none
    uint32_t Duration = 0;
    uint8_t Battery = 0;
    QString Name, Model, InfoLines, Firmware;
    uint16_t Serial = 0, Year = 0;
    bool PollSeen = false;
    int16_t CalLevel = 0, CalFactor = 0;
    bool HasHistory = false, Rtm61 = false, Rtm62 = false;
    QByteArray LastPoll, LastRecording;   // copies of the last 0x82 and 0x89
};

// The identification reply, read within its frame.
struct TRtmIdentification {
    bool HasHistory = false;    // byte 7 bit 0
    QString Name;               // "?" when the frame carries no texts
    QString InfoLines;          // joined by CR LF
    QString Firmware;
    uint16_t Serial = 0, Year = 0;  // 0 when the frame is shorter than 13 bytes
    QByteArray Info;            // bytes 8 .. length - 6 (the texts with their NULs)
};
TRtmIdentification ReadIdentification(const QByteArray& frame);
// The model in an identification name: "RTM-61", "RTM-62", ... ("?" when the series
// name is not in it).
QString ModelOfName(const QString& name);
// Decodes seconds, minutes, hours, day, month, year (uint16) at b; 0 when not a date.
TDateTime DecodeRtmClock(const uint8_t* seven);

// What the request layer asks of and tells the main window; neutral defaults.
class TRtmHost {
public:
    virtual ~TRtmHost() = default;
    // ---- state ----
    virtual bool CalibrationDialogOpen() const { return false; }
    virtual bool ServiceWindowOpen() const { return false; }
    virtual bool MemoryTaskRunning() const { return false; }
    // ---- what happened ----
    virtual void AutoModeChanged(bool /*on*/) {}
    // The status word changed or the meter became connected / not connected.
    virtual void MeterStatusChanged() {}
    // Every reply frame of the meter, after its status word was taken.
    virtual void ReplyStatus() {}
    virtual void ShowResults(const QByteArray& /*poll*/) {}
    // Poll seen, calibration level or factor changed (the about-meter box).
    virtual void MeterInfoChanged() {}
    virtual void ShowRMSSettings(int /*freq*/, int /*time*/) {}
    // A clock reply: its time (0 when it holds none); setConfirmed for byte 7 = 1.
    virtual void MeterClock(TDateTime /*value*/, bool /*setConfirmed*/) {}
    virtual void TickMeterClock(TDateTime /*value*/) {}
    virtual void RecordingSetup(const QByteArray& /*reply*/) {}
    virtual void RecordingUnavailable() {}
    virtual void CalibrationReply(const QByteArray& /*reply*/) {}
    virtual void MemoryReply(const QByteArray& /*reply*/) {}
    virtual void MemoryRefusal(uint8_t /*command*/) {}
    virtual void ServiceReply(const QByteArray& /*reply*/) {}
    // The open service window may ask again for what it still lacks (no kick).
    virtual void ServiceRequestMissing() {}
    virtual void BatteryAnimation(bool /*on*/) {}
    // Another meter answers than before: clock and poll state are reset already.
    virtual void AnotherMeter() {}
    // An identification reply was taken; changed: anything differs from the last one.
    virtual void Identified(bool /*changed*/, const QByteArray& /*info*/) {}
    // A slot stopped after its sixth unanswered send.
    virtual void RequestGaveUp(int /*slot*/) {}
    virtual void ShareFrameRead(const QByteArray& /*frame*/) {}
    virtual void TrafficReceived(const uint8_t* /*bytes*/, int /*count*/) {}
    virtual void TrafficFrame(const QByteArray& /*frame*/) {}
    virtual void TrafficSent(const uint8_t* /*bytes*/, int /*count*/) {}
};

// What the trigger thread reads of the main thread, without a lock.
struct TTriggerShared {
    std::atomic<bool> AutoMode{false};
    std::atomic<uint32_t> PollDue{0};
    std::atomic<uint32_t> ClockDue{0};
    std::atomic<bool> ClockKnown{false};
    std::atomic<bool> ClockBaseSet{false};
    std::atomic<uint32_t> NextDisplayTick{0};
};

class TRequestLayer : public QObject {
    Q_OBJECT
public:
    TRequestLayer(TRtmPort* port, TRtmHost* host, QObject* parent = nullptr);
    ~TRequestLayer() override;

    // The tick count the layer goes by (tests give their own).
    void SetClock(std::function<uint32_t()> now) { now_ = std::move(now); }
    uint32_t Now() const;

    // The trigger thread (base wait 100 ms); Shutdown ends it (the destructor does too).
    void Start();
    void Shutdown();

    // ---- state ----
    TRtmMeter& Meter() { return meter_; }
    const TRtmMeter& Meter() const { return meter_; }
    TRequestSlot& Slot(int i) { return slots_[static_cast<size_t>(i)]; }
    const TRequestSlot& Slot(int i) const { return slots_[static_cast<size_t>(i)]; }
    void MarkPending(int slot) { Slot(slot).Pending = 1; }
    void ClearSlot(int slot) { Slot(slot) = TRequestSlot{}; }
    uint32_t OutstandingSince() const { return outstanding_; }
    void ForgetOutstanding() { outstanding_ = 0; }
    uint32_t ResponseTimeOut() const { return responseTimeOut_; }
    bool AutoMode() const { return auto_; }
    int HoldCount() const { return hold_; }
    const TTriggerShared& Shared() const { return shared_; }

    // ---- sending ----
    void SetAutoMode(bool on);
    void HoldSending() { ++hold_; }
    void ReleaseSending();
    void KickScheduler() { SendNextRequest(0); }
    // The scheduler pass; t = 0 for a kick, else the tick count. True when it sent or
    // found something due.
    bool SendNextRequest(uint32_t t);
    // The scheduler tick the trigger thread posts (only in automatic mode).
    void SchedulerTick();
    // Writes a frame to the port: false when the port did not take it (nothing then
    // counts as sent). The poll's send time and the outstanding time follow.
    bool WritePortFrame(const QByteArray& frame);
    // Senders of the slots, with the parameters of their slot; each skips when its
    // slot was sent less than 100 ms ago. True when the frame went out.
    bool SendSlot(int slot, const QByteArray* blockData = nullptr);
    bool RequestIdentify() { return SendSlot(slIdentify); }
    // Poll timing after a poll reply: due 500 ms after the last poll was sent.
    void SchedulePoll();

    // ---- queue ----
    std::deque<QByteArray>& Queue() { return queue_; }
    void Enqueue(const QByteArray& block);        // at the tail
    void EnqueueHead(const QByteArray& block);
    void ClearRequestQueue();
    void RemoveQueued(uint8_t command);
    bool IsQueued(uint8_t command) const;
    bool QueueBusy() const { return queueBusy_; }

    // zero: all slots cleared; clear: the queue emptied. Then slots 0, 1 and 6 pending,
    // and 8 when the meter records histories.
    void ResetRequestSlots(bool zero, bool clear);
    void ResetAllRequests() { ResetRequestSlots(true, true); }

    // ---- parent frames ----
    // A frame of 6 bytes or more (device code set to 7): false when it is longer than
    // the port sends whole (refused, never cut).
    bool AddParentFrame(const QByteArray& frame);
    void ClearParentFrames() { parent_.clear(); }
    const std::deque<TParentFrame>& ParentFrames() const { return parent_; }

    // ---- the port's events ----
    void ComReceive(const uint8_t* bytes, int count);
    void ComTxdEmpty(const uint8_t* bytes, int count);
    // Drops the bytes held (a port change, or a time-out).
    void DropReceivedBytes();

    // ---- meter state ----
    void ResetMeterData();
    void SetMeterStatus(uint16_t word);
    void ClearMeterStatus();
    // A clock reply's bytes (seconds .. year at `seven`).
    void SetMeterClock(const uint8_t* seven);
    // The running meter clock: base + time since its reply (0 when unknown).
    TDateTime RunningMeterClock() const;
    // The next display tick: now when none is set, else one second later.
    void NextClockTick();
    uint32_t NextDisplayTick() const { return nextDisplayTick_; }

    // Handles one whole frame of the RTM-6x (as the receive loop does).
    void ProcessFrame(const QByteArray& frame);

private:
    // The queue's head is another block (or none): it has not been written yet.
    void NewQueueHead();
    bool HandleQueueHead();
    bool WriteQueueHead();
    void Dispatch(const QByteArray& frame);
    void Identification(const QByteArray& frame);
    void Poll(const QByteArray& frame);
    void Refused(uint8_t command);
    void UpdateShared();
    void TickMeterClock();

    TRtmPort* port_;
    TRtmHost* host_;
    TRtmHost nullHost_;
    std::function<uint32_t()> now_;
    TRtmMeter meter_;
    std::array<TRequestSlot, kSlotCount> slots_{};
    std::deque<QByteArray> queue_;
    bool queueBusy_ = false;
    uint32_t queueHeadSent_ = 0;     // when a block without a slot at the head was sent
    bool headWritten_ = false;       // the head block went out and its reply is awaited
    uint64_t framesWritten_ = 0;
    std::deque<TParentFrame> parent_;
    bool auto_ = false;
    int hold_ = 0;
    uint32_t outstanding_ = 0;
    uint32_t lastPollSend_ = 0;
    uint32_t responseTimeOut_ = 2388;
    uint32_t nextDisplayTick_ = 0;
    meterlink::TFrameBuffer buffer_;
    TTriggerShared shared_;
    std::unique_ptr<TTriggerThread> trigger_;
};

} // namespace rtm6x
