/*
 * Builds and runs the main window of the meter program: its menus and bars, the screens of the
 * meter's modes, and the dialogs opened from them. The constructor runs FormCreate, which makes
 * the widgets first and then the chain of port component, meter port and scheduler. UpdateControls
 * turns the meter data into enabled and visible controls, SetCaptions rewrites the texts for
 * language_, and LayoutScreens with FitHeightToMode sets the window size. Windows that are not
 * offered stay null pointers, so loops over them test each one. The destructor shuts the scheduler
 * down before it saves the settings and frees the port component.
 */
#include "ZEL40Main.h"

#include "Comm32QB.h"
#include "ConfBox.h"
#include "DropDownCombo.h"
#include "FormSpyCOM.h"
#include "LEDLamp2.h"
#include "QUB1.h"
#include "QUBTabSet.h"
#include "System.h"
#include "TrafficView.h"
#include "USB_FT8U2xx.h"
#include "USB_StorageCheckList.h"
#include "ZEL40Disk.h"
#include "ZEL40Explorer.h"
#include "ZEL40Fun.h"
#include "ZEL40Glyphs.h"
#include "ZEL40Lang.h"
#include "ZEL40Memo.h"
#include "ZEL40Port.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>

namespace zel40 {

using meterlink::TComm32QB;
using namespace sharelink;

namespace {

// The captions of the main window.
const TextPair kLabelDevice{"Port:", "Port:"};
const TextPair kMenuMemo{"Przeglądaj pamięć", "Explore memory"};
const TextPair kMenuMemoPortUSB{"port USB", "USB port"};
const TextPair kMenuMemoPortRS232{"port RS-232", "RS-232 port"};
const TextPair kMenuHist{"Historia", "History"};
const TextPair kMenuPortParam{"Konfiguracja portu szeregowego", "Comm port settings"};
const TextPair kMenuMeasRes{"Rozdzielczość pomiaru", "Measurement resolution"};
const TextPair kOpenTitle{"Otwórz", "Open"};
const TextPair kSaveTitle{"Eksportuj do...", "Export to..."};

constexpr uint32_t kIconWarning = 48;
// The screen area while no screens are there.
const QSize kEmptyScreen(460, 200);

} // namespace

// The record is a function-local static, so the messages are registered on the first call and
// later calls return the same object. The reference stays valid until the program ends.
const TZel40Messages& RegisterZel40Messages()
{
    static const TZel40Messages m = [] {
        // The ten zeros are the fat message ids, which the assignments below fill by name. A new
        // id in the struct needs both a zero here and its own assignment.
        TZel40Messages r{LinkMessages(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        r.fatGetFiles = RegisterShareMessage(fat::FatGetFiles);
        r.fatSaveFiles = RegisterShareMessage(fat::FatSaveFiles);
        r.fatSaveFilesOK = RegisterShareMessage(fat::FatSaveFilesOK);
        r.fatBeginRead = RegisterShareMessage(fat::FatBeginRead);
        r.fatEndRead = RegisterShareMessage(fat::FatEndRead);
        r.fatClose = RegisterShareMessage(fat::FatClose);
        r.fatCommand = RegisterShareMessage(fat::FatCommand);
        r.fatResult = RegisterShareMessage(fat::FatResult);
        r.fatBreak = RegisterShareMessage(fat::FatBreak);
        r.fatResume = RegisterShareMessage(fat::FatResume);
        return r;
    }();
    return m;
}

// ---------------------------------------------------------------- start-up

TMainForm::TMainForm(const QStringList& params, std::unique_ptr<TZel40Windows> windows, QWidget* parent)
    : TMeterMainForm({QStringLiteral("ZEL40"), 1, false, true}, parent),
      windows_(windows ? std::move(windows) : std::make_unique<TZel40Windows>())
{
    RegisterZel40Messages();
    // creating_ is true only while FormCreate runs. An exception from it goes to StartUpFailed
    // instead of leaving the constructor, so once that returns the object counts as complete and
    // its destructor will run, possibly with sched_ and traffic_ still null.
    creating_ = true;
    try {
        FormCreate(params);
    } catch (...) {
        StartUpFailed();
    }
    creating_ = false;
}

void TMainForm::FormCreate(const QStringList& params)
{
    // 1. caption, window record
    CreateWindowRecord();
    ConnectParentLink();
    // 2. widgets, screens, the removable-drive watcher
    BuildWidgets();
    // Has to follow BuildWidgets, because the common panel and the screens are created inside
    // panelClient_.
    CreateScreens();
    drives_ = std::make_unique<TCheckUSBStorageDevice>();
    // 3.-7. the window state starts empty; the mode tabs and their "View" items
    QStringList tabs;
    // Modes that are not offered get no tab, so a tab index is a position among the offered modes
    // and not a mode number.
    for (int mode = 0; mode < kModeCount; ++mode)
        if (ModeOffered(mode))
            tabs << ModeName(mode, language_);
    tabSetMode_->SetTabs(tabs);
    settings_.ExportDir = DefaultExportDir();
    // 8. the lamp
    lamp_->SetLEDColor(cLED_Green);
    lamp_->SetWhiteOFF(true);
    // 12. the port component, the scheduler on it and the traffic view
    comm_ = std::make_unique<TComm32QB>(nullptr, language_);
    // Each link of the chain takes a raw pointer to the one before: the port uses comm_, the
    // scheduler uses port_. They must be created in this order, and comm_ must not go while the
    // scheduler still works.
    port_ = std::make_unique<TCommMeterPort>(comm_.get());
    sched_ = std::make_unique<TMeterScheduler>(port_.get(), this);
    CreateFileSystem();
    traffic_ = std::make_unique<meterlink::TTrafficView>(this, Handle(), plat::ProgramDir());
    traffic_->OnClosed = [this] { TrafficViewerClosed(); };
    // 9. the trigger threads
    sched_->Start();
    // 14. the first status refreshes the measurement button
    Meter().ShownStatus = 0x00FF;
    // ShownStatus 0x00FF has bit 0 set, so a Status with bit 0 clear looks changed here and the
    // measurement button is set to 0 explicitly. UpdateControls then copies Status into
    // ShownStatus, and from there on real changes alone reach the button.
    UpdateControls();
    // 15. the port list, "none" chosen
    {
        // Adding the first item and choosing it would signal an index change from within the
        // set-up. The signals are held back and the choice is handled once, by the direct call of
        // CBDeviceChange after the block.
        const QSignalBlocker block(cbDevice_);
        cbDevice_->addItem(meterlink::NoDeviceName(language_));
        cbDevice_->setCurrentIndex(0);
    }
    CBDeviceChange();
    PortListChanged();
    comm_->RepeatStatus();
    // 16. settings
    ReadSettings(settings_);
    // 17. the port component's settings and events
    comm_->SetTimeOut(5);
    comm_->FixedRespTime = 5000;
    comm_->SetSizeBufRXD(4096);
    comm_->UseThreadLock = true;
    // Uses PortParam from settings_, so it has to stay after ReadSettings.
    SetLineSettings(settings_.PortParam);
    ConnectPort();
    sched_->UpdateTransmissionTimeOut();
    // 18. language
    SetLanguage(ReadLanguage());
    // 19.-21.
    sched_->SetAutoMode(true);
    ConfirmCenterOnParent = true;
    LayoutScreens();
    // Works on the frame size, so it must follow LayoutScreens, which settles that size for the
    // chosen language.
    CenterForReadings();
    // 22. command line
    ParseCommandLine(params, link_.State(), flags_, plat::GetTickCount());
    // The command line has just been read into the link's state, so HasParent is meaningful from
    // here on. With a parent the memory menu is disabled and the drive watcher is not needed;
    // MenuMemoPortUSBClick counts a missing watcher as no drives.
    if (link_.HasParent())
        drives_.reset();
    // Repeated because the command line may have brought a parent, which turns the memory menu and
    // its button off.
    UpdateControls();
    timerApp_.setInterval(500);
    connect(&timerApp_, &QTimer::timeout, this, [this] { TimerAppTimer(); });
    timerApp_.start();
    // 23. tray
    if (flags_.Tray)
        SetupTrayIcon(flags_.TrayShow);
    // Installed on the application, the filter sees the events of all its objects. It comes last,
    // when the members that eventFilter compares with exist, and the destructor takes it off
    // before it dismantles anything.
    qApp->installEventFilter(this);
}

void TMainForm::BeforeShow()
{
    // 24. The first tab, without asking the meter.
    auto held = std::move(tabSetMode_->OnChange);
    tabSetMode_->SetTabIndex(0);
    // Without the handler back in place, later tab clicks would no longer reach TabSetModeChange.
    tabSetMode_->OnChange = std::move(held);
}

void TMainForm::LateStartUpForParent()
{
    // The window posts the request to itself, with the parent as the window that asks and 1 or 0
    // for closing afterwards. It is thus handled from the message queue and not inside this
    // start-up call.
    if (flags_.Explorer)
        plat::PostMessage(Handle(), RegisterZel40Messages().fatGetFiles, link_.Parent(), fat_->CloseAfter() ? 1 : 0,
                          Handle());
}

// ---------------------------------------------------------------- widgets

void TMainForm::BuildWidgets()
{
    // No maximize button is asked for, as the window size follows from the screens and is set by
    // FitHeightToMode.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon());
    BuildMenus();

    auto* toolBar = new QToolBar(this);
    // No member holds the tool bar: FitHeightToMode finds it by this name and eventFilter
    // recognises clicks on it by the same name. A new name must be changed in both.
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    // Otherwise a right click would bring up the main window's own menu, in which the user could
    // hide the tool bar.
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolBar->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, toolBar);
    auto tool = [toolBar](const char* name, const QIcon& icon) {
        auto* b = new QToolButton(toolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(icon);
        b->setAutoRaise(true);
        // The button does not take the keyboard focus when clicked, so the focus stays where the
        // user was working.
        b->setFocusPolicy(Qt::NoFocus);
        toolBar->addWidget(b);
        return b;
    };
    btnMemo_ = tool("BtnMemo", ToolGlyph(TToolGlyph::Memory));
    btnHist_ = tool("BtnHist", ToolGlyph(TToolGlyph::History));
    btnDateTime_ = tool("BtnDateTime", ToolGlyph(TToolGlyph::Clock));
    btnCAL_ = tool("BtnCAL", ToolGlyph(TToolGlyph::Calibration));
    toolBar->addSeparator();
    btnMeasRes_ = new TSpecSpeedButton(toolBar);
    btnMeasRes_->setObjectName(QStringLiteral("BtnMeasRes"));
    btnMeasRes_->setIcon(ToolGlyph(TToolGlyph::Resolution));
    btnMeasRes_->setFocusPolicy(Qt::NoFocus);
    toolBar->addWidget(btnMeasRes_);
    // The checked state of this button is the resolution setting itself: LevelDecimals reads it
    // and gives 2 decimals when checked, else 1.
    btnMeasRes_->setCheckable(true);
    btnSetLang_ = tool("BtnSetLang", QIcon());
    connect(btnMemo_, &QToolButton::clicked, this, [this] { PopupBelow(pMenuMemoPort_, btnMemo_); });
    connect(btnHist_, &QToolButton::clicked, this, [this] { MenuHistClick(); });
    connect(btnDateTime_, &QToolButton::clicked, this, [this] { MenuDateTimeClick(); });
    connect(btnCAL_, &QToolButton::clicked, this, [this] { MenuCALClick(); });
    connect(btnMeasRes_, &QToolButton::clicked, this, [this] { BtnMeasResClick(); });
    connect(btnSetLang_, &QToolButton::clicked, this, [this] { BtnSetLangClick(); });
    toolBar->installEventFilter(this);

    central_ = new QWidget(this);
    central_->setObjectName(QStringLiteral("Central"));
    setCentralWidget(central_);
    panelClient_ = new QWidget(central_);
    panelClient_->setObjectName(QStringLiteral("PanelClient"));
    panelClient_->setFocusPolicy(Qt::StrongFocus);
    panelClient_->installEventFilter(this);
    tabSetMode_ = new TQUBTabSet(panelClient_);
    tabSetMode_->setObjectName(QStringLiteral("TabSetMode"));
    tabSetMode_->SetAutoTabWidth(true);
    // allow is a reference, which lets TabSetModeChange refuse the new tab.
    tabSetMode_->OnChange = [this](TQUBTabSet*, int newTab, bool& allow) { TabSetModeChange(newTab, allow); };
    bevel_ = new QFrame(panelClient_);
    bevel_->setObjectName(QStringLiteral("Bevel"));
    bevel_->setFrameShape(QFrame::HLine);
    bevel_->setFrameShadow(QFrame::Sunken);
    BuildBottomBar();

    // The logo at the right end of the menu bar.
    BuildLogo();
    BuildTrayMenu();

    openDialog_ = new QFileDialog(this);
    openDialog_->setObjectName(QStringLiteral("OpenDialog"));
    openDialog_->setOption(QFileDialog::DontUseNativeDialog);
    openDialog_->setFileMode(QFileDialog::ExistingFiles);
    openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
}

// Menus and items are created without texts here; SetCaptions fills them in, at start-up and again
// at each change of language. An item added here therefore needs its caption there.
void TMainForm::BuildMenus()
{
    menuCmd_ = menuBar()->addMenu(QString());
    menuCmd_->setObjectName(QStringLiteral("MenuCmd"));
    menuMemo_ = menuCmd_->addMenu(QString());
    menuMemo_->setObjectName(QStringLiteral("MenuMemo"));
    menuMemoAction_ = menuMemo_->menuAction();
    menuMemoPortUSB_ = AddMenuItem(menuMemo_, "MenuMemoPortUSB", [this] { MenuMemoPortUSBClick(); });
    menuMemoPortRS232_ = AddMenuItem(menuMemo_, "MenuMemoPortRS232", [this] { MenuMemoPortRS232Click(); });
    menuHist_ = AddMenuItem(menuCmd_, "MenuHist", [this] { MenuHistClick(); });
    menuDateTime_ = AddMenuItem(menuCmd_, "MenuDateTime", [this] { MenuDateTimeClick(); });
    menuCAL_ = AddMenuItem(menuCmd_, "MenuCAL", [this] { MenuCALClick(); });
    menuCmd_->addSeparator();
    menuPortParam_ = AddMenuItem(menuCmd_, "MenuPortParam", [this] { MenuPortParamClick(); });
    menuCmd_->addSeparator();
    menuQuit_ = AddMenuItem(menuCmd_, "MenuQuit", [this] { close(); });

    menuShow_ = menuBar()->addMenu(QString());
    menuShow_->setObjectName(QStringLiteral("MenuShow"));
    // The mode items above a separator, one per offered mode, in one radio group.
    modeGroup_ = new QActionGroup(this);
    // ExclusiveOptional permits a state with no item checked, which a plain exclusive group would
    // not let the user return to. At most one mode item is checked at a time.
    modeGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int mode = 0; mode < kModeCount; ++mode) {
        if (!ModeOffered(mode))
            continue;
        QAction* a = menuShow_->addAction(QString());
        a->setObjectName(QStringLiteral("MenuMode%1").arg(mode));
        a->setCheckable(true);
        modeGroup_->addAction(a);
        // The position counts offered modes only. If mode 1 were not offered, mode 2 would get
        // position 1, the same index as its tab, because the tabs are built by the same loop.
        // ModeMenuClick gets this position, not the mode.
        const int position = int(modeItems_.size());
        connect(a, &QAction::triggered, this, [this, position] { ModeMenuClick(position); });
        modeItems_.push_back(a);
    }
    menuShowSeparator_ = menuShow_->addSeparator();
    menuMeasRes_ = AddMenuItem(menuShow_, "MenuMeasRes", [this] {
        // The button leads and the menu item follows. With the button off, the click switches it
        // on, and BtnMeasResClick then copies that state to the item. setChecked raises no clicked
        // signal, so the handler runs once.
        btnMeasRes_->setChecked(!btnMeasRes_->isChecked());
        BtnMeasResClick();
    });
    menuMeasRes_->setCheckable(true);
    menuSetLang_ = menuShow_->addMenu(QString());
    menuSetLang_->setObjectName(QStringLiteral("MenuSetLang"));
    pMenuSetLang_ = new QMenu(this);
    pMenuSetLang_->setObjectName(QStringLiteral("PMenuSetLang"));
    auto* langGroup = new QActionGroup(this);
    auto* pLangGroup = new QActionGroup(this);
    for (int i = 0; i < 2; ++i) {
        // Each language gets two actions, one for the submenu of the menu bar and one for the
        // popup of the tool button. They sit in separate groups, so that each menu has its own
        // checked item.
        for (int copy = 0; copy < 2; ++copy) {
            auto* a = new QAction(this);
            a->setCheckable(true);
            a->setObjectName(QStringLiteral("%1Lang%2").arg(copy ? "PMenuSet" : "MenuSet").arg(i));
            (copy ? pLangGroup : langGroup)->addAction(a);
            (copy ? pLangItems_ : langItems_)[size_t(i)] = a;
            // The index is read from the action's data at the time of the click. SetCaptions
            // stores it there, so the handler depends on that call having been made.
            connect(a, &QAction::triggered, this, [this, a] { MenuLangClick(a->data().toInt()); });
        }
    }
    menuShow_->addSeparator();
    menuService_ = AddMenuItem(menuShow_, "MenuService", [this] { BtnServiceClick(); });
    menuSpyCOM_ = AddMenuItem(menuShow_, "MenuSpyCOM", [this] { MenuSpyCOMClick(); });
    menuSpyCOM_->setCheckable(true);

    menuHelp_ = menuBar()->addMenu(QString());
    menuHelp_->setObjectName(QStringLiteral("MenuHelp"));
    menuAboutMeter_ = AddMenuItem(menuHelp_, "MenuAboutMeter", [this] { MenuAboutMeterClick(); });
    menuAboutProgram_ = AddMenuItem(menuHelp_, "MenuAboutProgram", [this] { MenuAboutProgramClick(); });

    // The button's copy of the memory menu, with the same handlers.
    pMenuMemoPort_ = new QMenu(this);
    pMenuMemoPort_->setObjectName(QStringLiteral("PMenuMemoPort"));
    pMemoUSB_ = AddMenuItem(pMenuMemoPort_, "PMenuMemoPortUSB", [this] { MenuMemoPortUSBClick(); });
    pMemoRS232_ = AddMenuItem(pMenuMemoPort_, "PMenuMemoPortRS232", [this] { MenuMemoPortRS232Click(); });
}

void TMainForm::BuildBottomBar()
{
    panelBottom_ = new QFrame(central_);
    panelBottom_->setObjectName(QStringLiteral("PanelBottom"));
    panelBottom_->installEventFilter(this);
    labelDevice_ = new QLabel(panelBottom_);
    labelDevice_->setObjectName(QStringLiteral("LabelDevice"));
    labelDevice_->installEventFilter(this);
    auto* combo = new TDropDownCombo(panelBottom_);
    combo->setObjectName(QStringLiteral("CBDevice"));
    SetUpDeviceCombo(combo);
    panelStatus_ = new QLabel(panelBottom_);
    panelStatus_->setObjectName(QStringLiteral("PanelStatus"));
    panelStatus_->setFrameShape(QFrame::Panel);
    panelStatus_->setFrameShadow(QFrame::Sunken);
    panelStatus_->installEventFilter(this);
    lamp_ = new TDiodeLED2(panelBottom_);
    lamp_->setObjectName(QStringLiteral("LED"));
    lamp_->installEventFilter(this);
    // Makes a button of the bottom bar and connects its handler; the position is left to
    // LayoutBottomBar, since the bar has no Qt layout.
    auto tool = [this](const char* name, const QString& text, auto handler) {
        auto* b = new QToolButton(panelBottom_);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, handler);
        return b;
    };
    btnPortParam_ = tool("BtnPortParam", QString(), [this] { MenuPortParamClick(); });
    btnPortParam_->setIcon(ToolGlyph(TToolGlyph::PortSettings));
    btnAuto_ = tool("BtnAuto", QStringLiteral("Auto"), [this] { BtnAutoClick(); });
    btnAuto_->setCheckable(true);
    btnNextCmd_ = tool("BtnNextCmd", QString(), [this] { BtnNextCmdClick(); });
    btnNextCmd_->setIcon(ToolGlyph(TToolGlyph::NextCommand));
    btnService_ = tool("BtnService", QString(), [this] { BtnServiceClick(); });
    btnService_->setIcon(ToolGlyph(TToolGlyph::Service));
    btnSpyCOM_ = tool("BtnSpyCOM", QString(), [this] { BtnSpyCOMClick(); });
    btnSpyCOM_->setIcon(ToolGlyph(TToolGlyph::Traffic));
    btnSpyCOM_->setCheckable(true);
}

// Creates one screen and one setup window for each of the modes 0 to 3, so screens_[mode] and
// setups_[mode] belong together. A kind that windows_ does not offer leaves its pointers null, and
// the other methods rely on testing for that.
void TMainForm::CreateScreens()
{
    if (windows_->Offers(TWindowKind::Screens)) {
        common_ = windows_->CreateCommonPanel(*this, panelClient_);
        for (int mode = 0; mode < 4; ++mode)
            screens_[size_t(mode)] = windows_->CreateScreen(*this, mode, panelClient_);
    }
    if (windows_->Offers(TWindowKind::Setup))
        for (int kind = 0; kind < 4; ++kind)
            setups_[size_t(kind)] = windows_->CreateSetupWindow(*this, kind);
    if (windows_->Offers(TWindowKind::History))
        hist_ = windows_->CreateHistoryWindow(*this);
    for (TLiveScreen* s : screens_)
        if (s && s->Widget())
            s->Widget()->hide();
}

TMainForm::~TMainForm()
{
    // FormDestroy
    destroying_ = true;
    // Taken off first, because eventFilter reads the widget members and would otherwise go on
    // receiving events while they are being destroyed.
    qApp->removeEventFilter(this);
    timerApp_.stop();
    if (sched_)
        sched_->Shutdown();
    // ReadSettings runs late in FormCreate. After a failed start settings_ may still hold its
    // initial values, and writing them would replace the stored ones.
    if (!failed_)
        WriteAllSettings();
    if (link_.HasParent()) {
        // A parent waiting for files is told that reading has ended while link_ still names it;
        // then the request is cleared, and Destroyed comes last.
        if (FileReading())
            plat::PostMessage(link_.Parent(), RegisterZel40Messages().fatEndRead, 0, 0, Handle());
        ClearFatRequest(fat_->Request());
        link_.Destroyed();
    }
    // The browser goes before the record it works on.
    delete explorer_.data();
    if (traffic_) {
        // The callback captures this. It is cut before the view is switched off, so that
        // TrafficViewerClosed cannot be called on a window in destruction.
        traffic_->OnClosed = nullptr;
        traffic_->SwitchOff();
    }
    // port_ still holds its raw pointer to comm_ at this moment, so this must stay behind the
    // scheduler's Shutdown.
    comm_.reset();
    drives_.reset();
}

void TMainForm::WriteAllSettings()
{
    // The port name is fetched at the moment of writing, whereas fields such as DataDir are put
    // into settings_ as soon as they change.
    settings_.PortName = PortNameToKeep();
    WriteSettings(settings_);
}

// ---------------------------------------------------------------- language and captions

void TMainForm::SetLanguage(int languageIndex)
{
    // The order matters: language_ must be set before SetCaptions reads it, the layout follows
    // because the new texts have other widths, and ShowLastPoll writes the last readings again in
    // the new language. The choice is stored at the end.
    ApplyLanguage(languageIndex);
    SetCaptions();
    LayoutScreens();
    ShowLastPoll();
    WriteLanguage(language_);
}

void TMainForm::MenuLangClick(int languageIndex)
{
    // A click on the language in use stops here; the item stays checked, because its group is
    // exclusive.
    if ((languageIndex != 0 && languageIndex != 1) || languageIndex == language_)
        return;
    SetLanguage(languageIndex);
    if (common_)
        common_->UpdateControls();
}

void TMainForm::SetCaptions()
{
    const int l = language_;
    if (common_)
        common_->SetLanguage();
    for (TLiveScreen* s : screens_)
        if (s)
            s->SetLanguage();
    for (TMeterWindow* w : setups_)
        if (w)
            w->SetLanguage();
    if (hist_)
        hist_->SetLanguage();
    if (explorer_)
        explorer_->SetLanguage(l);
    // Built with the same loop as modeItems_ in BuildMenus, so tab i and menu item i name the same
    // mode. The two loops must keep the same condition and order.
    QStringList tabs;
    for (int mode = 0; mode < kModeCount; ++mode)
        if (ModeOffered(mode))
            tabs << ModeName(mode, l);
    tabSetMode_->SetTabs(tabs);
    for (size_t i = 0; i < modeItems_.size(); ++i)
        modeItems_[i]->setText(tabs.value(int(i)));

    SetCommonCaptions();
    labelDevice_->setText(kLabelDevice.Pick(l));
    menuMemo_->setTitle(kMenuMemo.Pick(l));
    menuMemoPortUSB_->setText(kMenuMemoPortUSB.Pick(l));
    menuMemoPortRS232_->setText(kMenuMemoPortRS232.Pick(l));
    menuHist_->setText(kMenuHist.Pick(l));
    menuPortParam_->setText(kMenuPortParam.Pick(l));
    menuMeasRes_->setText(kMenuMeasRes.Pick(l));
    openDialog_->setWindowTitle(kOpenTitle.Pick(l));
    // Tool tips and the popup's items copy the texts of the menu items, so these lines must follow
    // the ones that set them.
    btnMemo_->setToolTip(menuMemo_->title());
    btnPortParam_->setToolTip(menuPortParam_->text());
    btnMeasRes_->setToolTip(menuMeasRes_->text());
    pMemoUSB_->setText(menuMemoPortUSB_->text());
    pMemoRS232_->setText(menuMemoPortRS232_->text());
    // Both language menus: each language in its own name, sorted by caption.
    for (auto* items : {&langItems_, &pLangItems_}) {
        for (int i = 0; i < 2; ++i) {
            (*items)[size_t(i)]->setText(LanguageName(i, i));
            (*items)[size_t(i)]->setData(i);
            (*items)[size_t(i)]->setChecked(i == l);
        }
        QMenu* menu = items == &langItems_ ? menuSetLang_ : pMenuSetLang_;
        // clear deletes only actions that the menu itself owns. The language actions have the main
        // window as parent, so they survive and can be added again in the new order.
        menu->clear();
        // The names are "Polski" for index 0 and "English" for index 1. "Polski" compares greater,
        // so swap is true and the menu shows English first. The position in the menu is therefore
        // not the language index; the action's data holds that.
        const bool swap = (*items)[0]->text().compare((*items)[1]->text(), Qt::CaseInsensitive) > 0;
        menu->addAction((*items)[swap ? 1 : 0]);
        menu->addAction((*items)[swap ? 0 : 1]);
    }
    openDialog_->setNameFilters(ziruvav::DialogNameFilters(FilterMeterFiles.Pick(l) + QLatin1Char('|') + FilterAllFiles.Pick(l)));
    const QStringList filters = openDialog_->nameFilters();
    // The second filter is preselected when there is one; MenuMemoPortUSBClick selects it again
    // each time before the dialog opens.
    if (filters.size() >= 2)
        openDialog_->selectNameFilter(filters[1]);
    // The search entry of the port list follows the language.
    if (cbDevice_->count() > 2 && cbDevice_->count() == comm_->PortNames().size() + 1)
        cbDevice_->setItemText(cbDevice_->count() - 1, maintext::SearchEntry.Pick(l));
}

QString ExportDialogTitle(int lang) { return kSaveTitle.Pick(lang); }
// Decides whether a save dialog may close on the chosen name. An empty name keeps it open, a new
// file passes without a question, and an existing one needs the user's yes. fileName may be null;
// otherwise it receives the name even when the answer is false.
bool SaveDialogCanClose(QFileDialog& dialog, QString* fileName)
{
    const QString file = SaveDialogFileName(dialog);
    if (fileName)
        *fileName = file;
    if (file.isEmpty())
        return false;
    if (!QFileInfo::exists(file))
        return true;
    // A free function has no language_ to read, so the language comes from the global
    // ConfirmLanguage: 9 gives index 1, English, and any other value index 0, Polish.
    const int lang = ConfirmLanguage == 9 ? 1 : 0;
    const QString question = maintext::OverwriteQuestion.Pick(lang).replace(QStringLiteral("%s"), FitPathText(file, nullptr, 0));
    // The file is checked only after a yes, since && stops at a no. Both must succeed before the
    // dialog may close.
    return ConfirmYesNoDefault(nullptr, question, dialog.windowTitle(), 1, kIconWarning) &&
           CheckFileForSaveNoOwner(file, dialog.windowTitle());
}

QStringList ExportDialogFilters(int lang)
{
    return ziruvav::DialogNameFilters(FilterTextFiles.Pick(lang) + QLatin1Char('|') + FilterAllFiles.Pick(lang));
}

// ---------------------------------------------------------------- layout

void TMainForm::LayoutScreens()
{
    // The bottom bar: as high as the status text, the list's items and the buttons need.
    const int statusH = QFontMetrics(panelStatus_->font()).height() + 4;
    const int fontItemH = QFontMetrics(cbDevice_->font()).height();
    // The lower limit has the same parity as the item font's height, so the spare pixels divide
    // evenly. A font height of 13 gives at least 21, and items of 21 - 6 = 15 leave one pixel
    // above and one below; a height of 16 gives 22 and items of 16.
    const int barH = std::max({statusH, fontItemH + 6, fontItemH % 2 ? 21 : 22});
    const int itemH = barH - 6;
    // With another kind of delegate the cast gives null and the item height is left alone.
    if (auto* d = dynamic_cast<TPortItemDelegate*>(cbDevice_->itemDelegate()))
        d->SetItemHeight(itemH);
    for (QToolButton* b : {btnPortParam_, btnNextCmd_, btnSpyCOM_, btnService_})
        b->setFixedSize(barH, barH);
    btnAuto_->setFixedHeight(barH);
    panelBottom_->setFixedHeight(barH + 8);

    // The screens: the meter screen's size for all four at (4, 4) (the Infra G screen
    // widens its panels to that width and keeps its height), the common panel 4
    // below, the tab set 4 below that and the bevel 4 below the tab set.
    QSize screen = kEmptyScreen;
    // Without a meter screen the empty area of 460 x 200 sets the size for everything below.
    if (screens_[0] && screens_[0]->Widget())
        screen = screens_[0]->Widget()->size();
    for (TLiveScreen* s : screens_)
        if (s && s->Widget()) {
            if (s == screens_[3])
                s->Widget()->setGeometry(4, 4, screen.width(), s->Widget()->height());
            else
                s->Widget()->setGeometry(4, 4, screen.width(), screen.height());
        }
    int edge = 4 + screen.height();
    if (common_ && common_->Widget()) {
        common_->Widget()->setGeometry(4, edge + 4, screen.width(), common_->NeededHeight());
        edge = common_->Widget()->y() + common_->Widget()->height();
    }
    const int width = screen.width() + 8;
    // For the empty area without a common panel, edge is 4 + 200 = 204, width is 460 + 8 = 468,
    // and the tab set starts at y 208.
    tabSetMode_->setGeometry(0, edge + 4, width, tabSetMode_->height());
    bevel_->setGeometry(0, tabSetMode_->y() + tabSetMode_->height() + 4, width, 2);
    panelClient_->setGeometry(0, 0, width, bevel_->y() + bevel_->height());
    LayoutBottomBar();
    // The heights so far assume the meter screen. FitHeightToMode moves the lower parts up or down
    // for the mode in view and sizes the window, so it has to come last; it also needs the heights
    // of the bottom bar and the tab set settled above.
    FitHeightToMode(screenMode_);
}

// Places the bar from both ends: label and port list from the left, buttons, lamp and port
// settings from the right. The status text gets what remains. It depends on the width of
// panelClient_ and the height of panelBottom_, which LayoutScreens sets first; the 8 taken off
// here is the 8 added there.
void TMainForm::LayoutBottomBar()
{
    const int width = panelClient_->width();
    const int barH = panelBottom_->height() - 8;
    const int mid = panelBottom_->height() / 2;
    labelDevice_->adjustSize();
    labelDevice_->move(2, mid - labelDevice_->height() / 2);
    const QFontMetrics fm(cbDevice_->font());
    const int scroll = cbDevice_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Wide enough for a three-digit port with a scroll bar and for the search entry in both
    // languages, so the list keeps its width when the language changes.
    const int listW = std::max(fm.horizontalAdvance(QStringLiteral("COM000")) + scroll,
                               std::max(fm.horizontalAdvance(maintext::SearchEntry.Pick(0)),
                                        fm.horizontalAdvance(maintext::SearchEntry.Pick(1)))) + 8;
    const int comboH = barH;
    cbDevice_->setGeometry(labelDevice_->x() + labelDevice_->width() + 4, mid - comboH / 2, listW, comboH);
    // The right margin equals the label's left one. With a width of 468 and buttons of 22, right
    // starts at 466, the traffic button goes to x 444, and the next one ends at 442, after a gap
    // of 2.
    int right = width - labelDevice_->x();
    for (QToolButton* b : {btnSpyCOM_, btnService_, btnNextCmd_, btnAuto_}) {
        // isHidden tells whether the button itself was hidden, even before the window is on
        // screen; isVisible would be false for all of them then. Hidden buttons leave no gap.
        if (b->isHidden())
            continue;
        if (b == btnAuto_)
            b->setFixedWidth(QFontMetrics(b->font()).horizontalAdvance(b->text()) + 8 + 8);
        right -= b->width();
        b->move(right, mid - b->height() / 2);
        right -= 2;
    }
    right -= lamp_->width();
    lamp_->move(right, mid - lamp_->height() / 2);
    right -= 2 + btnPortParam_->width();
    btnPortParam_->move(right, mid - btnPortParam_->height() / 2);
    const int statusX = cbDevice_->x() + cbDevice_->width() + 2;
    // The minimum of 10 keeps the width positive when the fixed parts leave no room.
    panelStatus_->setGeometry(statusX, mid - barH / 2, std::max(10, right - 2 - statusX), barH);
}

int TMainForm::ScreenEdge(int mode) const
{
    // QRect::bottom is y + height - 1, hence the + 1: a screen at y 4 with height 200 has its
    // bottom at 203 and its edge at 204. For a mode without a screen the edge is 0 if there is a
    // common panel, which then moves to the top.
    if (mode >= 0 && mode <= 3 && screens_[size_t(mode)] && screens_[size_t(mode)]->Widget())
        return screens_[size_t(mode)]->Widget()->geometry().bottom() + 1;
    return common_ ? 0 : 4 + kEmptyScreen.height();   // no screens: the empty screen area
}

void TMainForm::CenterForReadings()
{
    // The window opens before the meter names its mode and grows downward once it does:
    // it is centred as it stands with the tallest screen, the meter's (mode 0).
    QRect r = frameGeometry();
    // Only the rectangle used for centring grows, not the window. With no mode shown yet and a
    // meter screen whose edge is 304, it gains 304 pixels, so the later growth downward ends about
    // centred. max keeps the rectangle from shrinking.
    r.setHeight(r.height() + std::max(0, ScreenEdge(0) - ScreenEdge(screenMode_)));
    r.moveCenter(WorkArea(this).center());
    move(r.topLeft());
    KeepInWorkArea(this);
}

void TMainForm::FitHeightToMode(int mode)
{
    int edge = ScreenEdge(mode);
    // isVisibleTo ignores that the main window itself may not be shown yet, so the common panel is
    // counted correctly during start-up as well.
    if (common_ && common_->Widget() && common_->Widget()->isVisibleTo(panelClient_)) {
        common_->Widget()->move(common_->Widget()->x(), edge + 4);
        edge = common_->Widget()->geometry().bottom() + 1;
    }
    tabSetMode_->move(0, edge + 4);
    bevel_->move(0, tabSetMode_->y() + tabSetMode_->height() + 4);
    panelClient_->resize(panelClient_->width(), bevel_->y() + bevel_->height());
    panelBottom_->setGeometry(0, panelClient_->height(), panelClient_->width(), panelBottom_->height());
    const QSize client(panelClient_->width(), panelClient_->height() + panelBottom_->height());
    central_->setFixedSize(client);
    const int menuH = menuBar()->sizeHint().height();
    int toolH = 0;
    if (auto* tb = findChild<QToolBar*>(QStringLiteral("ToolBar")))
        toolH = tb->sizeHint().height();
    // Size hints are used because the bars have no final geometry before the window is shown. The
    // menu bar can be wider than the screens, and then it decides the width.
    const QSize wanted(std::max(client.width(), menuBar()->sizeHint().width()), client.height() + menuH + toolH);
    // Nothing is resized or moved when the size already fits, so repeated calls leave the window
    // where the user put it.
    if (wanted != size()) {
        FixWindowSize(this, wanted);
        // Taller with a mode's screen (or wider with the menu of the other language): moved
        // up (left) as far as it would leave the work area, its top-left corner kept on it.
        if (isVisible())
            KeepInWorkArea(this);
    }
}

// ---------------------------------------------------------------- controls

int TMainForm::LevelDecimals() const { return btnMeasRes_ && btnMeasRes_->isChecked() ? 2 : 1; }

// Derives the state of the controls from the meter data and the offered windows, then passes the
// call on to the screens and windows. It can be called at any time; the last step stores Status as
// shown, so the next call can recognise a change.
void TMainForm::UpdateControls()
{
    // Until the scheduler exists there are no meter data to show.
    if (!sched_)
        return;
    TMeterData& m = Meter();
    // 1. the service functions (with their rights) and the traffic view (always)
    const bool before = !btnService_->isHidden();
    menuService_->setVisible(ServiceRights());
    menuService_->setEnabled(windows_->Offers(TWindowKind::Service));
    menuSpyCOM_->setVisible(true);
    btnService_->setVisible(menuService_->isVisible());
    btnService_->setEnabled(menuService_->isEnabled());
    btnAuto_->setVisible(menuService_->isVisible());
    btnSpyCOM_->setVisible(menuSpyCOM_->isVisible());
    btnNextCmd_->setVisible(menuSpyCOM_->isVisible());
    // LayoutBottomBar skips hidden buttons, so the bar is arranged anew only when the service
    // button has appeared or gone.
    if (before != !btnService_->isHidden())
        LayoutBottomBar();
    // 2. the measurement button
    if ((m.Status & 1) != (m.ShownStatus & 1) && common_)
        common_->SetMeasButton(m.StatusKnown && (m.Status & 1) ? 1 : 0);
    // 3. menu items and buttons
    const bool known = m.StatusKnown;
    menuMemoAction_->setEnabled(!link_.HasParent());
    btnMemo_->setEnabled(!link_.HasParent());
    // Reading over RS-232 needs a meter whose status is known, while the USB item works on files
    // and stays enabled without one.
    menuMemoPortRS232_->setEnabled(menuMemoAction_->isEnabled() && known);
    pMemoRS232_->setEnabled(menuMemoPortRS232_->isEnabled());
    // History needs three things: a known status, bit 0 of the meter's Functions, and a program
    // that offers the window.
    const bool hist = known && (m.Functions & 1) && windows_->Offers(TWindowKind::History);
    menuHist_->setEnabled(hist);
    btnHist_->setEnabled(hist);
    const bool clock = known && windows_->Offers(TWindowKind::Clock);
    menuDateTime_->setEnabled(clock);
    btnDateTime_->setEnabled(clock);
    const bool cal = known && windows_->Offers(TWindowKind::Calibration);
    menuCAL_->setEnabled(cal);
    btnCAL_->setEnabled(cal);
    menuAboutMeter_->setEnabled(windows_->Offers(TWindowKind::AboutMeter));
    menuAboutProgram_->setEnabled(windows_->Offers(TWindowKind::AboutProgram));
    // Sending the next command by hand makes sense only while the scheduler is not sending on its
    // own; AutoModeChanged keeps the same rule.
    btnNextCmd_->setEnabled(!sched_->AutoMode());
    // 4. the screens and windows
    if (common_)
        common_->UpdateControls();
    for (TLiveScreen* s : screens_)
        if (s)
            s->UpdateControls();
    // Only the setup window of the mode in view is refreshed. The range test also guards the index
    // when no mode, or one above 3, is shown.
    if (screenMode_ >= 0 && screenMode_ <= 3 && setups_[size_t(screenMode_)])
        setups_[size_t(screenMode_)]->UpdateControls();
    if (hist_ && screenMode_ < 4)
        hist_->UpdateControls();
    if (TMeterWindow* s = ServiceWindow())
        s->UpdateControls();
    // 5.
    m.ShownStatus = m.Status;
}

void TMainForm::BtnMeasResClick()
{
    // Runs after the button has changed, by a click on it or through the menu item; the last
    // readings are then written again with the new number of decimals.
    menuMeasRes_->setChecked(btnMeasRes_->isChecked());
    ShowLastPoll();
}

void TMainForm::BtnAutoClick() { sched_->SetAutoMode(btnAuto_->isChecked()); }

void TMainForm::BtnNextCmdClick() { sched_->SendOrKick(); }

// Brings the buttons in line with the scheduler's mode. setChecked raises no clicked signal, so
// BtnAutoClick is not called back.
void TMainForm::AutoModeChanged(bool on)
{
    if (btnAuto_)
        btnAuto_->setChecked(on);
    if (btnNextCmd_)
        btnNextCmd_->setEnabled(!on);
}

void TMainForm::FlashLed(TLedFlash colour)
{
    // Any value other than green and red flashes white.
    lamp_->Blink(80, colour == TLedFlash::Green ? cLED_Green : colour == TLedFlash::Red ? cLED_Red : cLED_White);
}

void TMainForm::AppTimerTick()
{
    if (sched_ && Meter().PowerStep != 0 && common_)
        common_->AnimateBattery();
}

void TMainForm::ShowMessageBox(const QString& text, uint32_t flags)
{
    ConfirmOK(this, text, QStringLiteral("ZEL40"), flags);
}

bool TMainForm::eventFilter(QObject* o, QEvent* e)
{
    // A left click on an empty part of the window moves the focus to panelClient_ and so out of an
    // input field. The click is not swallowed; the base class decides on that. With filters on
    // both the object and the application, one click can arrive twice, and the second setFocus
    // changes nothing.
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (o == panelClient_ || o == panelBottom_ || o == labelDevice_ || o == panelStatus_ || o == lamp_ ||
            o->objectName() == QLatin1String("ToolBar"))
            panelClient_->setFocus();
    }
    return TMeterMainForm::eventFilter(o, e);
}

