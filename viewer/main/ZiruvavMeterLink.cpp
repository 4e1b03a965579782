// TMainZiruvav: the parent side of the link to the meter programs: finding and starting
// the program of the meter row with its command line, showing, hiding and closing it,
// what the viewer does with each of its messages, the link status, the watchdog, and the
// measurement files that ZEL40 sends over the file transfer.
#include "ZiruvavMain.h"

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include "ConfBox.h"
#include "Cp1250.h"
#include "System.h"
#include "USB_FT8U2xx.h"
#include "ZiruvavDefs.h"
#include "ZiruvavImport.h"
#include "ZiruvavMeterLink.h"

namespace ziruvav {

namespace {

QString Caption() { return QString::fromUtf8(ProgramCaption); }

// The settings key name below SOFTWARE\TAVORIX of a meter row.
QString ProgramKeyName(int row)
{
    QString key = QString::fromLatin1(MeterExeFile(row).settingsKey);
    const qsizetype at = key.lastIndexOf(QLatin1Char('\\'));
    return at >= 0 ? key.mid(at + 1) : key;
}

// The program file of a row as it lies on this system (without ".exe").
QString ProgramFileName(int row)
{
    QString name = QString::fromLatin1(MeterExeFile(row).programFile);
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

} // namespace

// ---- The host of the download ---------------------------------------------------------------

int TMeterLinkHost::MeterRow() { return main_.MeterRow(); }
void TMeterLinkHost::SendFrameToMeter(const QByteArray& frame)
{
    if (main_.MeterChild() != 0 && !frame.isEmpty())
        main_.MeterLink().Link.SendFrame(frame);
}
int TMeterLinkHost::Language() { return main_.Language(); }
TDownloads& TMeterLinkHost::Downloads() { return main_.Downloads(); }
QString TMeterLinkHost::DeviceName() { return main_.MeterDeviceName(); }
bool TMeterLinkHost::CloseAfterFlag() { return main_.MeterLink().CloseAfter; }
void TMeterLinkHost::SetCloseAfterFlag(bool on) { main_.MeterLink().CloseAfter = on; }
void TMeterLinkHost::CloseClosingRefusal()
{
    if (TConfirmForm* f = main_.LiveConfirmForm())
        f->done(crCancel);
}
void TMeterLinkHost::GetMemoDestroyed() {}
void TMeterLinkHost::ShowLinkNotice(const QString& text, const QString& caption)
{
    main_.ShowLinkNotice(text, caption);
}

QString TransferEndText(int lang, const QString& summary, const QString& reason)
{
    const QString head = !summary.isEmpty() ? summary
                         : lang == LangIndexEnglish ? QStringLiteral("Receiving files from the meter stopped.")
                                                    : QString::fromUtf8("Przerwano odbiór plików z miernika.");
    return head + QStringLiteral("\r\n") + reason;
}

// ---- State --------------------------------------------------------------------------------

int TMainZiruvav::MeterRow() const { return meter_ ? meter_->Row : 0; }
plat::HWND TMainZiruvav::MeterChild() const { return meter_ ? meter_->Link.Child() : 0; }
QString TMainZiruvav::MeterDeviceName() const { return meter_ ? meter_->DeviceName : QString(); }
TDownloads& TMainZiruvav::Downloads() { return meter_->Downloads; }
TFormGetMemo* TMainZiruvav::GetMemo() const { return meter_ ? meter_->GetMemo.data() : nullptr; }
int TMainZiruvav::RunningMeterProgram() { return MeterChild() != 0 ? MeterRow() : 0; }

void TMainZiruvav::PostFatBreak()
{
    plat::PostMessage(Handle(), RegisterViewerMessages().fatBreak, 0, 0, Handle());
}

void TMainZiruvav::BuildMeterLink()
{
    meter_ = std::make_unique<TMeterLink>(*this);
    TMeterLink& k = *meter_;
    k.Link.SetWindow(Handle());
    k.DeviceName = meterlink::NoDeviceName(language_);
    k.CloseAfter = settings_.CloseAfterGetMemo;
    k.Display = QImage(DisplayWidth, DisplayHeight, QImage::Format_RGB32);
    sharelink::ParentLink& link = k.Link;
    link.OnChildCall = [this](bool accepted) {
        if (accepted)
            meter_->Linked = true;
        UpdateMeterLinkButtons();
        meter_->WatchdogBase = plat::GetTickCount() | 1;
    };
    // A meter program that dies is looked for at once, not only at the next 2 s look.
    link.OnChildProcessEnd = [this] {
        if (meter_->WatchdogBase != 0)
            LookAtMeterProgram();
    };
    link.OnDeviceName = [this](const std::optional<QByteArray>& block) {
        TMeterLink& m = *meter_;
        const QString name = block ? sharelink::BlockText(*block) : m.DeviceName;
        if (meterlink::IsNoDeviceName(m.DeviceName))
            FillDisplayImage(meterlink::IsNoDeviceName(name) || m.Row != MeterTypeZel20 ? DisplayGrey : DisplayGreen);
        if (block)
            m.DeviceName = name;
        ShowMeterName();
        m.NameArrived = true;
    };
    link.OnPortType = [this](const QByteArray& block) {
        meter_->UsbPort = sharelink::BlockText(block) == QLatin1String("USB");
    };
    link.OnShareStatus = [this](const sharelink::TShareStatus& s) { ApplyShareStatus(s); };
    link.OnShareBmpLCD = [this](const QByteArray& record) { ShowDisplayBitmap(record); };
    link.OnShareDDBBmpLCD = [this](const QByteArray& block) { ShowDisplayDib(block); };
    link.OnFrameRead = [this](const QByteArray& frame) {
        meter_->Frames.push_back(frame);
        if (!meter_->FramesQueued) {
            meter_->FramesQueued = true;
            QTimer::singleShot(0, this, [this] { HandleMeterFrames(); });
        }
    };
    link.OnDestroyChild = [this] { MeterLinkEnded(TLinkEnd::ProgramEnded); };
    // The program before has ended: a start asked for meanwhile goes now.
    link.OnFormerEnd = [this] {
        if (meter_->StartPending) {
            meter_->StartPending = false;
            StartOrShowMeterProgram(meter_->StartBrowser);
        }
    };
    DownloadRunning = [this] {
        if (MeterChild() != 0 && !plat::IsWindow(MeterChild()))
            LookAtMeterProgram();
        if (MeterChild() == 0)
            meter_->Transfer = false;
        return Downloads().Running() || meter_->Transfer;
    };
    ObjectReceivesData = [this](TTreeNode* object) {
        const TDownloads& d = Downloads();
        for (TTreeNode* n : {d.Meas.Destination, d.Hist.Destination,
                             meter_->Transfer ? importSummary_.Destination : nullptr})
            if (n && GetRootNode(n) == object)
                return true;
        return false;
    };
    ResizeDisplayImage(DisplayWidth, DisplayHeight);
    FillDisplayImage(DisplayGrey);
    UpdateMeterLinkButtons();   // no program yet: hide and close are off
}

void TMainZiruvav::HandleMeterFrames()
{
    if (!meter_)
        return;
    meter_->FramesQueued = false;
    while (meter_ && !meter_->Frames.empty()) {
        const QByteArray frame = meter_->Frames.front();
        meter_->Frames.pop_front();
        Downloads().HandleDownloadReply(frame);
    }
}

// ---- Finding, starting, showing and closing the program ------------------------------------------

QString TMainZiruvav::MeterProgramFolder() const { return plat::InstalledProgramFolder(ProgramKeyName(MeterRow())); }

void TMainZiruvav::StartOrShowMeterProgram(bool browser)
{
    if (!meter_ || cbMetersAvail_->currentIndex() < 0 || MeterRow() == MeterTypeNone)
        return;
    TMeterLink& m = *meter_;
    if (m.Link.Child() != 0 && !plat::IsWindow(m.Link.Child()))
        LookAtMeterProgram();
    if (m.Link.Child() != 0) {
        m.Link.Show();
        return;
    }
    // A program started before that has not announced itself yet: no second one.
    if (m.Link.StartedRunning())
        return;
    // Nor while the program before still runs: it is being ended (ParentLink), and the
    // start goes once it is gone, so that it holds no port against the new one.
    if (m.Link.FormerRunning()) {
        m.StartPending = true;
        m.StartBrowser = browser;
        return;
    }
    m.StartPending = false;
    const int row = m.Row;
    const QString program = plat::FindProgram(ProgramFileName(row), ProgramKeyName(row));
    if (program.isEmpty()) {
        const QString text = language_ == LangIndexEnglish ? QStringLiteral("Application %1 not found.")
                                                           : QStringLiteral("Nie znaleziono aplikacji %1");
        ConfirmOK(this, text.arg(ProgramFileName(row)), Caption(), MB_ICONEXCLAMATION);
        return;
    }
    uint32_t mask = sharelink::SendDeviceName | sharelink::SendStatus;
    if (MeterExeFile(row).displayMirror)
        mask |= sharelink::SendDisplay;
    if (row == MeterTypeZel40 || row == MeterTypeRtm6x || row == MeterTypeZel20)
        mask |= sharelink::SendFrame;
    QStringList after;
    if (row == MeterTypeZel40 && browser)
        after << QStringLiteral("Explorer");
    if (passBufToMeter_)
        after << QStringLiteral("Buf");
    if (m.Link.Start(program, mask, {}, after) > 0)
        m.ProgramRow = row;
}

void TMainZiruvav::CloseMeterProgram()
{
    if (!meter_ || meter_->Link.Child() == 0)
        return;
    TMeterLink& m = *meter_;
    const QString reason = LinkEndReason(TLinkEnd::ProgramClosed, language_, ProgramFileName(m.ProgramRow));
    // The notices wait for the end of the wait for the answer: a box inside it would
    // hold the wait up.
    ++m.NoticeHold;
    Downloads().EndAllDownloads(reason);
    ResizeDisplayImage(DisplayWidth, DisplayHeight);
    FillDisplayImage(DisplayGrey);
    const bool closed = m.Link.Close(MeterCloseWaitMs);
    if (!meter_)
        return;
    --m.NoticeHold;
    // Nothing is linked any more (the answer came, or the program ended meanwhile).
    if (closed)
        MeterLinkEnded(TLinkEnd::ProgramClosed);
    ShowLinkNotice(QString(), QString());   // the notices that waited
}

void TMainZiruvav::MeterLinkDestroyBegin()
{
    if (!meter_)
        return;
    if (meter_->Link.Child() != 0) {
        meter_->WatchdogBase = plat::GetTickCount() | 1;
        meter_->Link.PostClose();
    }
    meter_->Downloads.EndAllDownloads();
    if (TFormGetMemo* w = meter_->GetMemo.data()) {
        w->deleteLater();
        QElapsedTimer t;
        t.start();
        while (meter_->GetMemo && t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        delete meter_->GetMemo.data();
    }
}

void TMainZiruvav::MeterLinkDestroyEnd()
{
    if (!meter_)
        return;
    CloseMeterProgram();
    meter_->Link.OnChildCall = nullptr;
    meter_->Downloads.SetWindow(nullptr);
}

// ---- The link status and the watchdog ----------------------------------------------------------

void TMainZiruvav::ApplyShareStatus(const sharelink::TShareStatus& status)
{
    TMeterLink& m = *meter_;
    m.StatusCode = status.index;
    m.StatusText = status.text;
    if (creationComplete_)
        ShowMeterStatus();
    Downloads().LinkStatus(status.index, PortStatusReason(m.DeviceName, status.index, language_, m.UsbPort));
}

void TMainZiruvav::MeterTimerActions(uint32_t now)
{
    if (!meter_)
        return;
    TMeterLink& m = *meter_;
    if (settings_.HideMeter && m.NameArrived && m.Link.Child() != 0) {
        m.NameArrived = false;
        m.Link.Hide();
    }
    if (m.WatchdogBase != 0 && m.Link.Child() != 0 && now - m.WatchdogBase >= MeterWatchdogMs) {
        m.WatchdogBase = now | 1;
        LookAtMeterProgram();
    }
}

void TMainZiruvav::LookAtMeterProgram()
{
    TMeterLink& m = *meter_;
    if (m.Link.CheckChild() == sharelink::ChildWatch::Gone) {
        // Its window is gone; a process that runs on could not be reached any more (and
        // is being ended now: ParentLink's former child).
        MeterLinkEnded(m.Link.FormerRunning() ? TLinkEnd::ProgramLost : TLinkEnd::ProgramEnded);
        m.WatchdogBase = 0;
    }
}

void TMainZiruvav::MeterLinkEnded(TLinkEnd why)
{
    TMeterLink& m = *meter_;
    const QString reason = LinkEndReason(why, language_, ProgramFileName(m.ProgramRow));
    Downloads().EndAllDownloads(reason);
    if (m.Transfer) {
        m.Transfer = false;
        m.TransferEnd = reason;
        // Files that came before the end are imported first; their box comes after.
        if (!m.ImportingFiles && m.Files.empty())
            ShowTransferEnd();
    }
    FillDisplayImage(DisplayGrey);
    m.DeviceName = meterlink::NoDeviceName(language_);
    m.StatusCode = -1;
    m.StatusText.clear();
    m.UsbPort = false;
    Downloads().LinkStatus(-1);
    ShowMeterName();
}

void TMainZiruvav::ShowTransferEnd()
{
    TMeterLink& m = *meter_;
    if (m.TransferEnd.isEmpty())
        return;
    const QString summary = importSummary_.ShowSummary ? ImportSummaryText(importSummary_, language_) : QString();
    ShowLinkNotice(TransferEndText(language_, summary, m.TransferEnd), ImportCaption(language_));
    m.TransferEnd.clear();
    if (importSummary_.ImportedUnits > 0) {
        ArmNewDataBlink(SelectedNode());
        tvOpen_->setFocus();
    }
    ClearImportRecord(importSummary_);
}

void TMainZiruvav::ShowLinkNotice(const QString& text, const QString& caption)
{
    if (!meter_)
        return;
    TMeterLink& m = *meter_;
    if (!text.isEmpty())
        m.Notices.emplace_back(text, caption);
    if (m.NoticeHold > 0 || m.NoticesQueued || m.Notices.empty())
        return;
    m.NoticesQueued = true;
    QTimer::singleShot(0, this, [this] { ShowLinkNotices(); });
}

void TMainZiruvav::ShowLinkNotices()
{
    if (!meter_)
        return;
    TMeterLink& m = *meter_;
    m.NoticesQueued = false;
    if (m.ShowingNotices || m.NoticeHold > 0)
        return;   // the one shown now goes on with the rest; a hold sends them later
    m.ShowingNotices = true;
    while (meter_ && !m.Notices.empty()) {
        const auto [text, caption] = m.Notices.front();
        m.Notices.pop_front();
        ConfirmOK(this, text, caption, MB_ICONEXCLAMATION);
    }
    if (meter_)
        m.ShowingNotices = false;
}

// ---- Messages --------------------------------------------------------------------------------

bool TMainZiruvav::MeterLinkMessage(const plat::Message& m)
{
    if (!meter_ || m.msg == 0)
        return false;
    TMeterLink& k = *meter_;
    if (k.Link.HandleMessage(m))
        return true;
    const TViewerMessages& ids = RegisterViewerMessages();
    const plat::HWND child = k.Link.Child();
    if (m.msg == ids.fatBreak) {
        // Posted by the viewer's own import when the user refused a destination.
        if (m.senderPid == ::getpid() && child != 0 && k.Transfer)
            plat::PostMessage(child, ids.fatBreak, Handle(), 0, Handle());
        return true;
    }
    const bool transfer = m.msg == ids.fatBeginRead || m.msg == ids.fatEndRead || m.msg == ids.fatSaveFiles;
    if (!transfer)
        return false;
    // The transfer counts only from the linked child.
    if (child == 0 || !k.Link.FromChild(m))
        return true;
    if (m.msg == ids.fatBeginRead) {
        ClearImportRecord(importSummary_);
        k.Transfer = true;
    } else if (m.msg == ids.fatEndRead) {
        ShowImportSummary(importSummary_);
        ArmNewDataBlink(SelectedNode());
        if (importSummary_.ImportedUnits > 0)
            tvOpen_->setFocus();
        k.Transfer = false;
        ClearImportRecord(importSummary_);
    } else if (m.msg == ids.fatSaveFiles) {
        if (m.lParam != static_cast<plat::LPARAM>(child))
            return true;
        auto section = m.wParam != 0 ? sharelink::OpenShareSection(sharelink::fat::FatSaveFiles, Handle(), child,
                                                                   m.wParam)
                                     : nullptr;
        if (!section) {
            // Nothing to read: the answer goes at once, so that ZEL40 never waits in vain.
            plat::PostMessage(child, ids.fatSaveFilesOK, Handle(), static_cast<plat::LPARAM>(child), Handle());
            return true;
        }
        // The file is imported after the send returned; its section stays open until then.
        k.Files.push_back({std::move(section), size_t(m.wParam)});
        k.FilesQueued = true;
        QTimer::singleShot(0, this, [this] { ImportTransferFiles(); });
    }
    return true;
}

void TMainZiruvav::ImportTransferFiles()
{
    if (!meter_)
        return;
    TMeterLink& k = *meter_;
    k.FilesQueued = false;
    if (k.ImportingFiles)
        return;   // the import under way (a box of it is open) takes these too
    k.ImportingFiles = true;
    while (!k.Files.empty()) {
        TMeterLink::TFile file = std::move(k.Files.front());
        k.Files.pop_front();
        const QByteArray block = file.Section->Read(file.Size);
        file.Section.reset();
        if (!block.isEmpty())
            k.CloseAfter = block[0] != 0;
        if (auto f = sharelink::ReadFatSaveFile(block)) {
            QBuffer stream(&f->data);
            stream.open(QIODevice::ReadOnly);
            ImportFiles(nullptr, MeterRow() == MeterTypeZel40, &importSummary_, &stream,
                        plat::FromCp1250(f->path));
        }
        if (const plat::HWND child = k.Link.Child())
            plat::PostMessage(child, RegisterViewerMessages().fatSaveFilesOK, Handle(),
                              static_cast<plat::LPARAM>(child), Handle());
    }
    k.ImportingFiles = false;
    ShowTransferEnd();
}

} // namespace ziruvav
