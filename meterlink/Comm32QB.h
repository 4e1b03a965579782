#pragma once
// The RS232 port component: the system's serial port list, one open port with a
// reader and a writer thread, received and written bytes as events on the main
// thread, a paced send queue with a response clock, the port status index, and the
// announcement to the other programs when a port is let go (so that a program that
// was refused the port takes it).
//
// Everything but the two threads runs on the thread that created the component (the
// main thread). The component must be created after the QApplication.
#include "PortLink.h"
#include "SerialPort.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include "Timing.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace meterlink {

class PortFreeLink;

class TComm32QB : public QObject {
    Q_OBJECT
public:
    using TReceive = std::function<void(TComm32QB* sender, const uint8_t* buf, int size)>;
    using TStatus = std::function<void(TComm32QB* sender, int code, const QString& txt)>;
    using TNotifyEvent = std::function<void(TComm32QB* sender)>;

    TComm32QB(QObject* owner, int languageIndex);
    ~TComm32QB() override;

    // --- published properties ---
    QString COMPort() const { return comPort_; }
    void SetCOMPort(const QString& name);
    TBaudRate BaudRate() const { return baud_; }
    void SetBaudRate(TBaudRate v);
    TParityBit Parity() const { return parity_; }
    void SetParity(TParityBit v);
    TDataBits DataBits() const { return dataBits_; }
    void SetDataBits(TDataBits v);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits v);
    uint16_t TimeOut() const { return timeOut_; }
    void SetTimeOut(uint16_t ms);                 // 0 is taken as 1
    uint32_t MaxRespTime() const { return maxRespTime_; }
    void SetMaxRespTime(uint32_t ms) { maxRespTime_ = ms; }
    uint16_t SizeBufTXD() const { return sizeTx_; }
    void SetSizeBufTXD(uint16_t n);
    uint16_t SizeBufRXD() const { return sizeRx_; }
    void SetSizeBufRXD(uint16_t n);
    bool StatusONifReceive() const { return statusOnReceive_; }
    void SetStatusONifReceive(bool on) { statusOnReceive_ = on; }
    bool DTRCtrlEnable() const { return dtrEnable_; }
    void SetDTRCtrlEnable(bool on) { ChangeFlag(dtrEnable_, on); }
    bool DTRCtrlHandshake() const { return dtrHandshake_; }
    void SetDTRCtrlHandshake(bool on) { ChangeFlag(dtrHandshake_, on); }
    bool RTSCtrlEnable() const { return rtsEnable_; }
    void SetRTSCtrlEnable(bool on) { ChangeFlag(rtsEnable_, on); }
    bool RTSCtrlHandshake() const { return rtsHandshake_; }
    void SetRTSCtrlHandshake(bool on) { ChangeFlag(rtsHandshake_, on); }
    bool RTSCtrlToggle() const { return rtsToggle_; }
    void SetRTSCtrlToggle(bool on) { ChangeFlag(rtsToggle_, on); }
    bool FlowDTR_DSR() const { return flowDtrDsr_; }
    void SetFlowDTR_DSR(bool on) { ChangeFlag(flowDtrDsr_, on); }
    bool FlowRTS_CTS() const { return flowRtsCts_; }
    void SetFlowRTS_CTS(bool on) { ChangeFlag(flowRtsCts_, on); }
    bool RTSState() const { return rtsState_; }
    void SetRTSState(bool on);
    bool DTRState() const { return dtrState_; }
    void SetDTRState(bool on);
    bool WaitToResponse() const { return waitToResponse_; }
    void SetWaitToResponse(bool on) { waitToResponse_ = on; }
    bool SoundOnError() const { return soundOnError_; }
    void SetSoundOnError(bool on) { soundOnError_ = on; }
    bool BroadCastPortOFF() const { return broadcastPortOff_; }
    void SetBroadCastPortOFF(bool on) { broadcastPortOff_ = on; }

    // --- published events ---
    void SetOnReceive(TReceive h) { onReceive_ = std::move(h); }
    void SetOnTxdEmpty(TReceive h) { onTxdEmpty_ = std::move(h); }
    void SetOnCOMStatus(TStatus h) { onStatus_ = std::move(h); }
    const TStatus& OnCOMStatus() const { return onStatus_; }
    void SetOnRespTimeOver(TNotifyEvent h) { onRespTimeOver_ = std::move(h); }
    void SetOnPortListChange(TNotifyEvent h) { onPortListChange_ = std::move(h); }
    void SetOnPortChange(TNotifyEvent h) { onPortChange_ = std::move(h); }

    // --- public fields and state ---
    const QStringList& PortNames() const { return portNames_; }
    uint16_t PortIndex() const { return portIndex_; }
    plat::SerialPort* PortHandle() const { return port_.get(); }
    int LanguageIndex() const { return language_; }
    bool QueueEnabled = false;
    int32_t QueueLimit = INT32_MAX;
    bool AwaitingResponse = false;
    uint32_t FixedRespTime = 0;
    bool UseThreadLock = false;

    // --- methods ---
    virtual bool Open();
    virtual bool Close();                         // always true
    bool Write(const uint8_t* bytes, int count);  // AddSendEntry expecting a response
    bool AddSendEntry(const uint8_t* bytes, int count, bool expectsResponse);
    void ClearSendQueue();
    void SetStatus(int index);
    void RepeatStatus();
    int Status() const { return status_; }
    void IncBusy();
    void DecBusy();
    void SetLanguage(int languageIndex);
    void SetPortAndLine(const std::optional<QString>& port, std::optional<TBaudRate> baud,
                        std::optional<TStopBits> stop, std::optional<TDataBits> data,
                        std::optional<TParityBit> parity);
    void Configure(const std::optional<QString>& port, TBaudRate baud, TStopBits stop, TDataBits data,
                   TParityBit parity);
    void SetCOMPortNumber(int number);
    void Loaded();                                // closes and opens with the settings made
    int SendQueueSize() const { return static_cast<int>(queue_.size()); }
    // Tells the other programs that the port is free (only while BroadCastPortOFF is on):
    // one whose opening of it was refused opens it again.
    void BroadcastPortFree(const QString& name);
    // The machine's ports changed (a device came or went): the list is built again.
    void DevicesChanged() { RequestPortList(); }

    // The port list source: the system's port names in the order the settings store
    // lists them (tests give their own). Empty function: the SERIALCOMM key.
    using PortListSource = std::function<QStringList()>;
    static void SetPortListSource(PortListSource source);
    // The message box that warns of a duplicated port (text, caption-less warning);
    // tests catch it. Empty function: a QMessageBox over the active window.
    using WarningSink = std::function<void(const QString& text)>;
    static void SetWarningSink(WarningSink sink);

