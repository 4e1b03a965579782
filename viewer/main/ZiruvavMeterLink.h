#pragma once
// The main window's side of the link to the meter programs (ZEL_Meter, ZEL40, RTM6x):
// the link state, the parent side of the sharing protocol (sharelink's ParentLink), the
// memory download (TDownloads) with its window, and what arrives from ZEL40's file
// transfer. TMainZiruvav owns one TMeterLink; its operations are the main window's
// (ZiruvavMeterLink.cpp, ZiruvavMeterPanel.cpp).
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>

#include "ParentLink.h"
#include "SharedSection.h"
#include "ZiruvavDownload.h"
#include "ZiruvavGetMemo.h"

namespace ziruvav {

class TMainZiruvav;

// The colour image block of ShareDDBBmpLCD: the 24-byte BITMAP record, then height x
// bytes per row. Null unless the rows lie inside the block, the size is at most
// 4096 x 4096 and the bits per pixel are known (1, 4, 8, 15, 16, 24, 32).
QImage ReadDisplayDib(const QByteArray& block);

// What the download and its window take from the main window.
class TMeterLinkHost : public TGetMemoHost {
public:
    explicit TMeterLinkHost(TMainZiruvav& main) : main_(main) {}
    int MeterRow() override;
    void SendFrameToMeter(const QByteArray& frame) override;
    int Language() override;
    TDownloads& Downloads() override;
    QString DeviceName() override;
    bool CloseAfterFlag() override;
    void SetCloseAfterFlag(bool on) override;
    void CloseClosingRefusal() override;
    void GetMemoDestroyed() override;
    void ShowLinkNotice(const QString& text, const QString& caption) override;

private:
    TMainZiruvav& main_;
};

// The box of a ZEL-40 file transfer that the link's end cut short: the summary of what
// was imported (none: the transfer's stop), then the reason.
QString TransferEndText(int lang, const QString& summary, const QString& reason);

// Colours of the display mirror's background (0x00BBGGRR): no meter, a meter.
constexpr uint32_t DisplayGrey = 0xE0E0E0;
constexpr uint32_t DisplayGreen = 0xC0FF40;
constexpr int DisplayWidth = 132, DisplayHeight = 68;
// The link's timing: the watchdog's look at the child, the wait for the close answer.
constexpr uint32_t MeterWatchdogMs = 2000;
constexpr int MeterCloseWaitMs = 2000;

struct TMeterLink {
    explicit TMeterLink(TMainZiruvav& main) : Host(main), Downloads(Host) {}

    TMeterLinkHost Host;
    sharelink::ParentLink Link;
    TDownloads Downloads;
    QPointer<TFormGetMemo> GetMemo;

    // The link state.
    int Row = 0;                   // meter row of TMeterExeFile
    int ProgramRow = 0;            // the row of the program started last
    bool Linked = false;           // a ChildCall was accepted; cleared by the close button
    QString DeviceName;            // the last DeviceName ("none" entry while none)
    int32_t StatusCode = -1;       // -1 and no text: no status of the linked program yet
    QString StatusText;
    bool UsbPort = false;          // the program's last PortType was "USB"
    bool NameArrived = false;      // a DeviceName came (the HideMeter rule)
    uint32_t WatchdogBase = 0;     // tick count; 0 off
    bool Transfer = false;         // a ZEL40 file transfer runs (FatBeginRead .. FatEndRead)
    bool CloseAfter = false;       // the flag sent with FatGetFiles
    // A start asked for while the program before still ran: it goes once that one ended.
    bool StartPending = false;
    bool StartBrowser = false;
    // The notices of the link's ends, shown from the event loop one by one; held while
    // the close of the program waits for its answer.
    std::deque<std::pair<QString, QString>> Notices;   // text, caption
    int NoticeHold = 0;
    bool NoticesQueued = false, ShowingNotices = false;
    // A transfer the link's end cut short: why, shown once its files are imported.
    QString TransferEnd;
    bool ImportingFiles = false;
    // The meter panel.
    int ComboIndex = -1;
    bool PanelShown = false;
    bool DisplayView = true;
    QImage Display;                // the mirrored display as shown

    // Frames from the meter program wait here, so that its send returns at once and a
    // dialog of the filing never holds the meter program.
    std::deque<QByteArray> Frames;
    bool FramesQueued = false;
    // Files of the transfer, their sections kept open until imported.
    struct TFile {
        std::unique_ptr<plat::SharedSection> Section;
        size_t Size = 0;   // as the message announced it
    };
    std::deque<TFile> Files;
    bool FilesQueued = false;
    std::unique_ptr<QObject> PanelWatcher;
};

} // namespace ziruvav
