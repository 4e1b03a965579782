#pragma once
// The request scheduler and the reply dispatch of ZEL40: one request at a time to the
// meter, chosen by a fixed order of priority from the pending requests of the meter
// record, the frames of the parent program and the file-system requests, repeated at
// every turn until its reply or refusal; whole reply frames are taken out of the
// received bytes, the meter's state is kept and each reply goes to the window that
// needs it through the host interface.
//
// The main window owns one scheduler and implements its host; screens and dialogs
// mark requests in Meter() between HoldSending and ReleaseSending. Everything runs on
// the main thread but the two trigger threads.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "TavBusFun.h"
#include "ZEL40Def.h"
#include "ZEL40Trigger.h"

namespace zel40 {

class TMeterPort;

// The colours the lamp of the bottom bar flashes in for 80 ms.
enum class TLedFlash { Green, White, Red };

// What the scheduler asks of and tells the main window. Every method has a neutral
// default, so that a host implements what it has.
class TSchedulerHost {
public:
    virtual ~TSchedulerHost() = default;

    // ---- state the scheduler reads ----
    virtual bool Destroying() const { return false; }
    virtual int LanguageIndex() const { return 0; }
    // The screen mode (0..5, -1 none) and whether a poll of that mode arrived since
    // the last mode change.
    virtual int ScreenMode() const { return -1; }
    virtual bool ModeHasData(int /*mode*/) const { return false; }
    virtual bool CalibrationDialogOpen() const { return false; }
    // The open calibration dialog waits for the end of a calibration.
    virtual bool CalibrationDialogWaiting() const { return false; }
    virtual bool HasParent() const { return false; }
    virtual bool WantsDeviceInfo() const { return false; }   // send-mask bit 6
    // The data of the first pending file-system request, false when none.
    virtual bool BuildFatRequest(QByteArray& /*data*/) { return false; }

    // ---- what happened ----
    virtual void UpdateControls() {}
    // Automatic sending switched: the Auto button and the next-request button follow.
    virtual void AutoModeChanged(bool /*on*/) {}
    // The port status (index 0..9 and its text), after the meter state followed it:
    // the status panel and the parent.
    virtual void LinkStatus(int /*index*/, const QString& /*text*/) {}
    virtual void BatteryRedraw() {}
    virtual void FlashLed(TLedFlash /*colour*/) {}
    virtual void TrafficReceived(const QByteArray& /*bytes*/) {}
    virtual void TrafficFrame(const QByteArray& /*frame*/) {}
    virtual void TrafficSent(const QByteArray& /*bytes*/) {}
    // A poll reply: the screens show it (also the kept copy after a language change).
    virtual void ShowResults(const QByteArray& /*poll*/) {}
    // The mode of a mode reply, -1 for one that is not offered.
    virtual void ChangeMode(int /*mode*/) {}
    virtual void ShowMeterClock(TDateTime /*value*/) {}
    virtual void TickMeterClock(TDateTime /*value*/) {}
    // A settings read reply, its items already in the meter record.
    virtual void SettingsReply(const QByteArray& /*frame*/) {}
    // A history setup reply, already in the meter record.
    virtual void HistorySetupReply(const QByteArray& /*frame*/) {}
    // The history recording ended (status bit 2 fell): the history setup is asked for.
    virtual void HistoryRecordingEnded() {}
    virtual void CalibrationReply(const QByteArray& /*frame*/) {}
    virtual void CalibrationEnded() {}
    // A clock reply (the meter clock already re-based); setConfirmed for byte 7 = 1.
    virtual void ClockReply(const QByteArray& /*frame*/, bool /*setConfirmed*/) {}
    // Replies for the service window: 0x81 of the same meter, 0x8A, 0xE1, 0xE2, 0xE3.
    virtual void ServiceReply(const QByteArray& /*frame*/) {}
    // Another meter answers: the service window starts over.
    virtual void ServiceStartOver() {}
    virtual void AboutMeterRefresh() {}
    virtual void ShareDeviceName() {}
    virtual void ShareDeviceInfo(const QByteArray& /*texts*/) {}
    virtual void ShareFrameRead(const QByteArray& /*frame*/) {}
    // 0xD0: the reply data (frame byte 7 up to the byte before the end).
    virtual void FatReply(const QByteArray& /*data*/) {}
    // The file-system request was refused (0x7F for 80) or the meter record was reset.
    virtual void FatRefused() {}
    virtual void FatReset() {}
    // A message box that arose in a receive event, shown after it (information 64, ...).
    virtual void ShowMessageBox(const QString& /*text*/, uint32_t /*flags*/) {}
};

class TMeterScheduler : public QObject {
    Q_OBJECT
public:
    TMeterScheduler(TMeterPort* port, TSchedulerHost* host, QObject* parent = nullptr);
    ~TMeterScheduler() override;

