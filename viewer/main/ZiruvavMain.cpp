// TMainZiruvav: creation, first activation, the hand-over of a second start, the
// messages of the window, the close and the destruction; the program's main block.
#include "ZiruvavMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <exception>
#include <unistd.h>

#include "ConfBox.h"
#include "Display.h"
#include "ProgramIcon.h"
#include "QUBTabSet.h"
#include "RuntimeFolder.h"
#include "RuntimeFolderBox.h"
#include "System.h"
#include "Timing.h"
#include "USB_StorageCheckList.h"
#include "ZiruvavDataInfo.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"
#include "ZiruvavMeterLink.h"
#include "ZiruvavResources.h"
#include "ZiruvavViews.h"
#include "ZiruvavWindows.h"

namespace ziruvav {

namespace {

const TextPair kOpenLastFiles = {"Otworzyć ostatnio używane pliki ?", "Open last used files ?"};
const TextPair kClosingRefused = {
    "Trwa pobieranie danych pamięci miernika.\r\nZamknięcie programu nie jest możliwe.",
    "Data reading from meter in progress.\r\nClosing of application is impossible."};

QString Caption() { return QString::fromUtf8(ProgramCaption); }

const TextPair kViewerUnreachable = {
    "Program ZEL Ziruvav już działa%1, ale jego okno nie pojawiło się w ciągu %2 s, więc nic mu nie "
    "przekazano.\r\nZaczekaj, aż okno się pojawi, albo zakończ ten program, i uruchom ZEL Ziruvav ponownie.",
    "ZEL Ziruvav is already running%1, but its window did not appear within %2 s, so nothing was handed "
    "over to it.\r\nWait until its window appears, or end that program, then start ZEL Ziruvav again."};
const TextPair kHolderProcess = {" (proces %1)", " (process %1)"};

// A viewer holds the lock and shows no window: a second one would run beside it, so this
// start ends and says why, on standard error (a session without a desktop) and in a box.
void TellViewerUnreachable(pid_t holder)
{
    const int lang = ReadLanguage();
    const QString process = holder > 0 ? kHolderProcess.Pick(lang).arg(holder) : QString();
    const QString text = kViewerUnreachable.Pick(lang).arg(process).arg(kRunningViewerWaitMs / 1000);
    std::fprintf(stderr, "%s: %s\n", Caption().toLocal8Bit().constData(),
                 QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toLocal8Bit().constData());
    std::fflush(stderr);
    ConfirmLanguage = lang == LangIndexPolish ? 21 : 9;
    ConfirmOK(nullptr, text, Caption(), MB_ICONEXCLAMATION);
}

// The full name of an existing file or folder; empty when nothing of that name exists.
QString ExpandExisting(const QString& name)
{
    if (name.isEmpty())
        return {};
    const QFileInfo fi(name);
    return fi.exists() ? fi.absoluteFilePath() : QString();
}

} // namespace

bool TZiruvavApplication::notify(QObject* receiver, QEvent* e)
{
    try {
        return QApplication::notify(receiver, e);
    } catch (const std::exception& x) {
        if (OnException)
            OnException(QString::fromLocal8Bit(x.what()));
    } catch (...) {
        if (OnException)
            OnException(QStringLiteral("Unknown exception"));
    }
    return false;
}

// ---- Creation -------------------------------------------------------------------------

TMainZiruvav::TMainZiruvav(const QStringList& params, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainZiruvav"));
    views_ = std::make_unique<TViewFrames>();
    SetViewerServices(this);
    try {
        FormCreate(params);
    } catch (...) {
        // The program ends: the window is not shown, the settings are not written.
        failed_ = true;
    }
}

void TMainZiruvav::FormCreate(const QStringList& params)
{
    // 1-3: the language first; the window is built with its Polish texts.
    creationComplete_ = false;
    language_ = LangIndexEnglish;
    language_ = ReadLanguage();
    // Qt's own dialogs (file dialogs, standard buttons) in the program's language.
    plat::UseQtTranslation(language_ != LangIndexEnglish);
    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildLeftPanel();
    BuildViewArea();
    BuildStatusBar();
    BuildZoomPanel();
    SetEnglishCaptions();
    ConnectHandlers();
    BuildTreeEvents();
    setWindowTitle(Caption());
    // The names of the messages it takes, before they can come to its window.
    RegisterViewerMessages();
    window_ = std::make_unique<plat::TopWindow>(QLatin1String(kMainWindowClass), Caption(), this);
    window_->MakeMain();
    window_->SetHandler([this](const plat::Message& m) { return WndProc(m); });
    BuildMeterLink();

    // 4-6: folders, the application's icon and title, its events.
    folders_ = ViewerFolders();
    CheckWritablePath(folders_.Temp, false);
    setWindowIcon(ProgramIcon());
    QApplication::setWindowIcon(windowIcon());
    QApplication::setApplicationDisplayName(QString());
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& m) { CommitDataRequest(m); });

    // 7-8: help, the language menu, the items shown only in Polish.
    ChooseHelpFile();
    chosenLanguage_ = language_;
    UpdateLanguageMenu(language_);
    Command(QStringLiteral("MenuHelpOnLine"))->setVisible(language_ == LangIndexPolish);
    SetHint(QStringLiteral("BtnImport"), Command(QStringLiteral("MenuImport"))->text());

    // 10-13: dropped files, the start files, the drive watcher, the first activation.
    pLeftBottom_->setAcceptDrops(true);
    startFiles_ = params;
    usbWatcher_ = new TCheckUSBStorageDevice(this);
    firstActivation_ = true;
    ClearImportRecord(importSummary_);

    // 14-15: views not stale, the options on, every setting at its default.
    TableRefresh = ChartRefresh = StatsRefresh = 0;
    Options = TViewOptions();
    defaults_ = DefaultSettings(folders_.Doc, language_);
    settings_ = defaults_;

    // 16-19: dialogs, date formats, pictures, the layout.
    TFileDialogState& open = OpenDialogState();
    open.Filter = FilterDataFiles.Pick(language_) + QLatin1Char('|') + FilterAllFiles.Pick(language_);
    open.FilterIndex = 1;
    open.InitialDir = folders_.Doc;
    SaveDialogState().Filter = open.Filter;
    SaveDialogState().FilterIndex = 1;
    BuildDateTimeFormats();
    const int checkSize = FontHeight(font()) % 2 ? 11 : 12;
    checkMark_ = UseMarkPixmap(checkSize, true);
    noCheckMark_ = UseMarkPixmap(checkSize, false);
    LayoutWindow();

    // 20-23: the stored settings.
    ReadSettings(settings_, cbMetersAvail_->count());
    cbMetersAvail_->setCurrentIndex(settings_.MeterType < 0 ? 0 : settings_.MeterType);
    CBMetersAvailSelect();
    Options.EditSynchronize = settings_.EditSynchronize;
    Options.WordWrapComment = settings_.WordWrapComment;
    SetLeftPanelWidth(settings_.WinObjectSize > 0 ? std::max(settings_.WinObjectSize, leftMin_) : leftMin_);
    Command(QStringLiteral("MenuSortByName"))->setChecked(settings_.SortFlag & SortByNameBit);
    Command(QStringLiteral("MenuSortByCreateDate"))->setChecked(settings_.SortFlag & SortByCreateDateBit);
    Command(QStringLiteral("MenuSortByModifyDate"))->setChecked(settings_.SortFlag & SortByModifyDateBit);
    Command(QStringLiteral("MenuSortNotSaveToEnd"))->setChecked(settings_.SortFlag & SortNotSavedLastBit);
    ApplyAutoSizeDataList();
    SetHintsVisible(settings_.ShowHint);

    // 24-26: the tabs, the views, the command state, the window's place; the header tab.
    QStringList tabs;
    for (const TextPair* t : {&ViewHeader, &ViewComment, &ViewTable, &ViewChart, &ViewStatistics})
        tabs << t->Pick(language_);
    tabSet_->SetTabs(tabs);
    tabSet_->SetTabIndex(-1);
    views_->Create(panelView_, language_);
    LoadStandardBandLimit();
    UpdateCommands();
    UpdateCombineCommands();
    ReplaceMissingFolders(settings_, defaults_);
    Options.DirReadWriteTable = settings_.DirReadWriteTable;
    open.InitialDir = settings_.DirDataFiles;
    PlaceWindow();
    SetLeftPanelWidth(settings_.WinObjectSize > 0 ? std::max(settings_.WinObjectSize, leftMin_) : leftMin_);
    ApplyAutoSizeDataList();
    tabSet_->SetTabIndex(TabHeader);

    timer_ = new plat::PreciseTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { TimerTick(); });
    timer_->start();
}

