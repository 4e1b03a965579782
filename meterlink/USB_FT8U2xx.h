#pragma once
// `TFtdiUSB`: the link to one USB meter built on the chip maker's USB-serial chips.
// It keeps the list of attached meters (in step with the other programs that use
// such devices), opens the chosen one as a serial line, reads and writes it on a
// reader and a writer thread, queues, paces and times what is sent and reports
// the link state as a port status index. Made in code, used on the main thread.
#include "FtdiBackend.h"
#include "PortLink.h"
#include "UsbShare.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include "Timing.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {
class TopWindow;
class SharedSection;
struct Message;
}

namespace meterlink {

// One entry of the device list: the location id in decimal as its name, the
// description (and a blank and the serial number) as its value, the device type.
struct UsbDeviceEntry {
    QString name;
    QString value;
    uint32_t type = kFtDeviceUnknown;
    QString Text() const { return name + "=" + value; }
};

// True for an empty text or either none entry ("żaden", "none"), without regard to case.
bool IsNoDeviceName(const QString& text);
// The none entry of a language (0 Polish, 1 English).
QString NoDeviceName(int languageIndex);

class TFtdiUSB : public QObject {

public:
    enum TBaudRate { br000300, br000600, br001200, br002400, br004800, br009600, br014400, br019200,
                     br038400, br057600, br115200, br230400, br460800, br921600, br125000 };
    // The serial component's line-setting types (the USB baud rates add 125000).
    using TParityBit = meterlink::TParityBit;
    using TDataBits = meterlink::TDataBits;
    using TStopBits = meterlink::TStopBits;
    static constexpr TParityBit pbNone = meterlink::pbNone, pbOdd = meterlink::pbOdd,
                                pbEven = meterlink::pbEven, pbMark = meterlink::pbMark,
                                pbSpace = meterlink::pbSpace;
    static constexpr TDataBits dbFour = meterlink::dbFour, dbFive = meterlink::dbFive,
                               dbSix = meterlink::dbSix, dbSeven = meterlink::dbSeven,
                               dbEight = meterlink::dbEight;
    static constexpr TStopBits sbOne = meterlink::sbOne, sbOnePointFive = meterlink::sbOnePointFive,
                               sbTwo = meterlink::sbTwo;
    static uint32_t BaudOf(TBaudRate rate);

    using TReceive = std::function<void(TFtdiUSB* sender, const uint8_t* buf, int size)>;
    using TStatus = std::function<void(TFtdiUSB* sender, int code, const QString& txt)>;
    using TNotifyEvent = std::function<void(TFtdiUSB* sender)>;

    // Asks for the device list at once and builds it on a thread.
    TFtdiUSB(QObject* owner, int languageIndex);
    // askNow: ask for the list at once; buildHere: build lists on the calling thread.
    TFtdiUSB(QObject* owner, bool askNow, bool buildHere, int languageIndex);
    ~TFtdiUSB() override;

    // Device choice and list.
    int DeviceIndex() const { return deviceIndex_; }
    void SetDeviceIndex(int value);
    void SelectDeviceById(uint32_t locationId);
    const std::vector<UsbDeviceEntry>& USBDevices() const { return devices_; }
    QStringList USBDeviceTexts() const;         // "name=value" lines
    uint32_t LocationId() const { return locationId_; }
    uint32_t DeviceType() const { return deviceType_; }
    bool IsOpen() const { return bool(session_); }
    QString GetDeviceName() const;
    void RequestDeviceList(bool force);
    bool IsExpectedName(const QString& description) const;

    QString DevNameExpected() const { return devNameExpected_; }
    void SetDevNameExpected(const QString& names);
    const QStringList& ExpectedNames() const { return expectedNames_; }
    bool ServiceMode() const { return serviceMode_; }
    void SetServiceMode(bool on);
    bool RepeatIfPortOpen() const { return repeatIfPortOpen_; }
    void SetRepeatIfPortOpen(bool on);

    // Line settings: a write closes and opens the device again.
    TBaudRate BaudRate() const { return baudRate_; }
    void SetBaudRate(TBaudRate v);
    TParityBit Parity() const { return parity_; }
    void SetParity(TParityBit v);
    TDataBits DataBits() const { return dataBits_; }
    void SetDataBits(TDataBits v);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits v);
    uint32_t TimeOut() const { return timeOut_; }
    void SetTimeOut(uint32_t ms);
    uint32_t FrameTimeOut() const { return frameTimeOut_; }
    void SetFrameTimeOut(uint32_t ms) { frameTimeOut_ = ms; }
    uint32_t MaxRespTime() const { return maxRespTime_; }
    void SetMaxRespTime(uint32_t ms) { maxRespTime_ = ms; }
    uint32_t SizeBufTXD() const { return sizeBufTXD_; }
    void SetSizeBufTXD(uint32_t v);
    uint32_t SizeBufRXD() const { return sizeBufRXD_; }
    void SetSizeBufRXD(uint32_t v);
    bool SoundOnError() const { return soundOnError_; }
    void SetSoundOnError(bool on) { soundOnError_ = on; }

    // Events.
    void SetOnReceive(TReceive h) { onReceive_ = std::move(h); }
    // Called on the writer thread: the handler may only post or queue work.
    void SetOnWriteDev(TReceive h) { onWriteDev_ = std::move(h); }
    void SetOnUSBStatus(TStatus h);
    void SetOnDeviceChange(TNotifyEvent h) { onDeviceChange_ = std::move(h); }
    void SetOnDeviceListChange(TNotifyEvent h) { onDeviceListChange_ = std::move(h); }

