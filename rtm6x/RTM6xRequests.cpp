/*
 * Decides what goes to the meter next and turns its reply frames into meter state and calls on the
 * host. SchedulerTick, called back by the trigger, handles the response time-out, the periodic
 * requests and the running clock. SendNextRequest serves parent frames first, then the queue's
 * head, then the slots, and their writes meet in WritePortFrame, which starts the time-out.
 * ComReceive cuts frames out of the receive buffer for ProcessFrame, which ends the wait, removes
 * the answered request, stores the status and then calls Dispatch. Replies mark further slots as
 * pending, which keeps the cycle going.
 */
#include "RTM6xRequests.h"

#include "Comm32QB.h"
#include "Cp1250.h"
#include "PortLink.h"
#include "RTM6xFun.h"
#include "RTM6xMemory.h"
#include "RTM6xTrigger.h"
#include "System.h"
#include "ZEL40Def.h"

#include <algorithm>
#include <exception>

namespace rtm6x {

using meterlink::TComm32QB;

namespace {
constexpr uint32_t kPollPeriod = 500;
constexpr uint32_t kClockPeriod = 300000;
constexpr uint32_t kOtherPeriod = 1000;
// Milliseconds between two sends of the same slot, or of the same queue head for commands without
// a slot.
constexpr uint32_t kSendGap = 100;
constexpr uint32_t kParentResend = 3000;
constexpr int kGiveUpAfter = 5;          // a slot sent more than this often stops

// Stored tick values use 0 for "not set", so a real tick of 0 is moved by one millisecond.
uint32_t NonZero(uint32_t t) { return t ? t : 1; }
// The signed difference keeps the comparison right when the tick counter wraps: with due 5 and now
// 0xFFFFFFFE it gives -7, so not reached. The two times must lie less than 2^31 ms, about 24 days,
// apart.
bool Reached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }
const uint8_t* Bytes(const QByteArray& f) { return reinterpret_cast<const uint8_t*>(f.constData()); }

// The smallest reply that holds what the main window reads of it.
int MinimumLength(uint8_t code)
{
    // A length covers the last byte read plus the closing byte: the clock's seven bytes at 8..14
    // give 16. Memory and identification replies fall under the default, because their readers
    // check the longer layouts themselves.
    switch (code) {
    case kReplyRefused: return 9;
    case ReplyCodeOf(cmdPoll): return 45;        // fields up to the battery code at 43
    case ReplyCodeOf(cmdClock): return 16;
    case ReplyCodeOf(cmdSettings): return 11;
    case ReplyCodeOf(cmdRecording): return 22;
    case ReplyCodeOf(cmdParameters): return 9;
    default: return 8;                           // the status word
    }
}

// A NUL-ended text of [from, end), bounded by end.
QString TextAt(const QByteArray& f, int from, int end, int* next)
{
    // Without a NUL the text runs up to end and next becomes end + 1. ReadIdentification relies on
    // this to tell an unterminated text from one whose NUL is the last byte before end.
    int i = from;
    while (i < end && f[i] != '\0')
        ++i;
    *next = i + 1;
    return plat::FromCp1250(f.mid(from, i - from));
}
} // namespace

// ---------------------------------------------------------------- port

bool TCommRtmPort::IsOpen() const { return comm_ && comm_->PortHandle() != nullptr; }
bool TCommRtmPort::Write(const uint8_t* bytes, int count) { return comm_ && comm_->Write(bytes, count); }
// Without a port component the size is 0, so WritePortFrame refuses the frame before trying to
// write.
int TCommRtmPort::SendBufferSize() const { return comm_ ? comm_->SizeBufTXD() : 0; }
void TCommRtmPort::ReplyArrived()
{
    if (!comm_)
        return;
    comm_->AwaitingResponse = false;
    comm_->SetStatus(meterlink::psConnected);
}
void TCommRtmPort::IncBusy()
{
    if (comm_)
        comm_->IncBusy();
}
void TCommRtmPort::DecBusy()
{
    if (comm_)
        comm_->DecBusy();
}

// ---------------------------------------------------------------- replies read