// ---------------------------------------------------------------- dialogs

void TMainForm::ForEachWindow(const std::function<void(TMeterWindow*)>& f)
{
    // Calls f for the setup windows, the history window, the open modal dialog and the service
    // window, as far as they exist. f must cope with windows that are hidden, since visibility is
    // not tested.
    for (TMeterWindow* w : setups_)
        if (w)
            f(w);
    if (hist_)
        f(hist_);
    if (modal_ && modalWidget_)
        f(modal_);
    if (TMeterWindow* s = ServiceWindow())
        f(s);
}

// The service window deletes itself on closing. serviceWidget_ is then null while service_ keeps
// its old value, so service_ should be reached through this method only.
TMeterWindow* TMainForm::ServiceWindow() const { return serviceWidget_ ? service_ : nullptr; }

// Shows a dialog made by windows_ and returns after it has been closed. It takes the window over
// and deletes its widget, so the caller must not use w afterwards. A null w, from a factory
// without that window, does nothing.
void TMainForm::ShowModalWindow(TMeterWindow* w, TWindowKind kind)
{
    if (!w)
        return;
    QWidget* widget = w->Widget();
    auto* dialog = qobject_cast<QDialog*>(widget);
    // Recorded before exec, which runs its own event loop: meanwhile ForEachWindow reaches the
    // dialog and CalibrationDialogOpen can recognise its kind.
    modal_ = w;
    modalKind_ = kind;
    modalWidget_ = widget;
    if (dialog)
        dialog->exec();
    // modal_ is cleared before the widget is deleted, so nothing called during the deletion finds
    // a window that is half gone. If the widget is already gone, data() is null and delete does
    // nothing.
    modal_ = nullptr;
    delete modalWidget_.data();
    modalWidget_ = nullptr;
}

