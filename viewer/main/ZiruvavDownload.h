#pragma once
// The download of the measurements (memory cells) and histories stored in a ZEL-20
// (meter row 4, through ZEL_Meter) or an RTM-6x (row 2, through RTM6x): the two download
// records, the request frames the viewer builds itself, the handling of every frame the
// meter program passes back, re-sending after silence and the end of a download with its
// result message. The download window (TFormGetMemo) starts downloads, lists and files
// what arrives; without widgets of its own, this part reaches it through
// TDownloadWindow and the main window through TDownloadHost.
//
// Request frames (kind A, device code 0; the meter program writes its own into byte 4):
//
// | request             | ZEL-20                        | RTM-6x                             |
// |---------------------|-------------------------------|------------------------------------|
// | identification      | 68 06 00 01 00 16             | 68 06 00 01 00 16                  |
// | stored measurements | 68 09 00 04 00 n c c 16       | 68 0B 00 08 00 00 c c n n 16       |
// |                     | n cells, first c 0-based      | first c 1-based, n cells (16-bit)  |
// | history header      | 68 07 00 05 00 h 16 (0-based) | 68 07 00 0A 00 h 16 (1-based)      |
// | history records     | 68 0C 00 06 00 h n r r r r 16 | 68 0D 00 0B 00 h r r r r n n 16    |
//
// Replies are read within their real length: a measurement reply needs at least one
// cell, a header reply a whole header (30 bytes ZEL-20, 28 RTM-6x), a records reply
// exactly count x record size bytes of records with count above 0. A history whose
// header gives no records or a record size of 0 is neither asked for records nor filed.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>

namespace ziruvav {

class TTreeNode;

constexpr int DownloadItems = 99;           // memory cells and histories 1..99
constexpr uint32_t ResendAfterMs = 6250;    // silence before a request goes again
constexpr int MaxLostReports = 10;          // reports of lost communication a download bears
constexpr int Zel20HistoryBlock = 255;      // records asked for at once from a ZEL-20
constexpr int Zel20HistoryHeaderSize = 30;

// The measurement download.
struct TNeedMeas {
    bool Active = false;
    bool Identified = false;
    QString Version;                         // the meter's firmware text
    std::array<uint8_t, DownloadItems> Cells{};  // wanted: non-zero
    uint16_t CurrentCell = 0;                // first cell (0-based) of the last data reply
    uint16_t LastCell = 0;
    uint16_t NextCell = 0;
    uint16_t CellsInReply = 0;
    std::optional<QByteArray> Buffer;        // the data parts of the accepted replies
    qsizetype ReplyOffset = 0;               // of the last reply's data in Buffer
    bool Browse = false;
    uint16_t Listed = 0, Received = 0, Wanted = 0, Filed = 0, LostReports = 0;
    bool DataRequested = false;
    uint32_t LastRequest = 0;                // tick count, 0 none
    TTreeNode* Destination = nullptr;        // the MEASURES node filed into
    uint8_t DeviceCode = 0;
    bool NoticeOff = false;                  // don't-show-again of the name-conflict message
};

// The history download.
struct TNeedHist {
    bool Active = false;
    bool Identified = false;
    QString Version;
    std::array<uint8_t, DownloadItems> Histories{};
    uint8_t CurrentHist = 0, LastHist = 0, NextHist = 0;
    std::optional<QByteArray> Buffer;        // the header data as received, then the records
    bool Browse = false;
    uint16_t Listed = 0;
    int32_t FirstOfBlock = 0, NextRecord = 0, RecordsReceived = 0;
    int32_t RecordsInHistory = 0;            // meter records to ask for
    uint16_t Received = 0, Wanted = 0, Filed = 0, LostReports = 0;
    uint32_t StartTime = 0;
    bool Requested = false;
    uint32_t LastRequest = 0;
    TTreeNode* Destination = nullptr;
    uint8_t DeviceCode = 0;
    bool NoticeOff = false;
};

// What ended the link, or the meter program's reach of its meter, under a transfer.
enum class TLinkEnd {
    ProgramEnded,    // the meter program ended (DestroyChild, its process or window gone)
    ProgramLost,     // its window went out of reach while its process ran on
    ProgramClosed,   // the user closed it from the meter panel
    NoMeter,         // it names no meter any more
    MeterChanged,    // it names another meter than the one the download identified
};
// The line that says why, in the viewer's language; `name` is the meter program's file
// name for the program's ends and the meter's new name for MeterChanged.
QString LinkEndReason(TLinkEnd why, int lang, const QString& name);
// The port's state as the status line words it: "<device>: <status text>", the text of
// the viewer's language (usb: the USB wording of a port error).
QString PortStatusReason(const QString& device, int code, int lang, bool usb);
// Whether the meter program's port takes no request in this state: closed (1), refused
// (6 access denied, 7 busy) or gone (8 not found, 9 port error). Its meter program drops
// what it is given then, so a request that met silence is not sent again.
bool PortTakesNoRequests(int code);
// The text of the result box of the measures' (kind 0) or the histories' (kind 1) part
// of a transfer; empty when there is none to show. With a reason (the transfer was cut
// short) the count of a download, or the stop of a browse, is followed by the reason.
QString DownloadResultText(int kind, int lang, bool browse, int filed, int wanted, int listed,
                           const QString& reason = QString());

// The meter's current memory cell, as the ZEL-20's display shows it.
struct TCurrentCell {
    bool Known = false;
    uint8_t Cell = 0;   // 0-based
};

// Request frames of the meter row (2 RTM-6x, 4 ZEL-20; numbers 0-based).
QByteArray IdentificationRequest();
QByteArray MeasuresRequest(int row, int firstCell, int count);
QByteArray HistoryHeaderRequest(int row, int history);
QByteArray HistoryRecordsRequest(int row, int history, int32_t firstRecord, int count);

// The firmware text of an identification reply: the run of non-zero bytes ending 7
// bytes before the frame's end, back to the nearest zero byte.
QString IdentificationVersion(const QByteArray& frame);

// Round to the nearest whole number, halves to even; values beyond int saturate at its
// ends, NaN gives 0.
int RoundHalfEven(double v);
// done / total x 100, rounded as above; 0 without a total.
int ProgressPercent(int64_t done, int64_t total);
// The seconds a history still needs: the estimated total, (now - start) / received x
// records in the history milliseconds (rounded as above, so at most INT_MAX ms), less
// the time gone, in whole seconds and at least 0. 0 before any record arrived.
int64_t RemainingSeconds(uint32_t start, uint32_t now, int32_t received, int32_t total);
// "Nmin Ss" for 60 s or more, else "Ss".
QString RemainingTimeText(int64_t seconds);

// What the download asks of the download window.
class TDownloadWindow {
public:
    virtual ~TDownloadWindow() = default;
    // Lists or files what the last accepted reply brought.
    virtual void MeasurementsReceived() = 0;
    virtual void HistoryReceived() = 0;
    virtual void SetProgress(int percent) = 0;        // the progress bar, repainted
    virtual void SetRemainingTime(const QString& text) = 0;
    virtual void HideProgress() = 0;
    virtual void UpdateButtons() = 0;
    virtual void EnableCurrentCell(bool on) = 0;
    // The window's 100 ms timer, held while a reply is handled.
    virtual void HoldTimer(bool hold) = 0;
    // The marks of the transfers the window started (0 measurements, 1 histories).
    virtual bool Mark(int kind) const = 0;
    virtual void ClearMark(int kind) = 0;
    virtual bool DownloadFlag() const = 0;            // the last transfer downloads chosen items
    virtual bool CloseWhenCompleted() const = 0;      // the box "Close when completed"
    virtual void CloseSoon() = 0;                     // closes once the reply is handled
    // The result of a transfer, with one OK button and the information icon.
    virtual void ShowResult(const QString& text) = 0;
    // The result of a transfer the link cut short, with one OK button and the warning
    // icon, shown once the event at hand is done: the end may come inside a meter
    // program's synchronous send, which must not wait for the user.
    virtual void ShowNotice(const QString& text) = 0;
};

// What the download asks of the main window.
class TDownloadHost {
public:
    virtual ~TDownloadHost() = default;
    virtual int MeterRow() = 0;
    // Hands one frame to the linked meter program (nothing without one).
    virtual void SendFrameToMeter(const QByteArray& frame) = 0;
    virtual uint32_t Now();
    virtual int Language() = 0;
};

class TDownloads {
public:
    explicit TDownloads(TDownloadHost& host) : host_(host) {}