TRtmIdentification ReadIdentification(const QByteArray& f)
{
    TRtmIdentification r;
    const int n = int(f.size());
    r.HasHistory = n > 7 && (uint8_t(f[7]) & 1);
    if (n < 10) {
        r.Name = QStringLiteral("?");
        return r;
    }
    // The texts end 5 bytes before the frame's end, where serial and year stand; a
    // frame too short for them holds only texts, up to its closing byte.
    const bool tail = n >= 13;
    // In a frame of 40 bytes the texts fill 8..34, the serial number stands at 35, the year at 37
    // and the closing byte at 39.
    const int end = tail ? n - 5 : n - 1;
    if (tail) {
        r.Serial = Le16(f, n - 5);
        r.Year = Le16(f, n - 3);
        r.Info = f.mid(8, n - 13);
    }
    int next = 8;
    r.Name = TextAt(f, 8, end, &next);
    if (!tail)
        return r;
    QStringList lines;
    // For "A", "B" and "C", each with its NUL, from 8 to an end of 14, A is the name, B leaves
    // next at 12 and becomes an info line, and C leaves it at 14 and becomes the firmware.
    while (next < end) {
        const QString t = TextAt(f, next, end, &next);
        if (next == end)          // the text whose NUL stands right before the tail
            r.Firmware = t;
        else
            lines << t;
    }
    r.InfoLines = lines.join(QStringLiteral("\r\n"));
    return r;
}

QString ModelOfName(const QString& name)
{
    QString series = zel40::DeviceNameOfCode(kDeviceRtm);
    // The last character of the device name is cut off and the one found in the meter's name is
    // taken instead. If the series is "RTM-6", a name containing "RTM-61" gives "RTM-61".
    series.chop(1);
    // An empty series would be found at position 0 of whatever name is given, so it counts as not
    // found.
    const qsizetype at = series.isEmpty() ? -1 : name.indexOf(series);
    return at < 0 ? QStringLiteral("?") : name.mid(at, series.size() + 1);
}

TDateTime DecodeRtmClock(const uint8_t* b)
{
    TDateTime date = 0, time = 0;
    // The bytes run from second, minute, hour, day and month to a two-byte year. An impossible
    // date or time gives 0, which the clock code takes for "no clock".
    const int year = b[5] | (b[6] << 8);
    if (!ziruvav::TryEncodeDate(year, b[4], b[3], &date) || !ziruvav::TryEncodeTime(b[2], b[1], b[0], 0, &time))
        return 0;
    return date + time;
}

// ---------------------------------------------------------------- layer

TRequestLayer::TRequestLayer(TRtmPort* port, TRtmHost* host, QObject* parent)
    : QObject(parent), port_(port), host_(host ? host : &nullHost_)
{
    // The time for both buffers at 9600 baud 8N1 (the line assumed before a port opens),
    // the component's maximum response time and its inter-byte time-out.
    responseTimeOut_ = uint32_t(meterlink::TransferTimeMs(meterlink::br009600, meterlink::dbEight,
                                                          meterlink::pbNone, meterlink::sbOne, 1024 + 1024)) +
                       250 + 5;
}

// The trigger's callback uses this object, so the trigger must be gone before the members are
// destroyed.
TRequestLayer::~TRequestLayer() { Shutdown(); }

// A clock set in now_ replaces the system tick count; both are 32-bit milliseconds that may wrap.
uint32_t TRequestLayer::Now() const { return now_ ? now_() : plat::GetTickCount(); }

void TRequestLayer::Start()
{
    // A second call keeps the running trigger. After Shutdown a new one can be started.
    if (trigger_)
        return;
    trigger_ = std::make_unique<TTriggerThread>(this, &shared_, [this] { SchedulerTick(); });
    trigger_->Resume();
}

void TRequestLayer::Shutdown()
{
    if (trigger_) {
        trigger_->Terminate();
        trigger_.reset();
    }
}

void TRequestLayer::UpdateShared()
{
    // The trigger works from this copy, so a change to one of these fields has to be followed by a
    // call here, or it goes on with the old times.
    shared_.AutoMode = auto_;
    shared_.PollDue = slots_[slPoll].DueTime;
    shared_.ClockDue = slots_[slClock].DueTime;
    shared_.ClockKnown = meter_.ClockKnown;
    shared_.ClockBaseSet = meter_.ClockBase != 0;
    shared_.NextDisplayTick = nextDisplayTick_;
}

void TRequestLayer::SetAutoMode(bool on)
{
    auto_ = on;
    // The constructor puts nullHost_ in place of a null host, so host calls go out without a
    // check.
    host_->AutoModeChanged(on);
    UpdateShared();
    if (trigger_)
        trigger_->Kick();
}

void TRequestLayer::ReleaseSending()
{
    // Holds are counted so that they can nest. The trigger is kicked once the last one is gone, to
    // make up for periodic requests held back meanwhile.
    if (hold_ > 0)
        --hold_;
    if (hold_ == 0 && auto_ && trigger_)
        trigger_->Kick();
}

// ---------------------------------------------------------------- writing