void TMainZiruvav::Start()
{
    if (failed_) {
        QCoreApplication::exit(1);
        return;
    }
    // 27-29: shown, the folders made, creation complete.
    show();
    CreateMissingFolders(settings_);
    creationComplete_ = true;
}

plat::HWND TMainZiruvav::Handle() const { return window_ ? window_->Handle() : 0; }

void TMainZiruvav::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (firstActivation_)
        QMetaObject::invokeMethod(this, [this] { FormActivate(); }, Qt::QueuedConnection);
}

void TMainZiruvav::FormActivate()
{
    if (!firstActivation_)
        return;
    if (pHeaderMeter_->focusPolicy() != Qt::NoFocus)
        pHeaderMeter_->setFocus();
    if (settings_.WinStateMaximized)
        showMaximized();
    QCoreApplication::processEvents();
    OpenStartFiles();
    passBufToMeter_ = bufSwitch_ || settings_.ShowBufMeter;
    firstActivation_ = false;
}

// ---- Start files and the hand-over ----------------------------------------------------

void TMainZiruvav::OpenStartFiles()
{
    // A modal window of the program stands in the way: the names are dropped and the
    // window comes forward (the windows that close on the hand-over are gone by now).
    if (QWidget* modal = QApplication::activeModalWidget()) {
        startFiles_.clear();
        if (modal->isMaximized())
            modal->show();
        else
            modal->showNormal();
        modal->raise();
        modal->activateWindow();
        return;
    }
    QStringList files;
    for (const QString& name : startFiles_) {
        if (firstActivation_ && name.compare(QLatin1String("Buf"), Qt::CaseInsensitive) == 0) {
            bufSwitch_ = true;
            continue;
        }
        const QString full = ExpandExisting(name);
        if (!full.isEmpty())
            files << full;
    }
    if (firstActivation_ && settings_.RestoreHistory) {
        QStringList history;
        for (const QString& name : ReadHistory()) {
            const QString full = ExpandExisting(name);
            if (!full.isEmpty())
                history << full;
        }
        if (!history.isEmpty()
            && (files.isEmpty()
                || ConfirmYesNo(this, kOpenLastFiles.Pick(language_), Caption(), MB_ICONQUESTION)))
            files = history + files;
    }
    startFiles_ = files;
    if (!startFiles_.isEmpty())
        OpenObjectFiles(startFiles_);
}

