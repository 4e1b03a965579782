// TMainForm: the file-system requests of the meter file browser, the browser itself and
// the file transfer (FatLink) to the parent program or, alone, to the text export.
#include "ZEL40Main.h"

#include "Comm32QB.h"

#include <QBuffer>

#include <unistd.h>

#include "Cp1250.h"
#include "ShareLink.h"
#include "ZEL40Explorer.h"
#include "ZEL40Memo.h"
#include "ZEL40SaveDialog.h"

namespace zel40 {

namespace {

// The text export as the main window serves it.
class TMainMemoHost : public TMemoHost {
public:
    explicit TMainMemoHost(TMainForm& main) : main_(main) {}
    int Language() const override { return main_.Language(); }
    QWidget* MainWindow() override { return &main_; }
    plat::HWND ParentProgramWindow() override { return main_.Link().Parent(); }
    QString ExportDir() const override { return main_.Settings().ExportDir; }
    void SetExportDir(const QString& folder) override { main_.Settings().ExportDir = folder; }
    QString DefaultExportDir() const override { return zel40::DefaultExportDir(); }
    QString RunSaveDialog(const QString& folder, const QString& fileName) override
    {
        const int lang = main_.Language();
        TExportSaveDialog dialog(&main_, ExportDialogTitle(lang), ExportDialogFilters(lang), lang);
        return dialog.Run(folder, fileName);
    }
    QWidget* Browser() override { return main_.Explorer(); }

private:
    TMainForm& main_;
};

} // namespace

void TMainForm::CreateFileSystem()
{
    fat_ = std::make_unique<TFatDriver>(sched_.get());
    fat_->PortOpen = [this] { return comm_ && comm_->PortIndex() != 0 && comm_->PortHandle() != nullptr; };
    fat_->HasParent = [this] { return link_.HasParent(); };
    fat_->FocusParent = [this] { plat::SetForegroundWindow(link_.Parent()); };
    memo_ = std::make_unique<TMainMemoHost>(*this);
    OnExportFiles = [this](const QStringList& files) { ExportFileList(files, *memo_); };
}

TFormExplorer* TMainForm::Explorer() const { return explorer_.data(); }

bool TMainForm::BuildFatRequest(QByteArray& data) { return fat_->BuildRequest(data); }

void TMainForm::FatReply(const QByteArray& data) { fat_->Reply(data); }

void TMainForm::FatRefused() { fat_->Refused(); }

void TMainForm::FatReset() { fat_->Reset(); }

void TMainForm::OpenExplorer(HWND target, int /*kind*/, bool closeAfter)
{
    repaint();
    if (explorer_) {
        ShowAgain(explorer_);
        return;
    }
    ClearFatRequest(fat_->Request());
    // Owned by this window when it takes the files itself, else by the parent program's
    // window, which cannot be its parent widget: it is marked as that window's through
    // the window system, so that the desktop keeps it above the parent program.
    explorer_ = new TFormExplorer(target == Handle() ? this : nullptr, QStringLiteral("ZEL40  "), closeAfter, true,
                                  *fat_, target, Handle(), *memo_);
    if (target != Handle())
        plat::MarkAsWindowOf(explorer_, target);
    explorer_->show();
    explorer_->raise();
    explorer_->activateWindow();
}

bool TMainForm::FatMessage(const plat::Message& m)
{
    const TZel40Messages& ms = RegisterZel40Messages();
    const HWND parent = link_.Parent();
    auto toBrowser = [this](auto&& call) {
        QMetaObject::invokeMethod(this, [this, call] { if (explorer_) call(explorer_.data()); }, Qt::QueuedConnection);
    };
    if (m.msg == ms.fatSaveFilesOK) {
        if (parent && link_.FromParent(m) && m.wParam == parent && HWND(m.lParam) == Handle())
            toBrowser([](TFormExplorer* b) { b->FatSaveFilesOK(); });
        return true;
    }
    if (m.msg == ms.fatBreak) {
        if (parent && link_.FromParent(m) && m.wParam == parent)
            toBrowser([](TFormExplorer* b) { b->FatBreak(); });
        return true;
    }
    if (m.msg == ms.fatClose) {
        if (parent && link_.FromParent(m) && m.wParam == parent && HWND(m.lParam) == Handle())
            toBrowser([](TFormExplorer* b) { b->close(); });
        return true;
    }
    if (m.msg == ms.fatSaveFiles) {
        // A file of the browser opened from this window's menu; only this program's own.
        if (m.wParam != 0 && HWND(m.lParam) == Handle() && m.senderPid == ::getpid())
            SaveFileOfBrowser(m);
        return true;
    }
    // FatBeginRead and FatEndRead that reach this window are not its business.
    return m.msg == ms.fatBeginRead || m.msg == ms.fatEndRead;
}

void TMainForm::SaveFileOfBrowser(const plat::Message& m)
{
    const auto block = sharelink::ReceiveShareBlock(sharelink::fat::FatSaveFiles, Handle(), Handle(), m.wParam);
    const auto file = block ? sharelink::ReadFatSaveFile(*block) : std::nullopt;
    if (file) {
        QBuffer stream;
        stream.setData(file->data);
        stream.open(QIODevice::ReadOnly);
        ExportDataFile(stream, plat::FromCp1250(file->path), false, *memo_);
    }
    // Taken or not, the browser goes on.
    QMetaObject::invokeMethod(this, [this] { if (explorer_) explorer_->FatSaveFilesOK(); }, Qt::QueuedConnection);
}

} // namespace zel40