bool TRequestLayer::WritePortFrame(const QByteArray& frame)
{
    // Frames larger than the send buffer are refused here, before a byte goes out. Nothing below
    // is recorded unless the port took the frame.
    if (frame.isEmpty() || frame.size() > port_->SendBufferSize())
        return false;
    if (!port_->Write(Bytes(frame), int(frame.size())))
        return false;
    ++framesWritten_;
    const uint32_t now = Now();
    // The command byte is looked at rather than the caller, so polls from the parent or from a raw
    // block also push back the next periodic poll.
    if (frame.size() > 3 && uint8_t(frame[3]) == cmdPoll)
        lastPollSend_ = NonZero(now);
    // The time of the first unanswered write is kept. Replacing it at each write would let steady
    // sending put off the time-out without end.
    if (outstanding_ == 0)
        outstanding_ = NonZero(now);
    return true;
}

bool TRequestLayer::SendSlot(int slot, const QByteArray* block)
{
    if (slot < 0 || slot >= kSlotCount)
        return false;
    TRequestSlot& s = slots_[size_t(slot)];
    const uint32_t now = Now();
    // A refused send leaves the slot pending, so a later pass tries it again.
    if (s.LastSend != 0 && now - s.LastSend < kSendGap)
        return false;
    const uint8_t command = kSlotCommand[size_t(slot)];
    QByteArray d;
    // The meaning of P1 to P5 depends on the slot. For history data, P1 = 2, P4 = 300 and P5 = 10
    // give the bytes 02 2C 01 00 00 0A 00.
    switch (slot) {
    case slIdentify:
    case slPoll:
        break;
    case slStartStop:
        d.append(char(s.P1));
        break;
    case slCalibration:
        d.append(char(s.P2));
        // The word P3 goes along for P2 = 1 alone; other values are sent as a single byte.
        if (s.P2 == 1)
            PutLe16(d, s.P3);
        break;
    case slSettings:
        d.append(char(s.P1));
        if (s.P1 != 0) {
            d.append(char(s.P2));
            d.append(char(s.P3 & 0xFF));
        }
        break;
    case slDelete:
    case slMemory:
        d.append(char(s.P1));
        PutLe16(d, s.P3);
        PutLe16(d, uint16_t(s.P4 & 0xFFFF));
        break;
    case slClock:
        d.append(char(0));
        break;
    case slRecording:
        d.append(char(2));
        break;
    case slHistoryList:
        d.append(char(s.P1));
        break;
    case slHistoryData:
        d.append(char(s.P1));
        PutLe32(d, s.P4);
        PutLe16(d, s.P5);
        break;
    default:
        break;
    }
    // A queued block brings its own data, which replaces what was built from the slot's
    // parameters.
    if (block)
        d = *block;
    if (!WritePortFrame(MakeFrame(command, d)))
        return false;
    // Recorded after a successful write, so a port that takes nothing uses up no attempts.
    s.LastSend = NonZero(now);
    // Periodic sends of a slot that is not pending do not count towards giving up.
    if (s.Pending)
        ++s.SendCount;
    return true;
}

void TRequestLayer::SchedulePoll()
{
    const uint32_t now = Now();
    // With the last poll sent at 10000, a call at 10200 gives 10500, and one at 10700 gives 10700,
    // so a slow reply is followed by a poll without further delay.
    uint32_t due = lastPollSend_ + kPollPeriod;
    if (lastPollSend_ == 0 || Reached(now, due))
        due = now;
    slots_[slPoll].DueTime = NonZero(due);
    UpdateShared();
    if (trigger_)
        trigger_->Kick();
}

// ---------------------------------------------------------------- queue

void TRequestLayer::Enqueue(const QByteArray& block)
{
    // While this flag is set, SendNextRequest leaves the queue's head alone. The other changes to
    // the queue set it too.
    queueBusy_ = true;
    queue_.push_back(block);
    queueBusy_ = false;
}

void TRequestLayer::EnqueueHead(const QByteArray& block)
{
    queueBusy_ = true;
    queue_.push_front(block);
    // Without this the new head would inherit the written mark of the block it displaced and wait
    // for a reply to something not yet sent.
    NewQueueHead();
    queueBusy_ = false;
}

void TRequestLayer::NewQueueHead()
{
    // Send time and written mark belong to the front block alone, so this has to follow a change
    // of the front.
    queueHeadSent_ = 0;
    headWritten_ = false;
}

void TRequestLayer::ClearRequestQueue()
{
    queueBusy_ = true;
    queue_.clear();
    NewQueueHead();
    queueBusy_ = false;
}

void TRequestLayer::RemoveQueued(uint8_t command)
{
    queueBusy_ = true;
    // Tested before the erase, since afterwards another block stands in front. Raw blocks start
    // with 0 and carry their command in the second byte, so they are not matched here.
    const bool head = !queue_.empty() && !queue_.front().isEmpty() && uint8_t(queue_.front()[0]) == command;
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [command](const QByteArray& b) { return !b.isEmpty() && uint8_t(b[0]) == command; }),
                 queue_.end());
    if (head)
        NewQueueHead();
    queueBusy_ = false;
}