void TMainZiruvav::HandOver(size_t announced)
{
    startFiles_ = SplitHandOverText(ReadHandOverText(announced));
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    OpenStartFiles();
}

void TMainZiruvav::AcceptDroppedFiles(const QStringList& files)
{
    raise();
    activateWindow();
    if (!files.isEmpty())
        OpenObjectFiles(files);
}

// ---- Messages -------------------------------------------------------------------------

plat::LRESULT TMainZiruvav::WndProc(const plat::Message& m)
{
    if (MeterLinkMessage(m))
        return 0;
    const TViewerMessages& ids = RegisterViewerMessages();
    if (m.msg == ids.singleInstance) {
        if (closeAccepted_ || destroying_)
            return 0;
        emit ViewerEvents().MainClosing();
        HandOver(size_t(m.wParam));
        return 0;
    }
    // The lock notice is asked for by this program's own views only; the message carries
    // the unit's data id, which is looked up among the live units.
    if (m.msg == ids.dataLock) {
        if (m.senderPid == ::getpid())
            HandleDataLockMessage(m.wParam);
        return 0;
    }
    return 0;
}

// ---- Closing --------------------------------------------------------------------------

bool TMainZiruvav::CloseRequest()
{
    if (DownloadRunning && DownloadRunning()) {
        ConfirmDlgRef(this, liveConfirm_, kClosingRefused.Pick(language_), Caption(), true, false,
                      MB_ICONEXCLAMATION);
        return false;
    }
    const QStringList kept = entries_;
    const bool several = ObjectCount() > 1;
    if (!AskSaveChangedObjects())
        return false;
    if (ObjectCount() > 0 && !CloseObjects(several ? ObjectNode(0) : SelectedNode(), false, false, several))
        return false;
    entries_ = kept;
    closeAccepted_ = true;
    WriteHistory(entries_);
    return true;
}