    TNeedMeas Meas;
    TNeedHist Hist;
    TCurrentCell CurrentCell;

    void SetWindow(TDownloadWindow* window) { window_ = window; }
    TDownloadWindow* Window() const { return window_; }

    void RequestMeasures();
    void RequestHistories();
    void RequestHistoryBlock();
    // Every frame the meter program passes back. Frames that arrive while one is being
    // handled (a dialog of the filing is open) wait their turn.
    void HandleDownloadReply(const QByteArray& frame);
    // The end of a download; with a reason, it was cut short and the result says why.
    void ShowMeasuresDownloaded(const QString& reason = QString());
    void ShowHistoriesDownloaded(const QString& reason = QString());
    void ShowDownloaded(int kind, int filed, int wanted, int listed, bool browse, const QString& reason = QString());
    void ForgetCurrentCell();
    void EndAllDownloads(const QString& reason = QString());
    void ClearTransferFlag(int kind);

    // The window's timer: each active download's request goes again after more than
    // ResendAfterMs of silence, unless the last link status says that the port takes no
    // requests (PortTakesNoRequests): then every download ends with that status.
    void TimerTick();
    // The link status (-1: none known, a new program): a status of 2 or more sends the
    // pending requests again at once (the status line does it); 0 (connected) clears the
    // lost-communication counts, 2 (lost) adds one to each, and more than MaxLostReports
    // end every download. `reason` words the status (PortStatusReason) for those ends.
    void ResendPending();
    void LinkStatus(int code, const QString& reason = QString());
    int LastLinkStatus() const { return status_; }

    // A download is under way: active, holding a transfer buffer or naming a destination.
    bool Running() const;
    // A download is active or still holds a transfer buffer (the window's busy test).
    bool Busy() const;
    // Either download has the meter's identification (a changed meter name ends them).
    bool Identified() const { return (Meas.Active && Meas.Identified) || (Hist.Active && Hist.Identified); }
    // The record size of the current history's records (from the stored header).
    int HistoryRecordSize() const;

private:
    void Handle(const QByteArray& frame);
    void Send(const QByteArray& frame);
    void ContinueHistory();
    uint32_t Tick();
    bool Rtm() const;
    void CloseAfterRefusal();

    TDownloadHost& host_;
    TDownloadWindow* window_ = nullptr;
    bool handling_ = false;
    std::deque<QByteArray> waiting_;
    int status_ = -1;
    QString statusReason_;
};

} // namespace ziruvav