bool TRequestLayer::IsQueued(uint8_t command) const
{
    return std::any_of(queue_.begin(), queue_.end(),
                       [command](const QByteArray& b) { return !b.isEmpty() && uint8_t(b[0]) == command; });
}

bool TRequestLayer::HandleQueueHead()
{
    // A block already written waits for its reply before it goes again: a second copy
    // would bring a second reply of the same command, taken for the reply of the next
    // block of that command (a write after "enter service mode" would go out once the
    // meter had left it again). A frame that answers something else, or the response
    // time-out's recovery, lets it go again.
    if (headWritten_ && outstanding_ != 0)
        return true;
    const bool raw = !queue_.front().isEmpty() && queue_.front()[0] == 0;   // removed once written
    // WriteQueueHead returns true even when nothing went out, so the frame counter shows whether
    // the block was really written.
    const uint64_t written = framesWritten_;
    const bool result = WriteQueueHead();
    if (framesWritten_ != written && !raw)
        headWritten_ = true;
    return result;
}

bool TRequestLayer::WriteQueueHead()
{
    // A copy, because dropHead removes the original while its data may still be in use.
    const QByteArray block = queue_.front();
    const uint8_t kind = block.isEmpty() ? 255 : uint8_t(block[0]);
    auto dropHead = [this] {
        queueBusy_ = true;
        queue_.pop_front();
        NewQueueHead();
        queueBusy_ = false;
    };
    switch (kind) {
    case 0: {
        // Raw: kept for the next pass while the port does not take it; dropped when it
        // can never go out whole.
        const uint8_t command = block.size() > 1 ? uint8_t(block[1]) : 0;
        const QByteArray data = block.mid(2);
        // A raw block 00 07 followed by data becomes a frame of command 7. With 00 00 in front,
        // the rest is already a complete frame and goes out unchanged.
        const QByteArray frame = command != 0 ? MakeFrame(command, data) : data;
        if (frame.isEmpty() || frame.size() > port_->SendBufferSize())
            dropHead();
        else if (WritePortFrame(frame))
            dropHead();
        return true;
    }
    case cmdIdentify:
        SendSlot(slIdentify);
        return true;
    case cmdPoll:
        SendSlot(slPoll);
        return true;
    case cmdCalibration:
        // The block supplies just the command here. The data come from the slot's P2 and P3, which
        // must be set before the block is queued.
        SendSlot(slCalibration);
        return true;
    case cmdStartStop: {
        const QByteArray d(1, block.size() > 1 ? block[1] : char(0));
        SendSlot(slStartStop, &d);
        return true;
    }
    case cmdClock: {
        const QByteArray set = block.mid(1, 8);
        // Eight bytes starting with 1 set the clock. Anything else, including a cut-off block,
        // turns into a plain read with data 0.
        const QByteArray d = set.size() == 8 && uint8_t(set[0]) == 1 ? set : QByteArray(1, '\0');
        SendSlot(slClock, &d);
        return true;
    }
    case cmdSettings: {
        QByteArray d(1, block.size() > 1 ? block[1] : char(0));
        // A non-zero first byte needs two more bytes, and missing ones are filled with 0.
        if (d[0] != 0)
            d += block.mid(2, 2).leftJustified(2, '\0');
        SendSlot(slSettings, &d);
        return true;
    }
    case cmdDelete:
    case cmdMemory:
    case cmdRecording:
    case cmdHistoryHeader:
    case cmdHistoryData: {
        const QByteArray d = block.mid(1);
        SendSlot(SlotOfCommand(kind), &d);
        return true;
    }
    case cmdService:
    case cmdParameters:
    case cmdContrast:
    case cmdSerial:
    case cmdFlash: {
        const uint32_t now = Now();
        // These commands have no slot to remember the last send, so the gap is kept with the
        // queue's head.
        if (queueHeadSent_ != 0 && now - queueHeadSent_ < kSendGap)
            return true;
        if (WritePortFrame(MakeFrame(kind, block.mid(1))))
            queueHeadSent_ = NonZero(now);
        return true;
    }
    default:
        // An unknown or empty block would get no reply to remove it and would block the queue, so
        // it is dropped.
        dropHead();
        return true;
    }
}

void TRequestLayer::ResetRequestSlots(bool zero, bool clear)
{
    // The pending marks are set last, since zeroing the slots would wipe them. Without zero, the
    // slots keep their parameters, due times and send counts.
    if (clear)
        ClearRequestQueue();
    if (zero)
        slots_.fill(TRequestSlot{});
    slots_[slIdentify].Pending = 1;
    slots_[slPoll].Pending = 1;
    slots_[slClock].Pending = 1;
    slots_[slRecording].Pending = meter_.HasHistory ? 1 : 0;
    UpdateShared();
}