void TMainForm::MenuHistClick()
{
    if (screenMode_ > 3 || !hist_)
        return;
    QWidget* w = hist_->Widget();
    // A second click brings the open window forward and does not read the history settings again.
    if (w->isVisible()) {
        w->raise();
        w->activateWindow();
        return;
    }
    // The flags are set while sending is held, so the scheduler cannot pick its next command
    // between them. The history setup is requested at each opening, the general settings only
    // while they are not known.
    HoldSending();
    if (!Meter().SettingsKnown)
        Meter().SettingsReadPending = true;
    Meter().HistSetupReadPending = true;
    ReleaseSending();
    KeepInWorkArea(w);
    w->show();
}

void TMainForm::MenuDateTimeClick()
{
    // Until the meter has reported its clock there is no time for the dialog to show.
    if (!Meter().ClockKnown)
        return;
    // While a modal dialog is open the call brings that one to the front and creates no second
    // one.
    if (modalWidget_) {
        ShowAgain(modalWidget_);
        return;
    }
    ShowModalWindow(windows_->CreateClockDialog(*this), TWindowKind::Clock);
}

void TMainForm::MenuCALClick()
{
    if (modalWidget_) {
        ShowAgain(modalWidget_);
        return;
    }
    ShowModalWindow(windows_->CreateCalibrationDialog(*this), TWindowKind::Calibration);
}