protected:
    virtual void DoReceive(const uint8_t* bytes, int count);

private:
    struct Shared;
    struct SendEntry {
        QByteArray bytes;
        bool expectsResponse = true;
    };

    void ChangeFlag(bool& flag, bool on);
    void CloseOpen();
    void RequestPortList();
    void BuildPortList();
    void CheckDuplicatePort();
    void PruneWarnedPorts();
    bool LookUpPort(const QString& name, QString* listed, uint16_t* index) const;
    bool WantsPortFree() const;
    void PortFreed(const QString& name);
    void ReopenAfterRelease();
    QString NoneEntry() const;
    plat::SerialLineSettings LineSettings() const;

    void SendNext();
    void QueueTick();
    void RespTick();
    void UpdateQueueTimer();
    bool GateOpen() const;                        // the flow-control lines let the head go
    uint32_t Deadline(int entryBytes) const;

    // thread hand-over (run on the main thread)
    void Delivered(uint64_t generation, QByteArray block);
    void DeliverPending();
    void Written(uint64_t generation, QByteArray block);
    void LineFault(uint64_t generation);
    void DeviceLost(uint64_t generation);
    void StopThreads();

    int language_;
    QString comPort_;
    QString lastTried_;
    QStringList portNames_;
    uint16_t portIndex_ = 0;
    TBaudRate baud_ = br009600;
    TParityBit parity_ = pbNone;
    TDataBits dataBits_ = dbEight;
    TStopBits stopBits_ = sbOne;
    uint16_t timeOut_ = 50;
    uint32_t maxRespTime_ = 250;
    uint16_t sizeTx_ = 1024;
    uint16_t sizeRx_ = 1024;
    bool statusOnReceive_ = true;
    bool dtrEnable_ = false, dtrHandshake_ = false, rtsEnable_ = false, rtsHandshake_ = false,
         rtsToggle_ = false, flowDtrDsr_ = false, flowRtsCts_ = false;
    bool rtsState_ = false, dtrState_ = false;
    bool waitToResponse_ = true;
    bool soundOnError_ = false;
    bool broadcastPortOff_ = true;

    TReceive onReceive_, onTxdEmpty_;
    TStatus onStatus_;
    TNotifyEvent onRespTimeOver_, onPortListChange_, onPortChange_;

    int status_ = psDisconnected;
    bool destroying_ = false;
    int busy_ = 0;

    struct DeliveryGate;
    std::shared_ptr<DeliveryGate> gate_;          // busy counter and delivery event
    std::shared_ptr<plat::SerialPort> port_;
    std::shared_ptr<Shared> shared_;              // what the threads of the open port share
    uint64_t generation_ = 0;                     // one per open; blocks of another are dropped
    std::deque<QByteArray> pending_;              // received blocks not yet delivered
    bool delivering_ = false;

    // send queue and response clock
    std::deque<SendEntry> queue_;
    bool sendAllowed_ = false;
    bool sending_ = false;
    uint32_t lastSend_ = 0;
    uint32_t deadline_ = 0;
    bool clockReset_ = true;
    uint32_t clockStart_ = 0;
    plat::PreciseTimer queueTimer_;
    plat::PreciseTimer paceTimer_;                // the moment TimeOut has passed since the last send
    plat::PreciseTimer respTimer_;

    std::unique_ptr<PortFreeLink> freeLink_;
};

// true for an empty text and for either none entry ("żaden", "none"), in any case.
bool IsNoPortName(const QString& name);
// The system's port names (no none entry), through a temporary component.
void GetSerialPortList(QStringList& list, int languageIndex);

} // namespace meterlink