// ---------------------------------------------------------------- scheduler

bool TRequestLayer::SendNextRequest(uint32_t t)
{
    const uint32_t now = Now();
    // 1. Frames of the parent first: nothing else goes out while one waits.
    while (!parent_.empty()) {
        TParentFrame& h = parent_.front();
        if (h.Frame.isEmpty()) {
            parent_.pop_front();
            continue;
        }
        // A parent frame goes out at once and then up to three more times at 3 second steps, at
        // about 0, 3, 6 and 9 seconds. With the count at 4 it is removed, so a silent meter does
        // not hold up the other requests. A failed write does not count.
        if (h.SendCount == 0 || (now - h.LastSend >= kParentResend && h.SendCount <= 3)) {
            if (WritePortFrame(h.Frame)) {
                h.LastSend = NonZero(now);
                ++h.SendCount;
            }
        } else if (h.SendCount > 3) {
            parent_.pop_front();
        }
        return true;
    }
    // 2. The queue's head.
    if (!queue_.empty() && !queueBusy_)
        return HandleQueueHead();
    // 3. The slots by priority: one request per pass.
    for (uint8_t command : kPriority) {
        const int i = SlotOfCommand(command);
        // A command without a slot ends the priority list.
        if (i < 0)
            break;
        TRequestSlot& s = slots_[size_t(i)];
        // With t = 0 the pending slots take part; with a time, those that have a due time. Among
        // the latter a pending slot goes even before it is due.
        const bool takesPart = t == 0 ? s.Pending != 0 : s.DueTime != 0;
        if (!takesPart)
            continue;
        const bool due = s.Pending != 0 || (s.DueTime != 0 && Reached(t, s.DueTime));
        if (!due)
            continue;
        if (s.DueTime != 0) {
            const uint32_t period = i == slPoll ? kPollPeriod : i == slClock ? kClockPeriod : kOtherPeriod;
            // The next time is counted from now, not from the old due time, so a late pass does
            // not cause a burst of catch-up requests. For the poll, the reply sets a closer time
            // through SchedulePoll.
            s.DueTime = NonZero(now + period);
            UpdateShared();
        }
        SendSlot(i);
        // The sixth counted send clears the mark and tells the host. The due time stays, so a
        // periodic slot is still asked in its rhythm.
        if (s.Pending && s.SendCount > uint32_t(kGiveUpAfter)) {
            s.Pending = 0;
            host_->RequestGaveUp(i);
        }
        // The pass ends here even if the send gap or the port refused the slot; lower priorities
        // wait for another pass.
        return true;
    }
    return false;
}

void TRequestLayer::SchedulerTick()
{
    if (!auto_)
        return;
    const uint32_t now = Now();
    // 1. No answer within the response time-out: start over with the identification.
    if (outstanding_ != 0 && Reached(now, outstanding_ + responseTimeOut_)) {
        // During a calibration dialog or a memory task the queued requests are kept, because those
        // still depend on them.
        if (!host_->CalibrationDialogOpen() && !host_->MemoryTaskRunning())
            ResetRequestSlots(false, true);
        // Whatever the buffer holds (a stray start byte waiting for its length) would
        // keep the next answer from being found.
        DropReceivedBytes();
        // The wait starts anew from this moment. With the old time left in place, the recovery
        // would run again on the next tick.
        outstanding_ = NonZero(now);
        RequestIdentify();
        return;
    }
    // 2. The periodic requests.
    if (queue_.empty() && !slots_[slIdentify].Pending && hold_ == 0 && !host_->MemoryTaskRunning())
        SendNextRequest(NonZero(now));
    // 3. The shown meter clock.
    if (meter_.ClockKnown && meter_.ClockBase != 0 && Reached(now, nextDisplayTick_ + 1000)) {
        TickMeterClock();
        // Unless the meter is both recording and measuring, its recording setup is asked for with
        // each clock tick. In that other state Poll marks the slot instead.
        if (meter_.HasHistory && (meter_.Status & (stRecording | stMeasuring)) != (stRecording | stMeasuring))
            slots_[slRecording].Pending = 1;
    }
}

// ---------------------------------------------------------------- parent frames

bool TRequestLayer::AddParentFrame(const QByteArray& frame)
{
    // Bytes 3 and 4 are accessed later, and a frame above the send buffer's size would block the
    // list until it ran out of attempts.
    if (frame.size() < 6 || frame.size() > port_->SendBufferSize())
        return false;
    TParentFrame p;
    p.Frame = frame;
    // The stored copy is addressed to this device code whatever the parent put there.
    p.Frame[4] = char(kDeviceRtm);
    parent_.push_back(std::move(p));
    return true;
}

// ---------------------------------------------------------------- receiving

