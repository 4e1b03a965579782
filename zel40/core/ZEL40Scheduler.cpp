/*
 * Drives the exchange of requests and replies with the meter. Build picks the next request from
 * the marks in meter_, then from the queued parent frames, then from file-system work; NextCommand
 * holds it back while another request is outstanding or sending is held. Writing a request does
 * not clear its mark: the reply or refusal does, once ComReceive has cut it from the byte stream
 * and HandleReply and Dispatch have processed it, so an unanswered request is simply built again.
 * The ticks and flags in shared_ are the state common to this code and the trigger threads.
 */
#include "ZEL40Scheduler.h"

#include "System.h"
#include "ZEL40Cmd.h"
#include "ZEL40Port.h"

#include <QMetaObject>

#include <array>
#include <cmath>

namespace zel40 {

namespace {
// A tick of 0 stands for "none" in WrittenTick, TransmittedTick and ClockBaseTick, so a counter
// that reads exactly 0 is moved to 1, at the cost of one millisecond.
uint32_t NowTick()
{
    const uint32_t t = plat::GetTickCount();
    return t == 0 ? 1 : t;
}
// The cast keeps codes above 127 positive: where char is signed, 0x82 would otherwise compare as
// -126. The caller has to know that the frame reaches index i.
uint8_t At(const QByteArray& f, int i) { return static_cast<uint8_t>(f[i]); }
} // namespace

// A null host is replaced by nullHost_, so the other methods call host_ without a test. A null
// port stays null, and NextCommand and ComReceive then return at once.
TMeterScheduler::TMeterScheduler(TMeterPort* port, TSchedulerHost* host, QObject* parent)
    : QObject(parent), port_(port), host_(host ? host : &nullHost_)
{
    ResetMeterRecord(meter_, false);
    UpdateTransmissionTimeOut();
}

// The threads were given this object and the address of shared_, so they are ended before the
// members go.
TMeterScheduler::~TMeterScheduler() { Shutdown(); }

void TMeterScheduler::Start()
{
    // Shutdown keeps the thread objects, so a Start after it does nothing either.
    if (cmdThread_)
        return;
    cmdThread_ = std::make_unique<TTriggerCmdThread>(
        this, &shared_, [this] { SendNextCommand(false); }, [this] { CommunicationLost(); });
    clockThread_ = std::make_unique<TTriggerDTThread>(this, &shared_, [this] { TickMeterClock(); });
    // The active flag, the time-outs and the port state are in place before Resume, so the first
    // turn of the threads already finds valid values.
    cmdThread_->SetActive(auto_);
    PortChanged();
    cmdThread_->Resume();
    clockThread_->Resume();
}

void TMeterScheduler::Shutdown()
{
    if (cmdThread_)
        cmdThread_->Terminate();
    if (clockThread_)
        clockThread_->Terminate();
}

// ---------------------------------------------------------------- sending

void TMeterScheduler::HoldSending() { ++hold_; }

// Holds nest: after two HoldSending calls the first release sends nothing. An unmatched release
// leaves the count at 0. Without automatic sending a release never sends, and marked requests wait
// for an explicit SendOrKick or SendNextCommand.
void TMeterScheduler::ReleaseSending(bool kick)
{
    if (hold_ > 0)
        --hold_;
    if (hold_ == 0 && auto_ && kick)
        SendOrKick();
}

void TMeterScheduler::SetAutoMode(bool on)
{
    if (on == auto_)
        return;
    auto_ = on;
    host_->AutoModeChanged(on);
    // Before Start there is no thread yet; the mode is kept in auto_ and handed over there.
    if (cmdThread_) {
        cmdThread_->SetActive(on);
        cmdThread_->Kick();
    }
}

void TMeterScheduler::SendOrKick()
{
    if (!auto_) {
        SendNextCommand(false);
        return;
    }
    // A look ahead that writes nothing. Building can still change state: it may mark a stop
    // request or drop a parent frame that has used up its tries.
    const QByteArray next = NextCommand(false, false);
    if (next.size() <= 3)
        return;
    const int mode = host_->ScreenMode();
    // ScreenMode is -1 when there is no mode; the range test keeps that from reaching ModeHasData,
    // and such a poll counts as one without data and kicks the thread.
    const bool pollWithData = At(next, 3) == cmdPoll && mode >= 0 && mode < kModeCount && host_->ModeHasData(mode);
    if (!pollWithData && cmdThread_)
        cmdThread_->Kick();
}

void TMeterScheduler::SendNextCommand(bool force) { NextCommand(force, true); }

bool TMeterScheduler::Outstanding() const
{
    // A request is covered by WrittenTick from the write until ComTxdEmpty, and by TransmittedTick
    // from then until a reply or a reset of the link.
    return shared_.WrittenTick.load() != 0 || shared_.TransmittedTick.load() != 0;
}

QByteArray TMeterScheduler::NextCommand(bool force, bool send)
{
    UpdatePortChosen();
    if (host_->Destroying() || !port_ || !port_->PortChosen())
        return {};
    // Forcing passes over an outstanding request and a hold, but not over the port checks above.
    if (!force && (Outstanding() || hold_ > 0))
        return {};
    bool parentFrame = false;
    const QByteArray frame = Build(&parentFrame);
    if (send && !frame.isEmpty())
        WritePortFrame(frame, parentFrame);
    return frame;
}

// The order of the tests is the order of priority, and the first match wins. Identification leads
// because ComStatus clears Identified whenever the link leaves the connected state.
QByteArray TMeterScheduler::Build(bool* parentFrame)
{
    TMeterData& m = meter_;
    const bool service = m.ServiceRequestPending();
    // A measurement is stopped before service mode is entered or left.
    if (m.StatusKnown && (m.Status & stMeasuring) && bool(m.Status & stService) != service) {
        m.StartStopRequest.Pending = true;
        m.StartStopRequest.Param = 0;
    }
    const QByteArray readByte(1, '\0');
    if (!m.Identified)
        return MakeZelFrame(cmdIdentify);
    // With no service request left, a meter still in service mode is taken out of it before the
    // pending requests below are served.
    if (!service && m.StatusKnown && (m.Status & stService))
        return MakeZelFrame(cmdServiceMode, ServiceModeData(false));
    if (m.ModeRequest.Pending)
        return MakeZelFrame(cmdMode, ModeRequestData(m));
    if (m.SettingsReadPending)
        return MakeZelFrame(cmdSettings, SettingsReadData());
    // The write goes before the read here. Its reply carries the setup too, so HistSetup clears
    // both marks with it.
    if (m.HistSetupWriteRequest.Pending)
        return MakeZelFrame(cmdHistSetup, m.HistSetupWriteRequest.Data);
    if (m.HistSetupReadPending)
        return MakeZelFrame(cmdHistSetup, readByte);
    if (m.HistOnOffRequest.Pending)
        return MakeZelFrame(cmdHistOnOff, QByteArray(1, char(m.HistOnOffRequest.Param)));
    if (m.SettingsWriteRequest.Pending)
        return MakeZelFrame(cmdSettings, m.SettingsWriteRequest.Data);
    // While the meter reports a calibration and no request is marked, its state is read in place
    // of a poll, and everything further down waits.
    if ((m.Status & stCalibrating) && !m.CalRequest.Pending)
        return MakeZelFrame(cmdCalibration, readByte);
    if (m.CalRequest.Pending) {
        // HandleReply marks a calibration request when the meter calibrates with no dialog open;
        // the byte 2 then goes out instead of the request's own data.
        if (!host_->CalibrationDialogOpen() && (m.Status & stCalibrating))
            return MakeZelFrame(cmdCalibration, QByteArray(1, '\2'));
        return MakeZelFrame(cmdCalibration, CalibrationRequestData(m));
    }
    if (m.ClockRequest.Pending)
        return MakeZelFrame(cmdClock, ClockRequestData(m));
    if (m.LanguageRequest.Pending)
        return MakeZelFrame(cmdLanguage, LanguageRequestData(m));
    if (m.StartStopRequest.Pending)
        return MakeZelFrame(cmdStartStop, QByteArray(1, char(m.StartStopRequest.Param)));
    // Stands after the start/stop test, so a stop marked at the top goes out before service mode
    // is entered.
    if (service && m.StatusKnown && !(m.Status & stService))
        return MakeZelFrame(cmdServiceMode, ServiceModeData(true));
    if (m.ChangeableRequestPending)
        return MakeZelFrame(cmdChangeableFunctions);
    if (m.FunctionsRequest.Pending)
        return MakeZelFrame(cmdFunctions, FunctionsRequestData(m));
    if (m.SerialRequest.Pending)
        return MakeZelFrame(cmdSerialNumber, SerialRequestData(m));
    if (!parentFrames_.empty()) {
        // Sent counts the writes the port took. At 0, 1, 2 and 3 the frame goes out, four times in
        // all; at 4 it is dropped and a poll takes that turn, so the next parent frame waits for
        // the turn after.
        if (parentFrames_.front().Sent <= 3) {
            *parentFrame = true;
            return parentFrames_.front().Frame;
        }
        parentFrames_.pop_front();
        return MakeZelFrame(cmdPoll);
    }
    QByteArray fat;
    if (host_->BuildFatRequest(fat))
        return MakeZelFrame(cmdFileSystem, fat);
    // With nothing pending the meter is still polled, which keeps its status, clock and results
    // current.
    return MakeZelFrame(cmdPoll);
}

void TMeterScheduler::WritePortFrame(const QByteArray& frame, bool parentFrame)
{
    shared_.Busy = true;
    // Set before the call, so that a transmit event arriving while Write runs can replace it. Set
    // afterwards, it would mark a request as waiting for transmission that has already gone out.
    shared_.WrittenTick = NowTick();
    bool taken = false;
    try {
        taken = port_->Write(FrameBytes(frame), static_cast<int>(frame.size()));
    } catch (...) {
        taken = false;
    }
    // A request the port did not take is not on the line: it stays for the next turn.
    if (!taken)
        shared_.WrittenTick = 0;
    shared_.Busy = false;
    if (!taken)
        return;
    // A write the port did not take does not use up one of the tries.
    if (parentFrame && !parentFrames_.empty())
        ++parentFrames_.front().Sent;
    if (At(frame, 3) == cmdStartStop)
        host_->FlashLed(TLedFlash::Red);
}

void TMeterScheduler::ForgetOutstanding()
{
    shared_.Busy = true;
    shared_.WrittenTick = 0;
    shared_.TransmittedTick = 0;
    shared_.Busy = false;
}

void TMeterScheduler::UpdateTransmissionTimeOut()
{
    if (port_) {
        // The lower bound also guards the cast: a sum of -5 would otherwise turn into 4294967291
        // ms.
        shared_.TransmissionTimeOut = static_cast<uint32_t>(std::max(port_->TransmissionTimeOut(), 1));
        shared_.ResponseTimeOut = port_->FixedResponseTimeOut();
    }
    UpdatePortChosen();
}

void TMeterScheduler::PortChanged() { UpdateTransmissionTimeOut(); }

void TMeterScheduler::UpdatePortChosen() { shared_.PortChosen = port_ && port_->PortChosen(); }

// ---------------------------------------------------------------- parent frames

void TMeterScheduler::AddParentFrame(const QByteArray& frame)
{
    if (frame.size() <= 5)
        return;
    ParentFrame e;
    e.Frame = frame;
    // Only the queued copy is changed. ComReceive handles replies that carry this same type in
    // byte 4.
    e.Frame[4] = char(kDeviceTypeZel40);
    parentFrames_.push_back(std::move(e));
    SendOrKick();
}

void TMeterScheduler::ClearParentFrames() { parentFrames_.clear(); }

// ---------------------------------------------------------------- port events

void TMeterScheduler::ComTxdEmpty(const uint8_t* bytes, int count)
{
    // Between the two stores both ticks are 0, as if nothing were outstanding; Busy is raised
    // meanwhile to mark the pair as unfinished. The wait for the response counts from this moment.
    shared_.Busy = true;
    shared_.WrittenTick = 0;
    shared_.TransmittedTick = NowTick();
    shared_.Busy = false;
    host_->TrafficSent(QByteArray(reinterpret_cast<const char*>(bytes), count > 0 && bytes ? count : 0));
}

void TMeterScheduler::DropReceivedBytes()
{
    if (port_)
        port_->IncBusy();
    meterlink::TryFreeFrameBuffer(buffer_);
    if (port_)
        port_->DecBusy();
}

void TMeterScheduler::ComReceive(const uint8_t* bytes, int count)
{
    if (host_->Destroying() || !port_ || !port_->PortChosen() || !bytes || count <= 0)
        return;
    host_->TrafficReceived(QByteArray(reinterpret_cast<const char*>(bytes), count));
    // Held for the whole event, so that requests marked while replies are handled go out through
    // the one release at the end, not between two frames of the same batch.
    HoldSending();
    receiving_ = true;
    bool first = true;
    bool lastWasReply = false;
    for (;;) {
        QByteArray frame;
        port_->IncBusy();
        // The new bytes are handed over in the first pass only. Later passes search what is left
        // in buffer_, so one event that completes two frames yields both, and a partial frame
        // waits there for the next event.
        const int length = first ? meterlink::FindFrameA(buffer_, bytes, count) : meterlink::FindFrameA(buffer_, nullptr, 0);
        first = false;
        if (length > 0) {
            frame.resize(length);
            meterlink::TakeFrame(buffer_, reinterpret_cast<uint8_t*>(frame.data()), length);
        }
        port_->DecBusy();
        if (length <= 0)
            break;
        lastWasReply = false;
        // Lets through 0x7F, the refusal, and the reply codes from 0x80 up. A frame with a lower
        // code has already left the buffer and is ignored.
        if (At(frame, 3) > 126) {
            if (!port_->PortChosen())
                break;
            if (At(frame, 4) == kDeviceTypeZel40) {
                try {
                    lastWasReply = HandleReply(frame);
                } catch (...) {
                    // one reply that cannot be handled does not stop the others
                }
            }
        }
        if (meterlink::BufferDataLength(buffer_) <= 1)
            break;
    }
    receiving_ = false;
    // Kicks only if the last frame taken was a reply that was handled; otherwise the hold just
    // ends.
    ReleaseSending(lastWasReply);
    std::vector<Box> boxes;
    // Boxes raised by the replies are posted to the event loop, so a modal box opens after this
    // event has returned and cannot block it. Messages still queued when this object is destroyed
    // are dropped by Qt.
    boxes.swap(boxes_);
    for (const Box& b : boxes)
        QMetaObject::invokeMethod(this, [this, b] { host_->ShowMessageBox(b.Text, b.Flags); }, Qt::QueuedConnection);
}

void TMeterScheduler::ComStatus(int index, const QString& text)
{
    UpdatePortChosen();
    // Any status but 0 ends the session: the meter has to identify itself again before other
    // requests are built.
    if (index != 0) {
        meter_.Identified = false;
        ClearMeterStatus();
        ForgetOutstanding();
        // Status 2 is what CommunicationLost reports. The kick has to follow ForgetOutstanding,
        // because NextCommand returns nothing while a request counts as outstanding.
        if (auto_ && index == 2)
            SendOrKick();
        if (meter_.PowerStep > 6) {
            meter_.PowerStep = 0;
            host_->BatteryRedraw();
        }
    }
    host_->UpdateControls();
    host_->LinkStatus(index, text);
}

void TMeterScheduler::CommunicationLost()
{
    ComStatus(2, port_ ? port_->StatusText(2) : QString());
}

void TMeterScheduler::QueueBox(const QString& text, uint32_t flags)
{
    if (receiving_) {
        boxes_.push_back({text, flags});
        return;
    }
    QMetaObject::invokeMethod(this, [this, text, flags] { host_->ShowMessageBox(text, flags); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- replies

bool TMeterScheduler::HandleReply(const QByteArray& frame)
{
    // A reply that does not hold what its handling reads is dropped whole.
    if (!ReplyFits(frame))
        return false;
    TMeterData& m = meter_;
    const uint8_t code = At(frame, 3);
    // Comes after the length check, so a reply that was dropped leaves the request outstanding.
    ForgetOutstanding();
    port_->ReplyArrived();
    host_->TrafficFrame(frame);

    if (!parentFrames_.empty()) {
        // Only the front parent frame is matched, by command code alone; a refusal names the
        // refused command in byte 7.
        const uint8_t command = At(parentFrames_.front().Frame, 3);
        if (code == ReplyCodeOf(command) || (code == kReplyRefused && At(frame, 7) == command))
            parentFrames_.pop_front();
    }
    const uint16_t status = ReplyStatus(frame);
    // Compares the kept status with the new one, so it has to run before SetMeterStatus overwrites
    // the old value.
    if (m.StatusKnown && (m.Status & stHistory) && !(status & stHistory)) {
        m.HistSetupReadPending = true;
        host_->HistoryRecordingEnded();
    }
    SetMeterStatus(status);
    host_->FlashLed(code == ReplyCodeOf(cmdPoll) && (status & stMeasuring) ? TLedFlash::Green : TLedFlash::White);

    Dispatch(frame);

    // Keeps PowerStep at 0 without external power and at 1 or more with it; a step already above 1
    // is left as it is.
    if (!(m.Status & stExternalPower))
        m.PowerStep = 0;
    else if (m.PowerStep == 0)
        m.PowerStep = 1;
    if (!host_->CalibrationDialogOpen()) {
        if (m.Status & stCalibrating)
            m.CalRequest.Pending = true;
    } else if (host_->CalibrationDialogWaiting() && !(m.Status & stCalibrating)) {
        host_->CalibrationEnded();
    }
    if (host_->HasParent())
        host_->ShareFrameRead(frame);
    return true;
}

void TMeterScheduler::Dispatch(const QByteArray& frame)
{
    TMeterData& m = meter_;
    switch (At(frame, 3)) {
    case kReplyRefused:
        Refused(At(frame, 7));
        break;
    case 0x81:
        Identification(frame);
        break;
    case 0x82:
        Poll(frame);
        break;
    case 0x83:
        m.StartStopRequest.Pending = false;
        break;
    case 0x84:
        m.CalRequest.Pending = false;
        host_->CalibrationReply(frame);
        break;
    case 0x85:
        m.ClockRequest.Pending = false;
        // The clock starts at byte 8 here, behind the flag in byte 7; in a poll reply it starts at
        // byte 7.
        SetMeterClock(DecodeMeterClock(FrameBytes(frame) + 8));
        host_->ClockReply(frame, At(frame, 7) == 1);
        break;
    case 0x86:
        // A nonzero byte 7 answers a write. The settings are then read back, so the record takes
        // the values the meter holds, not the ones that were sent.
        if (At(frame, 7) != 0) {
            m.SettingsWriteRequest.Pending = false;
            m.SettingsReadPending = true;
        } else {
            m.SettingsReadPending = false;
            CopySettingsReply(frame, m.Settings);
            m.SettingsKnown = true;
            host_->SettingsReply(frame);
        }
        break;
    case 0x87: {
        m.ModeRequest.Pending = false;
        const int mode = At(frame, 8);
        // An unknown mode, or one that is not offered, is passed on as kModeNone.
        host_->ChangeMode(mode < kModeCount && ModeOffered(mode) ? mode : kModeNone);
        break;
    }
    case 0x88:
        HistSetup(frame);
        break;
    case 0x89:
        m.HistOnOffRequest.Pending = false;
        m.HistSetupReadPending = true;
        break;
    case 0x8A:
        m.LanguageRequest.Pending = false;
        host_->ServiceReply(frame);
        break;
    case 0xD0:
        // Cuts seven bytes in front and one at the end: a frame of 20 bytes gives the 12 bytes 7
        // to 18.
        host_->FatReply(frame.mid(7, frame.size() - 8));
        break;
    case 0xE1:
        m.FunctionsRequest.Pending = false;
        m.Functions = Le16At(frame, 8);
        host_->ServiceReply(frame);
        break;
    case 0xE2:
        m.ChangeableRequestPending = false;
        host_->ServiceReply(frame);
        break;
    case 0xE3:
        m.SerialRequest.Pending = false;
        host_->ServiceReply(frame);
        break;
    default:
        break;
    }
}

// Clears the mark of the refused command, since Build would otherwise send the same request again
// at each turn.
void TMeterScheduler::Refused(uint8_t command)
{
    TMeterData& m = meter_;
    switch (command) {
    case cmdStartStop: m.StartStopRequest.Pending = false; break;
    case cmdCalibration: m.CalRequest.Pending = false; break;
    case cmdClock: m.ClockRequest.Pending = false; break;
    case cmdSettings:
        m.SettingsReadPending = false;
        m.SettingsWriteRequest.Pending = false;
        break;
    case cmdMode: m.ModeRequest.Pending = false; break;
    case cmdHistSetup: {
        // Noted before the mark is cleared below. After a refused write the setup is read again; a
        // refused read is not repeated, as that could go on without end.
        const bool writePending = m.HistSetupWriteRequest.Pending;
        m.HistSetupKnown = false;
        m.HistSetupReadPending = false;
        m.HistSetup = THistSetup{};
        m.HistSetup.Kind = 0;
        m.HistSetupWriteRequest.Pending = false;
        if (writePending)
            m.HistSetupReadPending = true;
        break;
    }
    case cmdHistOnOff: m.HistOnOffRequest.Pending = false; break;
    case cmdLanguage: m.LanguageRequest.Pending = false; break;
    case cmdFileSystem: host_->FatRefused(); break;
    case cmdFunctions: m.FunctionsRequest.Pending = false; break;
    case cmdChangeableFunctions: m.ChangeableRequestPending = false; break;
    case cmdSerialNumber: m.SerialRequest.Pending = false; break;
    default: break;
    }
}

void TMeterScheduler::Identification(const QByteArray& frame)
{
    TMeterData& m = meter_;
    const TIdentReply r = ReadIdentification(frame);
    bool differs = false, another = false;
    // On a first identification the kept fields are empty or 0, so differs becomes true while
    // another stays false. A kept serial number of 100 against a reply with 101 sets both.
    auto field = [&](bool keptSet, bool changed) {
        differs = differs || changed;
        if (keptSet && differs)
            another = true;
    };
    field(!m.TypeText.isEmpty(), m.TypeText != r.TypeText);
    field(!m.FirmwareVersion.isEmpty(), m.FirmwareVersion != r.FirmwareVersion);
    field(!m.MakerLines.isEmpty(), m.MakerLines != r.MakerLines);
    field(m.SerialNumber != 0, m.SerialNumber != r.Serial);
    field(m.ProductionYear != 0, m.ProductionYear != r.Year);
    if (another) {
        // Runs before the new identity is stored and Identified is set, so the reset cannot undo
        // them.
        ResetMeterData(false);
        host_->ServiceStartOver();
    } else {
        host_->ServiceReply(frame);
    }
    m.TypeText = r.TypeText;
    m.ModelName = r.ModelName;
    m.MakerLines = r.MakerLines;
    m.FirmwareVersion = r.FirmwareVersion;
    m.SerialNumber = r.Serial;
    m.ProductionYear = r.Year;
    m.Functions = r.Functions;
    m.Identified = true;
    if (differs)
        host_->AboutMeterRefresh();
    host_->ShareDeviceName();
    // Drops 9 bytes in front and 5 at the end: a frame of 40 bytes gives the 26 bytes 9 to 34. The
    // length test ensures that at least one byte is left.
    if (host_->WantsDeviceInfo() && frame.size() > 14)
        host_->ShareDeviceInfo(frame.mid(9, frame.size() - 14));
}

void TMeterScheduler::Poll(const QByteArray& frame)
{
    // Every poll reply holds the clock, the calibration block, the mode and the battery
    // state (bytes 7 to 38); a shorter one is not read (HandleReply lets none through).
    if (frame.size() < PollReplyLength(kModeNone))
        return;
    TMeterData& m = meter_;
    std::array<uint8_t, 14> calibration;   // bytes 23 to 36
    for (size_t i = 0; i < calibration.size(); ++i)
        calibration[i] = At(frame, 23 + int(i));
    // PollSeen makes the first poll count as a change even if its bytes equal the initial contents
    // of the record.
    const bool calChanged = !m.PollSeen || calibration != m.Calibration;
    m.PollSeen = true;
    m.Calibration = calibration;
    if (calChanged)
        host_->AboutMeterRefresh();
    m.Battery = At(frame, 38);
    m.Mode = At(frame, 37) < kModeCount ? At(frame, 37) : kModeNone;
    host_->ShowResults(frame);

    const TDateTime decoded = DecodeMeterClock(FrameBytes(frame) + 7);
    const uint32_t now = NowTick();
    const bool hasBase = m.ClockBaseTick != 0;
    TDateTime estimate = decoded;
    // The clock is a count of days, so elapsed milliseconds are divided by the milliseconds of a
    // day. The unsigned difference survives a wrap of the tick counter: from 4294967290 to 4 it
    // gives 10. A base of 0 is no valid clock and does not run on.
    if (hasBase)
        estimate = m.ClockBase == 0 ? 0 : m.ClockBase + (now - m.ClockBaseTick) / ziruvav::MsPerDay;
    const bool oneValid = (decoded == 0) != (estimate == 0);
    // The base is renewed when there is none, after 300000 ms (five minutes), when just one of the
    // two times is valid, or when they lie more than 2 seconds apart. With a base one minute old,
    // a difference of 1.5 seconds is ignored and one of 3 seconds is taken over.
    if (!hasBase || now - m.ClockBaseTick >= 300000 || oneValid
        || std::fabs(decoded - estimate) * ziruvav::MsPerDay > 2000)
        SetMeterClock(decoded);
    // Stored last, so LastPoll still gives the previous poll while ShowResults runs.
    lastPoll_ = frame;
}

void TMeterScheduler::HistSetup(const QByteArray& frame)
{
    TMeterData& m = meter_;
    m.HistSetupKnown = true;
    m.HistSetupReadPending = false;
    THistSetup setup;
    QByteArray name;
    ReadHistSetupReply(frame, &setup, &name);
    if (At(frame, 7) == 1 && m.HistSetupWriteRequest.Pending) {
        // The name follows the first byte of the write data and ends at the first zero byte: the
        // bytes 1, 'A', 'B', 0, 0 give "AB". If the meter reports another name, the read mark
        // cleared above is set again and the user is told.
        QByteArray sent = m.HistSetupWriteRequest.Data.mid(1);
        const qsizetype nul = sent.indexOf('\0');
        if (nul >= 0)
            sent.truncate(nul);
        if (sent != name) {
            m.HistSetupReadPending = true;
            QueueBox(maintext::HistNameNotSet.Pick(host_->LanguageIndex()), 64);
        }
    }
    m.HistSetupWriteRequest.Pending = false;
    m.HistSetup = setup;
    host_->HistorySetupReply(frame);
}

// ---------------------------------------------------------------- meter state

void TMeterScheduler::ResetMeterData(bool dropIdent)
{
    // Goes first so that the host hears of the change; once the record is reset, there could be
    // nothing left to clear and the call would return early.
    ClearMeterStatus();
    ResetMeterRecord(meter_, !dropIdent);
    shared_.ClockRunning = false;
    host_->FatReset();
}

void TMeterScheduler::SetMeterStatus(uint16_t word)
{
    // A status word comes with every handled reply, so the controls are updated only when it
    // differs.
    if (meter_.StatusKnown && meter_.Status == word)
        return;
    meter_.StatusKnown = true;
    meter_.Status = word;
    host_->UpdateControls();
}

void TMeterScheduler::ClearMeterStatus()
{
    if (!meter_.StatusKnown && meter_.Status == 0)
        return;
    meter_.StatusKnown = false;
    meter_.Status = 0;
    host_->UpdateControls();
}

void TMeterScheduler::SetMeterClock(TDateTime value)
{
    // The clock thread is disarmed before the base changes and kicked afterwards, so its next tick
    // counts from the new base. A value of 0 is stored and shown, but ClockRunning stays false.
    if (clockThread_)
        clockThread_->Disarm();
    meter_.ClockBaseTick = NowTick();
    meter_.ClockBase = value;
    meter_.ShownClock = value;
    meter_.ClockKnown = true;
    shared_.ClockRunning = value != 0;
    host_->ShowMeterClock(value);
    if (clockThread_)
        clockThread_->Kick();
}

TDateTime TMeterScheduler::RunningMeterClock() const
{
    if (!meter_.ClockKnown || meter_.ClockBase == 0)
        return 0;
    // Counted from the base each time instead of adding up ticks, so late or missed ticks cause no
    // drift.
    return meter_.ClockBase + (NowTick() - meter_.ClockBaseTick) / ziruvav::MsPerDay;
}

void TMeterScheduler::TickMeterClock()
{
    // A tick that arrives after the clock became unknown or invalid changes nothing.
    if (!meter_.ClockKnown || meter_.ClockBase == 0)
        return;
    meter_.ShownClock = RunningMeterClock();
    host_->TickMeterClock(meter_.ShownClock);
}

} // namespace zel40