void TMainZiruvav::closeEvent(QCloseEvent* e)
{
    if (closeAccepted_) {
        e->accept();
        return;
    }
    emit ViewerEvents().MainClosing();
    if (!CloseRequest()) {
        e->ignore();
        return;
    }
    e->accept();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TMainZiruvav::CommitDataRequest(QSessionManager& manager)
{
    if (closeAccepted_)
        return;
    if (!manager.allowsInteraction() || !CloseRequest()) {
        if (!closeAccepted_)
            manager.cancel();
        return;
    }
    manager.release();
}

TMainZiruvav::~TMainZiruvav() { FormDestroy(); }

void TMainZiruvav::FormDestroy()
{
    destroying_ = true;
    qApp->removeEventFilter(this);
    if (timer_)
        timer_->stop();
    MeterLinkDestroyBegin();
    if (pLeftBottom_)
        pLeftBottom_->setAcceptDrops(false);
    if (creationComplete_) {
        if (!isMaximized() && !isMinimized()) {
            settings_.WindowWidth = width();
            settings_.WindowHeight = height();
        }
        settings_.WinStateMaximized = isMaximized();
        settings_.WinObjectSize = panelLeft_->width();
        settings_.WordWrapComment = views_->CommentWordWrap(Options.WordWrapComment);
        settings_.SortFlag = (Command(QStringLiteral("MenuSortByName"))->isChecked() ? SortByNameBit : 0)
                             | (Command(QStringLiteral("MenuSortByCreateDate"))->isChecked() ? SortByCreateDateBit : 0)
                             | (Command(QStringLiteral("MenuSortByModifyDate"))->isChecked() ? SortByModifyDateBit : 0)
                             | (Command(QStringLiteral("MenuSortNotSaveToEnd"))->isChecked() ? SortNotSavedLastBit : 0);
        settings_.MeterType = std::max(0, cbMetersAvail_->currentIndex());
        WriteSettings(settings_);
    }
    MeterLinkDestroyEnd();
    delete dataInfo_.data();
    ClearDataClipboard();
    views_->Free();
    if (tvOpen_)
        tvOpen_->clear();
    entries_.clear();
    startFiles_.clear();
    pendingSounds_.clear();
    hiddenWindows_.clear();
    ClearTempSounds();
    SetViewerServices(nullptr);
}

// ---- Application events ---------------------------------------------------------------

void TMainZiruvav::AppException(const QString& text)
{
    ConfirmOK(this, text, Caption(), MB_ICONSTOP);
    if (MeterChild() != 0)
        CloseMeterProgram();
}

void TMainZiruvav::AppMinimize()
{
    QList<QWidget*> owned;
    ListOwnedWindows(this, &owned);
    hiddenWindows_.clear();
    for (QWidget* w : owned)
        if (w->isVisible()) {
            hiddenWindows_ << w;
            w->hide();
        }
}

void TMainZiruvav::AppRestore()
{
    raise();
    activateWindow();
    for (const QPointer<QWidget>& w : hiddenWindows_)
        if (w)
            w->show();
    hiddenWindows_.clear();
}

void TMainZiruvav::AppActivate(bool active) { views_->SetActiveCaptions(active); }

void TMainZiruvav::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::PaletteChange && views_)
        views_->UpdateColors();
    if (e->type() == QEvent::WindowStateChange) {
        if (isMinimized())
            AppMinimize();
        else if (!hiddenWindows_.isEmpty())
            AppRestore();
    }
}

// ---- The program ----------------------------------------------------------------------

int RunZiruvav(int argc, char** argv)
{
    plat::DisplayCheck display(argc, argv, ReadLanguage() == LangIndexPolish, QStringLiteral("ZEL Ziruvav"));
    if (display.Missing())
        return plat::kNoDisplayExit;
    TZiruvavApplication app(argc, argv);
    display.Made();
    SetProgramIcon(ProgramIcon(), kDesktopEntry);
    // Without it a second start would not find the running program to hand its files to.
    if (!RuntimeFolderUsable(ReadLanguage() == LangIndexPolish, QStringLiteral("ZEL Ziruvav")))
        return kNoRuntimeFolderExit;
    RepairDataFileIcon(DefaultIconRepairPaths());
    const QStringList params = app.arguments().mid(1);
    // One viewer per runtime folder, known by its lock also while its window cannot be
    // found: its runtime folder was removed and it is putting back what it had there, or
    // it is starting or ending.
    TViewerLock lock(plat::CheckRuntimeFolder().path);
    plat::HWND running = 0;
    if (!lock.TryTake() && lock.Usable()) {
        const TRunningViewerWait wait = WaitForRunningViewer(lock, kRunningViewerWaitMs);
        if (wait.TimedOut()) {
            TellViewerUnreachable(lock.Holder());
            return 1;
        }
        running = wait.viewer;
    }
    // Its messages, for the hand-over or for its own window.
    RegisterViewerMessages();
    if (running == 0)
        running = FindRunningViewer();
    if (running) {
        HandOverToRunningViewer(running, params);
        return 0;
    }
    plat::QuitOnTerminationSignals();
    app.setQuitOnLastWindowClosed(false);
    int rc = 0;
    {
        TMainZiruvav form(params);
        if (!form.CreationFailed()) {
            app.OnException = [&form](const QString& text) { form.AppException(text); };
            form.Start();
            rc = app.exec();
            app.OnException = nullptr;
        } else {
            rc = 1;
        }
    }
    return rc;
}

} // namespace ziruvav