void TRequestLayer::DropReceivedBytes()
{
    port_->IncBusy();
    meterlink::FreeFrameBuffer(buffer_);
    port_->DecBusy();
}

void TRequestLayer::ComTxdEmpty(const uint8_t* bytes, int count) { host_->TrafficSent(bytes, count); }

void TRequestLayer::ComReceive(const uint8_t* bytes, int count)
{
    if (!port_->IsOpen())
        return;
    host_->TrafficReceived(bytes, count);
    // Keeps the periodic requests back until the frames in this chunk have been handled. The early
    // return above comes before the hold, so the count stays balanced.
    HoldSending();
    static const std::function<int(uint8_t)> limit = [](uint8_t device) { return RtmBlockSize(device); };
    bool taken = false;
    port_->IncBusy();
    // The new bytes join those left from earlier calls. A result above 0 is the length of a
    // complete frame at hand.
    int length = meterlink::FindFrameARtm(buffer_, bytes, count, limit);
    port_->DecBusy();
    while (length > 0) {
        QByteArray frame(length, '\0');
        port_->IncBusy();
        meterlink::TakeFrame(buffer_, reinterpret_cast<uint8_t*>(frame.data()), length);
        port_->DecBusy();
        taken = true;
        if (!port_->IsOpen())
            break;
        // Frames of other devices are still taken out of the buffer, or they would be found again,
        // but they are not processed.
        if (uint8_t(frame[4]) == kDeviceRtm) {
            // An exception leaving here would skip ReleaseSending, and the hold count would block
            // periodic requests from then on.
            try {
                ProcessFrame(frame);
            } catch (const std::exception&) {
                // the frame is dropped
            }
        }
        if (meterlink::BufferDataLength(buffer_) <= 1)
            break;
        port_->IncBusy();
        // Searches what is left without adding bytes, so two replies that arrive in one chunk are
        // both handled in this call.
        length = meterlink::FindFrameARtm(buffer_, nullptr, 0, limit);
        port_->DecBusy();
    }
    if (taken)
        KickScheduler();
    ReleaseSending();
}

void TRequestLayer::ProcessFrame(const QByteArray& f)
{
    const uint8_t code = uint8_t(f[3]);
    // A reply too short for what is read of it is dropped whole.
    if (f.size() < MinimumLength(code))
        return;
    // 1. Nothing is outstanding any more; the port awaits no response.
    outstanding_ = 0;
    port_->ReplyArrived();
    // 2. The traffic view.
    host_->TrafficFrame(f);
    // 3. The request it answers: the parent's frame, else the queue's head.
    const uint8_t answered = code == kReplyRefused ? uint8_t(f[7]) : uint8_t(code - kReplyFlag);
    // Reply codes are the command plus the flag, so 0x88 answers command 8, while a refusal names
    // its command in byte 7. The parent's frame is matched first, and a queued block of the same
    // command then stays for its own reply.
    const bool parentAnswered = !parent_.empty() && parent_.front().Frame.size() > 3 &&
                                ((code != kReplyRefused && ReplyCodeOf(uint8_t(parent_.front().Frame[3])) == code) ||
                                 (code == kReplyRefused && uint8_t(parent_.front().Frame[3]) == answered));
    if (parentAnswered) {
        parent_.pop_front();
    } else if (!queue_.empty() && !queue_.front().isEmpty() && uint8_t(queue_.front()[0]) != 0 &&
               uint8_t(queue_.front()[0]) == answered) {
        // Removed before the later steps put new blocks in front; popping after them would take
        // the wrong block.
        queueBusy_ = true;
        queue_.pop_front();
        NewQueueHead();
        queueBusy_ = false;
    }
    // 4. The status word.
    SetMeterStatus(Le16(f, 5));
    // The status is stored ahead of Dispatch because Poll decides from it whether the recording
    // setup is asked for.
    host_->ReplyStatus();
    // 5. By reply.
    Dispatch(f);
    const uint16_t st = meter_.Status;
    // 6. The battery animation.
    host_->BatteryAnimation((st & stBatteryAnimation) != 0);
    // 7. The service window's missing readings.
    if (host_->ServiceWindowOpen() && !(st & (stMeasuring | stCalibrating)))
        host_->ServiceRequestMissing();
    // 8. A calibration without its dialog is aborted.
    if (!host_->CalibrationDialogOpen() && (st & stCalibrating)) {
        // With P2 = 3 the request is the single byte 3. It is set first because the queued block
        // carries no data of its own.
        slots_[slCalibration].P2 = 3;
        EnqueueHead(QByteArray(1, char(cmdCalibration)));
    }
    // 9. Service mode without the service window is left.
    if (!host_->ServiceWindowOpen() && (st & stService)) {
        QByteArray leave;
        leave.append(char(cmdService));
        leave.append(char(0));
        PutLe16(leave, kServiceGuard);
        // Pushed after the calibration abort, so if both apply, leaving service mode goes out
        // first.
        EnqueueHead(leave);
    }
    // 10. The parent.
    host_->ShareFrameRead(f);
}