void TMainForm::MenuAboutMeterClick()
{
    repaint();
    ShowModalWindow(windows_->CreateAboutMeterBox(*this), TWindowKind::AboutMeter);
}

void TMainForm::MenuAboutProgramClick()
{
    // Paints the area the menu covered before the box starts its own event loop. The box is a
    // plain QDialog and not a TMeterWindow, so it is run here directly and ForEachWindow does not
    // reach it.
    repaint();
    if (QDialog* box = windows_->CreateAboutProgramBox(*this)) {
        box->exec();
        delete box;
    }
}

void TMainForm::BtnServiceClick()
{
    // The menu item and the button are merely hidden without the rights, so the handler tests them
    // as well.
    if (!ServiceRights())
        return;
    if (serviceWidget_) {
        ShowAgain(serviceWidget_);
        return;
    }
    service_ = windows_->CreateServiceWindow(*this);
    if (!service_)
        return;
    serviceWidget_ = service_->Widget();
    // Closing destroys the window, and the next click creates a new one. serviceWidget_ serves as
    // the sign whether one is open.
    serviceWidget_->setAttribute(Qt::WA_DeleteOnClose);
    serviceWidget_->show();
}

bool TMainForm::CalibrationDialogOpen() const
{
    return modal_ && modalWidget_ && modalKind_ == TWindowKind::Calibration;
}