    // Language: 0 Polish, 1 English.
    int LanguageIndex() const { return language_; }
    void SetLanguage(int languageIndex);

    // Status and send queue.
    int Status() const { return status_; }
    void SetStatus(int code);
    void RepeatStatus();
    bool Write(const uint8_t* bytes, int count);
    bool AddSendEntry(const uint8_t* bytes, int count, bool expectsResponse);
    bool QueueEnabled = false;
    int QueueLimit = 0x7FFFFFFF;
    bool AwaitingResponse = false;
    int SendQueueSize() const { return int(queue_.size()); }
    void IncBusy() { ++busy_; }
    void DecBusy();

    // Transfer time at the open device's line settings (115200 8N1 without one).
    uint32_t UsbBytesPerSecond() const;
    uint32_t UsbTransferTimeMs(uint32_t bytes) const;
    uint32_t UsbBytesInTime(uint32_t ms) const;

    // EEPROM and device information of the open device; false without one.
    bool GetDeviceInfo(uint32_t& type, uint32_t& id, std::string& serialNumber, std::string& description);
    bool EraseEE();
    bool ReadEE(TFtProgramData& data);
    bool ProgramEE(TFtProgramData data);
    // The texts as programmed: together at most 40 characters.
    static void ShortenEepromTexts(std::string& manufacturer, std::string& description);

    // Devices held open by the components of all programs.
    static uint32_t OpenPortCount();
    // The hidden window that announcements come from (0 without messaging).
    uint32_t WindowHandle() const;

protected:
    virtual void DoReceive(const uint8_t* bytes, int count);

private:
    struct Session;
    struct ListRequest;
    void Init(bool askNow);
    void BuildDeviceList(bool force);
    void RunBuild(std::shared_ptr<ListRequest> req);
    void DeviceListBuilt(std::shared_ptr<ListRequest> req);
    void AdoptDeviceList(ListRequest& req);
    void RetryDecision(const ListRequest& req);
    void MergeCheckPortList(std::vector<UsbDeviceEntry>& list);
    void InsertSorted(std::vector<UsbDeviceEntry>& list, UsbDeviceEntry e, int from);
    int IndexOfName(const QString& name) const;
    void ChooseDevice(int value, bool announce);
    bool OpenDevice();
    void CloseDevice();
    void Reopen();
    void ClaimTaken();
    void SyncOpenCount();
    void AnnounceDeviceChange(const UsbDeviceSide& before, const UsbDeviceSide& now);
    void OnWindowMessage(const plat::Message& m);
    void ApplyDeviceAnnouncement(const QByteArray* block);
    void PostListChange();
    void Deliver(uint64_t generation, QByteArray bytes);
    void SendNext();
    void QueueTick();
    void ResponseTick();
    void UpdateQueueTimer();
    QString StatusText(int code) const;

    std::shared_ptr<FtdiBackend> backend_;
    int changeHandlerId_ = 0;
    bool buildHere_ = false;
    bool destroying_ = false;
    int language_ = 0;

    std::vector<UsbDeviceEntry> devices_;
    int deviceIndex_ = 0;
    uint32_t locationId_ = 0;
    uint32_t deviceType_ = kFtDeviceUnknown;
    QString devNameExpected_;
    QStringList expectedNames_;
    bool serviceMode_ = false;
    bool repeatIfPortOpen_ = true;

    TBaudRate baudRate_ = br115200;
    TParityBit parity_ = pbNone;
    TDataBits dataBits_ = dbEight;
    TStopBits stopBits_ = sbOne;
    uint32_t timeOut_ = 50;
    uint32_t frameTimeOut_ = 0;
    uint32_t maxRespTime_ = 250;
    uint32_t sizeBufTXD_ = 1024;
    uint32_t sizeBufRXD_ = 1024;
    bool soundOnError_ = false;

    TReceive onReceive_;
    TReceive onWriteDev_;
    TStatus onStatus_;
    TNotifyEvent onDeviceChange_;
    TNotifyEvent onDeviceListChange_;
    int status_ = 1;

    // The open device and its threads.
    std::shared_ptr<Session> session_;
    uint64_t generation_ = 0;
    int busy_ = 0;
    std::deque<QByteArray> pending_;
    bool countedOpen_ = false;

    // Send queue and response clock.
    struct Entry { QByteArray bytes; bool expectsResponse; };
    std::deque<Entry> queue_;
    bool sending_ = false;          // sending allowed (device open)
    bool sendUnderWay_ = false;
    uint32_t lastSend_ = 0;
    uint32_t deadline_ = 0;
    bool clockReset_ = true;
    uint32_t clockStart_ = 0;
    plat::PreciseTimer queueTimer_;
    plat::PreciseTimer paceTimer_;  // the moment TimeOut has passed since the last send
    plat::PreciseTimer respTimer_;

    // List building and retries.
    std::thread buildThread_;
    bool building_ = false;
    bool buildPending_ = false;
    bool buildPendingForce_ = false;
    uint32_t retryCounter_ = 0;
    uint32_t firstRetry_ = 0;
    bool retryWaiting_ = false;
    plat::PreciseTimer retryTimer_;

    // Sharing with other programs.
    std::unique_ptr<plat::TopWindow> window_;
    std::unique_ptr<plat::SharedSection> lastAnnouncement_;
    std::unique_ptr<plat::SharedSection> openCount_;
    uint32_t changeMsg_ = 0;
    bool holdAnnouncements_ = false;
};

} // namespace meterlink