void TRequestLayer::Dispatch(const QByteArray& f)
{
    const uint8_t code = uint8_t(f[3]);
    switch (code) {
    case ReplyCodeOf(cmdIdentify):
        Identification(f);
        break;
    case ReplyCodeOf(cmdPoll):
        Poll(f);
        break;
    case ReplyCodeOf(cmdStartStop):
        ClearSlot(slStartStop);
        // A start or stop changes what the meter shows, so both replies are fetched at once
        // instead of at their next turn.
        if (meter_.HasHistory)
            MarkPending(slRecording);
        MarkPending(slPoll);
        break;
    case ReplyCodeOf(cmdCalibration):
        ClearSlot(slCalibration);
        host_->CalibrationReply(f);
        break;
    case ReplyCodeOf(cmdClock): {
        // The due time is saved before ClearSlot and put back after it, so a clock asked for in
        // between does not shift the five-minute rhythm. The first reply starts that rhythm.
        const uint32_t due = slots_[slClock].DueTime;
        ClearSlot(slClock);
        slots_[slClock].DueTime = due ? due : NonZero(Now() + kClockPeriod);
        // With 0, NextClockTick starts from the present tick instead of adding a second to the old
        // clock's time.
        nextDisplayTick_ = 0;
        meter_.ClockReplyTick = Now();
        meter_.ClockKnown = true;
        SetMeterClock(Bytes(f) + 8);
        UpdateShared();
        if (trigger_)
            trigger_->Kick();
        host_->MeterClock(meter_.ClockBase, uint8_t(f[7]) == 1);
        break;
    }
    case ReplyCodeOf(cmdSettings):
        ClearSlot(slSettings);
        // The weightings stand at 8 and 9 here, but at 11 and 12 in a poll reply.
        meter_.FreqCode = uint8_t(f[8]);
        meter_.TimeCode = uint8_t(f[9]);
        meter_.WeightingsKnown = true;
        host_->ShowRMSSettings(meter_.FreqCode, meter_.TimeCode);
        MarkPending(slPoll);
        break;
    case ReplyCodeOf(cmdDelete):
    case ReplyCodeOf(cmdMemory):
    case ReplyCodeOf(cmdHistoryHeader):
    case ReplyCodeOf(cmdHistoryData):
        ClearSlot(SlotOfCommand(uint8_t(code - kReplyFlag)));
        host_->MemoryReply(f);
        break;
    case ReplyCodeOf(cmdRecording):
        ClearSlot(slRecording);
        meter_.LastRecording = f;
        host_->RecordingSetup(f);
        break;
    case ReplyCodeOf(cmdParameters):
    case ReplyCodeOf(cmdContrast):
    case ReplyCodeOf(cmdSerial):
    case ReplyCodeOf(cmdFlash):
        if (code == ReplyCodeOf(cmdParameters) && uint8_t(f[7]) == 1)
            MarkPending(slIdentify);
        host_->ServiceReply(f);
        break;
    case kReplyRefused:
        Refused(uint8_t(f[7]));
        break;
    default:
        break;
    }
}

void TRequestLayer::Refused(uint8_t command)
{
    switch (command) {
    case cmdStartStop:
    case cmdCalibration:
    case cmdSettings:
    case cmdDelete:
    case cmdMemory:
    case cmdRecording:
    case cmdHistoryHeader:
    case cmdHistoryData:
        // The meter has answered, if only with a refusal, so the slot must not be sent again until
        // it is asked for anew.
        ClearSlot(SlotOfCommand(command));
        break;
    default:
        break;   // identification, poll and clock are asked again
    }
    if (command == cmdDelete || command == cmdMemory || command == cmdHistoryHeader || command == cmdHistoryData)
        host_->MemoryRefusal(command);
}

void TRequestLayer::Poll(const QByteArray& f)
{
    ClearSlot(slPoll);
    const int16_t level = int16_t(Le16(f, 17)), factor = int16_t(Le16(f, 19));
    // Compared before the new values are stored. The first poll counts as a change even if the
    // values equal the defaults.
    const bool changed = !meter_.PollSeen || level != meter_.CalLevel || factor != meter_.CalFactor;
    meter_.PollSeen = true;
    meter_.CalLevel = level;
    meter_.CalFactor = factor;
    meter_.FreqCode = uint8_t(f[11]);
    meter_.TimeCode = uint8_t(f[12]);
    meter_.WeightingsKnown = true;
    meter_.Duration = Le32(f, 39);
    meter_.Battery = uint8_t(f[43]);
    meter_.LastPoll = f;
    host_->ShowResults(f);
    // Comes after ClearSlot so that the new due time is what remains in the slot.
    SchedulePoll();
    if ((meter_.Status & (stRecording | stMeasuring)) == (stRecording | stMeasuring) && meter_.HasHistory)
        MarkPending(slRecording);
    if (changed)
        host_->MeterInfoChanged();
}