// The first test must stay first, since it ensures that modal_ is not null.
bool TMainForm::CalibrationDialogWaiting() const { return CalibrationDialogOpen() && modal_->CalibrationWaiting(); }

void TMainForm::MenuMemoPortRS232Click()
{
    if (!link_.HasParent())
        OpenExplorer(Handle(), 1, fat_->CloseAfter());
}

void TMainForm::MenuMemoPortUSBClick()
{
    repaint();
    // Clears the name left over from the last time the dialog was used.
    openDialog_->selectFile(QString());
    // The first folder: the remembered one on a fixed disk while no removable drive is
    // there, else this run's folder, else the one removable drive, else the desktop.
    QString folder;
    // With a parent the watcher has been removed, which counts as no drives. Example: with no
    // drive and nothing chosen yet, DataDir on a fixed disk is taken; after a choice, that folder
    // is used while it exists; with two drives and no earlier choice it is the desktop.
    const size_t drives = drives_ ? drives_->DriveList().size() : 0;
    int type = 0;
    if (drives == 0 && lastFolder_.isEmpty() && !settings_.DataDir.isEmpty() &&
        PathDriveType(settings_.DataDir, &type) && type == 3)
        folder = settings_.DataDir;
    else if (!lastFolder_.isEmpty() && FolderExists(lastFolder_))
        folder = lastFolder_;
    else if (drives == 1)
        folder = drives_->DriveList().front().Root;
    else
        folder = DesktopFolder();
    // Also catches a remembered folder that has since been deleted, because DataDir is taken above
    // without a test for its existence.
    if (!FolderExists(folder))
        folder = QDir::homePath();   // a desktop without its folder
    openDialog_->setDirectory(folder);
    const QStringList filters = openDialog_->nameFilters();
    if (filters.size() >= 2)
        openDialog_->selectNameFilter(filters[1]);
    // Cancelling leaves lastFolder_ and DataDir as they were.
    if (openDialog_->exec() != QDialog::Accepted)
        return;
    const QStringList files = openDialog_->selectedFiles();
    if (files.isEmpty())
        return;
    // The first file stands for all when the folder is noted. The slash is added because
    // absolutePath returns the folder without one.
    lastFolder_ = QFileInfo(files.first()).absolutePath() + QLatin1Char('/');
    // A folder on a removable drive is remembered for this run only; one on a fixed disk goes into
    // the settings, which the destructor writes.
    if (PathDriveType(lastFolder_, &type) && type == 3)
        settings_.DataDir = lastFolder_;
    if (OnExportFiles)
        OnExportFiles(files);
}