    TMeterData& Meter() { return meter_; }
    const TMeterData& Meter() const { return meter_; }
    TMeterPort* Port() const { return port_; }

    // Starts the trigger threads; Shutdown ends them (the destructor does too).
    void Start();
    void Shutdown();

    // ---- sending ----
    void HoldSending();
    void ReleaseSending(bool kick = true);
    int HoldCount() const { return hold_; }
    void SetAutoMode(bool on);
    bool AutoMode() const { return auto_; }
    // With automatic sending: kicks the command thread unless the next request is a
    // poll of a mode that has data already; without: sends the next request.
    void SendOrKick();
    void SendNextCommand(bool force);
    // The next request by priority (empty when none); sent when `send`.
    QByteArray NextCommand(bool force, bool send);
    // Nothing is outstanding any more (a port change).
    void ForgetOutstanding();
    bool Outstanding() const;
    uint32_t WrittenTick() const { return shared_.WrittenTick.load(); }
    uint32_t TransmittedTick() const { return shared_.TransmittedTick.load(); }
    // After every change of the port or its line settings.
    void UpdateTransmissionTimeOut();
    uint32_t TransmissionTimeOut() const { return shared_.TransmissionTimeOut.load(); }

    // ---- frames of the parent program ----
    // A frame of 6 bytes or more, its device type set to 26; sent after the meter's
    // own requests, at most 4 times, dropped at its reply or refusal.
    void AddParentFrame(const QByteArray& frame);
    void ClearParentFrames();
    int ParentFrameCount() const { return static_cast<int>(parentFrames_.size()); }

    // ---- the port's events ----
    void ComTxdEmpty(const uint8_t* bytes, int count);
    void ComReceive(const uint8_t* bytes, int count);
    void ComStatus(int index, const QString& text);
    // Drops the bytes held of the old port (a port change).
    void DropReceivedBytes();
    // After the port was chosen or closed: the threads learn it.
    void PortChanged();

    // ---- meter state ----
    void ResetMeterData(bool dropIdent);
    void SetMeterStatus(uint16_t word);
    void ClearMeterStatus();
    void SetMeterClock(TDateTime value);
    void TickMeterClock();
    // The running meter clock (0 when unknown).
    TDateTime RunningMeterClock() const;
    const QByteArray& LastPoll() const { return lastPoll_; }

private:
    struct ParentFrame {
        QByteArray Frame;
        int Sent = 0;
    };
    QByteArray Build(bool* parentFrame);
    void WritePortFrame(const QByteArray& frame, bool parentFrame);
    bool HandleReply(const QByteArray& frame);
    void Dispatch(const QByteArray& frame);
    void Refused(uint8_t command);
    void Identification(const QByteArray& frame);
    void Poll(const QByteArray& frame);
    void HistSetup(const QByteArray& frame);
    void QueueBox(const QString& text, uint32_t flags);
    void UpdatePortChosen();
    void CommunicationLost();

    TMeterPort* port_;
    TSchedulerHost* host_;
    TSchedulerHost nullHost_;
    TMeterData meter_;
    bool auto_ = false;
    int hold_ = 0;
    TTriggerShared shared_;
    std::deque<ParentFrame> parentFrames_;
    QByteArray lastPoll_;
    meterlink::TFrameBuffer buffer_;
    struct Box {
        QString Text;
        uint32_t Flags;
    };
    std::vector<Box> boxes_;
    bool receiving_ = false;
    std::unique_ptr<TTriggerCmdThread> cmdThread_;
    std::unique_ptr<TTriggerDTThread> clockThread_;
};

} // namespace zel40