void TRequestLayer::Identification(const QByteArray& f)
{
    ClearSlot(slIdentify);
    const TRtmIdentification id = ReadIdentification(f);
    meter_.HasHistory = id.HasHistory;
    slots_[slRecording].Pending = id.HasHistory ? 1 : 0;
    if (!id.HasHistory)
        host_->RecordingUnavailable();
    const QString model = ModelOfName(id.Name);
    // A field counts as different only if something was known before, so a first identification is
    // not another meter. The same name and firmware with serial 121 instead of 120 is one.
    const bool another = (!meter_.Name.isEmpty() && id.Name != meter_.Name) ||
                         (!meter_.Firmware.isEmpty() && (id.Name != meter_.Name || id.Firmware != meter_.Firmware)) ||
                         ((!meter_.InfoLines.isEmpty() || meter_.Serial != 0 || meter_.Year != 0) &&
                          (id.Name != meter_.Name || id.Firmware != meter_.Firmware ||
                           id.InfoLines != meter_.InfoLines || id.Serial != meter_.Serial || id.Year != meter_.Year));
    // Unlike the test above, this is true for the first identification as well.
    const bool changed = !meter_.Identified || id.Name != meter_.Name || id.Firmware != meter_.Firmware ||
                         id.InfoLines != meter_.InfoLines || id.Serial != meter_.Serial || id.Year != meter_.Year;
    meter_.Name = id.Name;
    meter_.Model = model;
    meter_.Rtm61 = model == QLatin1String("RTM-61");
    meter_.Rtm62 = model == QLatin1String("RTM-62");
    meter_.InfoLines = id.InfoLines;
    meter_.Firmware = id.Firmware;
    meter_.Serial = id.Serial;
    meter_.Year = id.Year;
    if (another) {
        // Clock and calibration readings belong to the previous meter and must not be shown for
        // the new one.
        meter_.ClockKnown = false;
        meter_.ClockBase = 0;
        meter_.PollSeen = false;
        nextDisplayTick_ = 0;
        ResetAllRequests();
        // The reset asks for an identification again, but this frame has just delivered it.
        slots_[slIdentify].Pending = 0;
        host_->AnotherMeter();
    }
    meter_.Identified = true;
    UpdateShared();
    host_->Identified(changed, id.Info);
}

// ---------------------------------------------------------------- meter state

void TRequestLayer::ResetMeterData()
{
    // Slots and queue are not touched; they are reset separately.
    meter_ = TRtmMeter{};
    nextDisplayTick_ = 0;
    UpdateShared();
}

void TRequestLayer::SetMeterStatus(uint16_t word)
{
    // The host hears of changes only. After a disconnect the first word is reported even if it is
    // 0.
    if (meter_.Connected && meter_.Status == word)
        return;
    meter_.Connected = true;
    meter_.Status = word;
    host_->MeterStatusChanged();
}

void TRequestLayer::ClearMeterStatus()
{
    if (!meter_.Connected && meter_.Status == 0)
        return;
    meter_.Connected = false;
    meter_.Status = 0;
    host_->MeterStatusChanged();
}

void TRequestLayer::SetMeterClock(const uint8_t* seven)
{
    const TDateTime v = DecodeRtmClock(seven);
    meter_.ClockBase = v;
    // An invalid clock leaves the base at 0, which stops the display ticks.
    if (v != 0)
        NextClockTick();
    UpdateShared();
}

void TRequestLayer::NextClockTick()
{
    // Steps follow the previous tick rather than the present time, so delays do not add up: from
    // 5000, a tick handled at 6003 sets 6000, and the next comes at 7000.
    nextDisplayTick_ = nextDisplayTick_ == 0 ? NonZero(Now()) : NonZero(nextDisplayTick_ + 1000);
    UpdateShared();
}

TDateTime TRequestLayer::RunningMeterClock() const
{
    if (!meter_.ClockKnown || meter_.ClockBase == 0)
        return 0;
    // The time since the clock reply is added in days, so 43200000 ms add 0.5. The unsigned
    // difference holds across a wrap of the tick counter.
    return meter_.ClockBase + double(Now() - meter_.ClockReplyTick) / 86400000.0;
}

void TRequestLayer::TickMeterClock()
{
    host_->TickMeterClock(RunningMeterClock());
    NextClockTick();
}

} // namespace rtm6x