// ---------------------------------------------------------------- owned windows

void TMainForm::HideProgramWindows()
{
    // The settings windows once, until they are shown again.
    if (!ownedHidden_) {
        // A second call would find the windows already hidden and record them as not visible, and
        // ShowProgramWindows would then bring none of them back.
        ownedHidden_ = true;
        for (size_t k = 0; k < setups_.size(); ++k) {
            Kept& kept = setupKept_[k];
            QWidget* w = setups_[k] ? setups_[k]->Widget() : nullptr;
            kept.visible = w && w->isVisible();
            kept.state = w ? w->windowState() : Qt::WindowNoState;
            kept.hideAgain = false;
            if (kept.visible)
                w->hide();
        }
    }
    if (hist_)
        histKept_.Hide(hist_->Widget());
    serviceKept_.Hide(serviceWidget_);
}

void TMainForm::ShowProgramWindows()
{
    ownedHidden_ = false;
    for (size_t k = 0; k < setups_.size(); ++k) {
        Kept& kept = setupKept_[k];
        QWidget* w = setups_[k] ? setups_[k]->Widget() : nullptr;
        if (w && kept.visible) {
            // The state is restored before showing, so that a minimized window comes back
            // minimized.
            w->setWindowState(kept.state);
            w->show();
            // hideAgain is for a window that should end up hidden: it is shown with its old state
            // and hidden again at once.
            if (kept.hideAgain)
                w->hide();
        }
        // The record is used up here, so another call without a Hide in between shows nothing.
        kept = Kept{};
    }
    histKept_.Show(hist_ ? hist_->Widget() : nullptr);
    serviceKept_.Show(serviceWidget_);
}

// Returns false, after telling the user, as long as a file is being read; closing then would cut
// the transfer short.
bool TMainForm::MayClose()
{
    // Not while a file is read from the meter.
    if (!FileReading())
        return true;
    ConfirmOK(this, maintext::CloseRefused.Pick(language_), QStringLiteral("ZEL40"), kIconWarning);
    return false;
}

} // namespace zel40
