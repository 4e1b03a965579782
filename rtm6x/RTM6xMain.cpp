/*
 * Runs the main window: it builds the panels, sets up the serial port and the request layer, and
 * shows what the meter answers. User commands fill a request slot and kick the scheduler; answers
 * come back through methods such as ShowResults, RecordingSetup and MemoryReply, which fill the
 * result rows or pass the reply to the open window concerned. The memory and service windows stay
 * open beside this one, while the history, clock, calibration and about-meter dialogs share a
 * single modal slot. SetLanguage repeats captions, layout and the kept replies, so the texts can
 * change at run time.
 */
#include "RTM6xMain.h"

#include "Comm32QB.h"
#include "FormSpyCOM.h"
#include "RTM6xMemory.h"
#include "ConfBox.h"
#include "Cp1250.h"
#include "DropDownCombo.h"
#include "LabelParam.h"
#include "ZEL40AboutProgram.h"
#include "RTM6xBattery.h"
#include "RTM6xFun.h"
#include "RTM6xGlyphs.h"
#include "ZEL40Glyphs.h"
#include "System.h"
#include "TrafficView.h"
#include "ZEL40Fun.h"
#include "ZiruvavDefs.h"
#include "ZiruvavSpreadsheet.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <algorithm>

namespace rtm6x {

using meterlink::TComm32QB;
using ziruvav::TextPair;
using zel40::TLabelParam;

namespace {

// ---- texts, Polish / English -------------------------------------------------------
const TextPair kStart{"Uruchom pomiar", "Start measure"};
const TextPair kStop{"Zatrzymaj pomiar", "Stop measure"};
const TextPair kLabelFreq{"Charakterystyka RMS:", "RMS f-weighting:"};
const TextPair kLabelTime{"Stała czasowa:", "Time weighting:"};
const TextPair kResetPrev{"Kasuj poprzedni pomiar", "Reset last measure"};
const TextPair kMenuMemo{"Zarządzaj pamięcią", "Manage memory"};
const TextPair kMenuHist{"Historia", "Measurement history"};
const TextPair kYes{"TAK", "YES"};
const TextPair kNo{"NIE", "NO"};
const TextPair kHistOn{"Włączona", "ON"};
const TextPair kHistOff{"Wyłączona", "OFF"};
const TextPair kHistNone{"Niedostępna", "Not available"};
const TextPair kTitles[8] = {
    {"Czas pomiaru", "Meas duration"}, {"Data/czas", "Date/time"}, {"Stan baterii", "Battery"},
    {"Historia", "History"},           {"  -autostart", " -autostart"}, {"  -interwał", "  -interval"},
    {"  -parametry", " -parameters"},  {"  -pozostało", " -remaining"},
};
const TextPair kOverMeas{"OVER|POMIAR", "OVER|MEAS"};

// The level rows (L with a lowered "eq" among them) and the recorded parameters (row 16).
bool HasDescendingScript(int row) { return row < 8 || row == 16; }

// Offsets in the poll reply of the level rows 0..7 (row 5 is Leq over 1 s).
constexpr int kLevelAt[8] = {21, 23, 25, 29, 31, 44, 33, 35};
constexpr const char* kLeq1sFirmware = "1.9.0021";

// Goes before a level that lies below the limit sent in the same poll. LayoutResults measures it
// too, so the value column has room for it.
QString DownArrow() { return QStringLiteral("$") + plat::FromCp1250(QByteArray("\xAF")) + QStringLiteral("$ "); }

} // namespace

// ---------------------------------------------------------------- start-up

TMainForm::TMainForm(const QStringList& params, std::unique_ptr<TRtm6xWindows> windows, QWidget* parent)
    : TMeterMainForm({QStringLiteral("RTM6x"), 2, true, false}, parent),
      windows_(windows ? std::move(windows) : std::make_unique<TRtm6xWindows>())
{
    // When StartUpFailed returns, the constructor completes and the destructor will run on a form
    // that may be only partly built. That is why the destructor tests layer_, traffic_ and
    // failed_.
    creating_ = true;
    try {
        FormCreate(params);
    } catch (...) {
        StartUpFailed();
    }
    creating_ = false;
}

// The order of the steps counts. The widgets come before the request layer, since its answers are
// written into them, and the settings are read before the command line is parsed. The timer and
// the application's event filter come last, when what they touch exists.
void TMainForm::FormCreate(const QStringList& params)
{
    // 1. Caption; all state cleared.
    setWindowIcon(ProgramIcon());
    // Qt can append a display name to window titles; with an empty one the captions stay as they
    // are set.
    QApplication::setApplicationDisplayName(QString());
    CreateWindowRecord();
    // A default set before ReadSettings gets the same record, so a stored folder can still replace
    // it.
    settings_.DirMemoryExport = DefaultExportDir();
    // 2. The spreadsheet program.
    spreadsheet_ = ziruvav::FindSpreadsheetProgram();
    // 3.-7. Widgets, the logo, the language items, the result rows.
    BuildWidgets();
    // 8. The port component and the request layer (4. its trigger thread).
    language_ = ReadLanguage();
    // The component takes the language for its own texts, so the language has to be read first.
    comm_ = std::make_unique<TComm32QB>(nullptr, language_);
    comm_->SetTimeOut(5);
    comm_->UseThreadLock = true;
    // The line runs at 38400 baud with no parity, eight data bits and one stop bit, set before the
    // layer starts.
    comm_->SetBaudRate(meterlink::br038400);
    comm_->SetParity(meterlink::pbNone);
    comm_->SetDataBits(meterlink::dbEight);
    comm_->SetStopBits(meterlink::sbOne);
    // layer_ holds a plain pointer to port_, and port_ one to comm_. The layer has to be shut down
    // before comm_ goes.
    port_ = std::make_unique<TCommRtmPort>(comm_.get());
    layer_ = std::make_unique<TRequestLayer>(port_.get(), this);
    layer_->ResetMeterData();
    layer_->Start();
    ConnectPort();
    traffic_ = std::make_unique<meterlink::TTrafficView>(this, Handle(), plat::ProgramDir());
    traffic_->OnClosed = [this] { TrafficViewerClosed(); };
    ConnectParentLink();
    // 9. The first update draws the start caption.
    shownStatus_ = 0x00FF;
    // UpdateControls redraws the measurement button when the measuring bit differs from
    // shownStatus_. The preset 0x00FF has that bit set, so a status of 0 counts as a change and
    // yields the start glyph and caption.
    UpdateControls();
    // 10. The port list with "none" selected (and confirmed).
    lastConfirmed_ = 0;
    PortListChanged();
    comm_->RepeatStatus();
    // 11. Settings and language.
    ReadSettings(settings_);
    // The first full pass over captions and layout; it also gives the window its fixed size.
    SetLanguage(language_);
    layer_->SetAutoMode(true);
    ConfirmCenterOnParent = true;
    // 13. The command line.
    ParseCommandLine(params, link_.State(), flags_, plat::GetTickCount());
    UpdateControls();
    timerApp_.setInterval(500);
    connect(&timerApp_, &QTimer::timeout, this, [this] { TimerAppTimer(); });
    timerApp_.start();
    // On the application the filter sees the events of all its objects, so eventFilter must be
    // quick and sort out the objects itself.
    qApp->installEventFilter(this);
}

void TMainForm::BeforeShow()
{
    // 12. Centred in the work area.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        // The outer max keeps the title bar reachable when the window is larger than the work
        // area: with a height of 700 in 600 the centred top would be -50, and the area's own top
        // is taken instead.
        const QRect wa = s->availableGeometry();
        move(std::max(wa.left(), wa.left() + (wa.width() - width()) / 2),
             std::max(wa.top(), wa.top() + (wa.height() - height()) / 2));
    }
    // 13. Tray mode.
    if (flags_.Tray)
        SetupTrayIcon(flags_.TrayShow);
}

QWidget* TMainForm::FocusPanel() const { return panelResults_; }

TMainForm::~TMainForm()
{
    // From here the form is taken apart from the outside in: event sources first, then the layer's
    // activity, the viewers and windows, the port, and the layer object last.
    destroying_ = true;
    qApp->removeEventFilter(this);
    timerApp_.stop();
    if (layer_)
        layer_->Shutdown();
    // After a failed start settings_ may hold defaults that were never read from storage, and
    // writing them would wipe the stored values.
    if (!failed_)
        WriteAllSettings();
    link_.Destroyed();
    if (traffic_) {
        // Cleared first, so that switching the viewer off does not call back into a form that is
        // being destroyed.
        traffic_->OnClosed = nullptr;
        traffic_->SwitchOff();
    }
    traffic_.reset();
    // Deleted here and not left to QWidget's destructor, which runs after this class's members are
    // gone. These windows were created with a reference to the form, and at this point the layer
    // still exists.
    if (memoWidget_)
        delete memoWidget_.data();
    if (serviceWidget_)
        delete serviceWidget_.data();
    comm_.reset();
    if (layer_) {
        layer_->ClearRequestQueue();
        layer_->ClearParentFrames();
    }
    layer_.reset();
}

void TMainForm::WriteAllSettings()
{
    // The port name goes into a copy, so writing does not alter the settings in use.
    TRtm6xSettings s = settings_;
    s.PortName = PortNameToKeep();
    WriteSettings(s);
}

// ---------------------------------------------------------------- widgets

void TMainForm::BuildWidgets()
{
    // No maximise button: LayoutResults fixes the window's size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    central_ = new QWidget(this);
    setCentralWidget(central_);
    BuildMenus();
    toolBar_ = new QWidget(central_);
    toolBar_->setObjectName("ToolBar");
    // Makes one flat 26-pixel button. NoFocus leaves the keyboard focus where it was when a tool
    // is clicked.
    auto tool = [this](const char* name, QIcon icon, auto handler, QWidget* parent) {
        auto* b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(icon);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(26, 26);
        connect(b, &QToolButton::clicked, this, handler);
        return b;
    };
    btnMem_ = tool("BtnMem", zel40::ToolGlyph(zel40::TToolGlyph::Memory), [this] { MenuMemoClick(); }, toolBar_);
    btnHist_ = tool("BtnHist", zel40::ToolGlyph(zel40::TToolGlyph::History), [this] { MenuHistClick(); }, toolBar_);
    btnDateTime_ = tool("BtnDateTime", zel40::ToolGlyph(zel40::TToolGlyph::Clock), [this] { MenuDateTimeClick(); }, toolBar_);
    btnCAL_ = tool("BtnCAL", zel40::ToolGlyph(zel40::TToolGlyph::Calibration), [this] { MenuCALClick(); }, toolBar_);
    btnSetLang_ = tool("BtnSetLang", zel40::LanguageGlyph(0), [this] { BtnSetLangClick(); }, toolBar_);
    // Buttons are 26 wide with a gap of 1, and 8 before the language button: x runs 2, 29, 56, 83,
    // 117.
    int x = 2;
    for (QToolButton* b : {btnMem_, btnHist_, btnDateTime_, btnCAL_, btnSetLang_}) {
        b->move(x, 2);
        x += b->width() + (b == btnCAL_ ? 8 : 1);
    }
    toolBar_->setFixedHeight(30);
    BuildResults();
    BuildMeterPanel();
    bevel_ = new QFrame(central_);
    bevel_->setFrameShape(QFrame::HLine);
    bevel_->setFrameShadow(QFrame::Sunken);
    // Creates panelBottom_, the parent of the three buttons below, so it has to come first.
    BuildBottomBar();
    // The tool buttons of the bottom bar.
    btnSpyCOM_ = tool("BtnSpyCOM", zel40::ToolGlyph(zel40::TToolGlyph::Traffic), [this] { BtnSpyCOMClick(); }, panelBottom_);
    btnSpyCOM_->setCheckable(true);
    btnService_ = tool("BtnService", zel40::ToolGlyph(zel40::TToolGlyph::Service), [this] { BtnServiceClick(); }, panelBottom_);
    btnAuto_ = tool("BtnAuto", QIcon(), [this] { BtnAutoClick(); }, panelBottom_);
    // A tool button without an icon shows its text, so the fixed width of 26 gives way to one
    // measured from the caption.
    btnAuto_->setText(QStringLiteral("Auto"));
    btnAuto_->setFixedWidth(QFontMetrics(btnAuto_->font()).horizontalAdvance(btnAuto_->text()) + 12);
    btnAuto_->setCheckable(true);
    BuildTrayMenu();
}

// The menus and most items are made without texts here; the captions come later and again with
// each change of language, so handlers and names must not depend on them.
void TMainForm::BuildMenus()
{
    QMenuBar* bar = menuBar();
    menuCmd_ = bar->addMenu(QString());
    menuCmd_->menuAction()->setObjectName("MenuCmd");
    menuMemo_ = AddMenuItem(menuCmd_, "MenuMemo", [this] { MenuMemoClick(); });
    menuHist_ = AddMenuItem(menuCmd_, "MenuHist", [this] { MenuHistClick(); });
    menuDateTime_ = AddMenuItem(menuCmd_, "MenuDateTime", [this] { MenuDateTimeClick(); });
    menuCAL_ = AddMenuItem(menuCmd_, "MenuCAL", [this] { MenuCALClick(); });
    menuCmd_->addSeparator();
    menuSetLang_ = menuCmd_->addMenu(QString());
    menuSetLang_->menuAction()->setObjectName("MenuSetLang");
    pMenuSetLang_ = new QMenu(this);
    // An action group is exclusive by default: checking one language unchecks the other. The menu
    // and the button's popup need a group each, and both are set together.
    auto* group = new QActionGroup(this);
    auto* pGroup = new QActionGroup(this);
    for (int l = 0; l < 2; ++l) {
        langItems_[size_t(l)] =
            AddMenuItem(menuSetLang_, l == 0 ? "MenuLangPL" : "MenuLangEN", [this, l] { MenuLangClick(l); });
        langItems_[size_t(l)]->setCheckable(true);
        group->addAction(langItems_[size_t(l)]);
        // The button's menu: one radio item per item, with its caption and handler.
        pLangItems_[size_t(l)] =
            AddMenuItem(pMenuSetLang_, l == 0 ? "PMenuLangPL" : "PMenuLangEN", [this, l] { MenuLangClick(l); });
        pLangItems_[size_t(l)]->setCheckable(true);
        pGroup->addAction(pLangItems_[size_t(l)]);
        langItems_[size_t(l)]->setIcon(zel40::LanguageGlyph(l));
        pLangItems_[size_t(l)]->setIcon(zel40::LanguageGlyph(l));
    }
    menuCmd_->addSeparator();
    menuQuit_ = AddMenuItem(menuCmd_, "MenuQuit", [this] { close(); });
    menuShow_ = bar->addMenu(QString());
    menuShow_->menuAction()->setObjectName("MenuShow");
    menuService_ = AddMenuItem(menuShow_, "MenuService", [this] { BtnServiceClick(); });
    menuSpyCOM_ = AddMenuItem(menuShow_, "MenuSpyCOM", [this] { MenuSpyCOMClick(); });
    menuSpyCOM_->setCheckable(true);
    menuHelp_ = bar->addMenu(QString());
    menuHelp_->menuAction()->setObjectName("MenuHelp");
    menuAboutMeter_ = AddMenuItem(menuHelp_, "MenuAboutMeter", [this] { MenuAboutMeterClick(); });
    menuAboutProgram_ = AddMenuItem(menuHelp_, "MenuAboutProgram", [this] { MenuAboutProgramClick(); });
    // 5. The logo at the right end of the menu bar.
    BuildLogo();
}

void TMainForm::BuildResults()
{
    // Each of the rows has a name and a value under the same index: 0 to 7 levels, 8 and 9
    // overload, 10 duration, 11 clock, 12 battery, 13 to 17 history. The index is used throughout
    // the form, so a moved row means changes in layout, captions and results alike.
    panelResults_ = new QFrame(central_);
    panelResults_->setObjectName("PanelResults");
    panelResults_->setFrameShape(QFrame::StyledPanel);
    panelResults_->setFocusPolicy(Qt::StrongFocus);
    panelResults_->installEventFilter(this);
    // 7. Arial: rows 0..7 at 14 points, 8..17 at 9 with a script gap of 1; 0..12 bold.
    for (int i = 0; i < kRowCount; ++i) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(i < 8 ? 14 : 9);
        f.setBold(i <= 12);
        auto* name = new TLabelParam(panelResults_, true);
        name->setObjectName(QStringLiteral("LabelName%1").arg(i));
        name->setFont(f);
        if (i >= 8)
            name->SetSpaceScript(1);
        // Rows whose lowered parts have descenders ("eq"): room for them below.
        name->SetDescentRoom(HasDescendingScript(i));
        name->installEventFilter(this);
        names_[size_t(i)] = name;
    }
    battery_ = new TBatteryImage(panelResults_);
    battery_->setObjectName("ImageBAT");
    battery_->SetSizeFor(names_[12]->font());
    battery_->installEventFilter(this);
    labelAC_ = new QLabel(panelResults_);
    labelAC_->setObjectName("LabelAC");
    for (int i = 0; i < kRowCount; ++i) {
        auto* value = new TLabelParam(panelResults_, true);
        value->setObjectName(QStringLiteral("LabelValue%1").arg(i));
        // Font and script gap are copied from the name, so both halves of a row share one height
        // and baseline. This is why the names are built first.
        value->setFont(names_[size_t(i)]->font());
        value->SetSpaceScript(names_[size_t(i)]->SpaceScript());
        value->SetDescentRoom(HasDescendingScript(i));
        // The width comes from LayoutResults; a label sized to its own text would break the
        // right-aligned column.
        value->SetAutoWidth(false);
        value->SetAlignment(i < 8 ? TLabelParam::taRightJustify : TLabelParam::taLeftJustify);
        value->installEventFilter(this);
        values_[size_t(i)] = value;
    }
    battery_->SetTextFont(values_[12]->font());
    labelAC_->setFont(values_[12]->font());
}

void TMainForm::BuildMeterPanel()
{
    panelMeter_ = new QFrame(central_);
    panelMeter_->setObjectName("PanelMeter");
    panelMeter_->setFrameShape(QFrame::StyledPanel);
    labelFreq_ = new QLabel(panelMeter_);
    labelFreq_->setObjectName("LabelFreq");
    labelTime_ = new QLabel(panelMeter_);
    labelTime_->setObjectName("LabelTime");
    panelFreq_ = new QFrame(panelMeter_);
    panelFreq_->setObjectName("PanelFreq");
    panelFreq_->setFrameShape(QFrame::StyledPanel);
    panelTime_ = new QFrame(panelMeter_);
    panelTime_->setObjectName("PanelTime");
    panelTime_->setFrameShape(QFrame::StyledPanel);
    const char* names[4] = {"RBFreqA", "RBFreqC", "RBTimeFast", "RBTimeSlow"};
    const char* captions[4] = {"A", "C", "FAST", "SLOW"};
    // Radio buttons exclude each other among the children of one parent. The two panels therefore
    // give two independent choices, A or C and FAST or SLOW.
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(captions[i]), i < 2 ? panelFreq_ : panelTime_);
        r->setObjectName(QString::fromLatin1(names[i]));
        // clicked comes from the user and not from setChecked, so showing the meter's setting does
        // not send it back as a request.
        connect(r, &QRadioButton::clicked, this, [this] { RBRMSParamClick(); });
        radios_[size_t(i)] = r;
    }
    btnMeas_ = new QPushButton(panelMeter_);
    btnMeas_->setObjectName("BtnMeas");
    connect(btnMeas_, &QPushButton::clicked, this, [this] { BtnMeasClick(); });
    chbResetPrevMeas_ = new QCheckBox(panelMeter_);
    chbResetPrevMeas_->setObjectName("ChBResetPrevMeas");
}

void TMainForm::BuildBottomBar()
{
    panelBottom_ = new QFrame(central_);
    panelBottom_->setObjectName("PanelBottom");
    labelDevice_ = new QLabel(QStringLiteral("Port:"), panelBottom_);
    labelDevice_->setObjectName("LabelDevice");
    auto* combo = new TDropDownCombo(panelBottom_);
    combo->setObjectName("CBDevice");
    SetUpDeviceCombo(combo);
    panelStatus_ = new QLabel(panelBottom_);
    panelStatus_->setObjectName("PanelStatus");
    panelStatus_->setFrameShape(QFrame::StyledPanel);
    panelStatus_->setFrameShadow(QFrame::Sunken);
}


// ---------------------------------------------------------------- language and captions

void TMainForm::SetLanguage(int languageIndex)
{
    // 1.-3. The language, the button's flag, the port component's texts; its items.
    ApplyLanguage(languageIndex);
    // Checking the new language is enough, as its exclusive group unchecks the other.
    langItems_[size_t(language_)]->setChecked(true);
    pLangItems_[size_t(language_)]->setChecked(true);
    // 4. Captions, layout, the kept replies shown again.
    SetCaptions();
    // Runs after SetCaptions because the sizes are measured from the texts just set.
    LayoutResults();
    // Without a poll this passes an empty array: ShowResults then sets the row names in the new
    // language and returns before reading values.
    ShowResults(layer_ ? Meter().LastPoll : QByteArray());
    if (layer_ && !Meter().LastRecording.isEmpty())
        RecordingSetup(Meter().LastRecording);
    // 5. Row 13 without history recording in the new language.
    if (recordingUnavailable_)
        ShowRecordingUnavailable();
    WriteLanguage(language_);
    if (memo_ && memoWidget_)
        memo_->SetLanguage();
    if (service_ && serviceWidget_)
        service_->SetLanguage();
    if (modal_ && modalWidget_)
        modal_->SetLanguage();
}

void TMainForm::MenuLangClick(int languageIndex)
{
    // For the current language the whole layout pass is skipped and just the marks in both menus
    // are renewed.
    if (languageIndex != language_)
        SetLanguage(languageIndex);
    else {
        langItems_[size_t(language_)]->setChecked(true);
        pLangItems_[size_t(language_)]->setChecked(true);
    }
}

void TMainForm::SetCaptions()
{
    const int l = language_;
    // UpdateControls changes this caption only when the measuring bit changes, so a change of
    // language during a measurement has to pick the stop text here.
    const bool measuring = layer_ && Meter().Connected && (Meter().Status & stMeasuring);
    btnMeas_->setText((measuring ? kStop : kStart).Pick(l));
    labelFreq_->setText(kLabelFreq.Pick(l));
    labelTime_->setText(kLabelTime.Pick(l));
    chbResetPrevMeas_->setText(kResetPrev.Pick(l));
    SetCommonCaptions();
    btnMem_->setToolTip(kMenuMemo.Pick(l));
    menuMemo_->setText(kMenuMemo.Pick(l));
    menuHist_->setText(kMenuHist.Pick(l));
    for (int i = 0; i < 2; ++i) {
        const QString name = i == 0 ? QStringLiteral("Polski") : QStringLiteral("English");
        langItems_[size_t(i)]->setText(name);
        pLangItems_[size_t(i)]->setText(name);
    }
    // Copied from the menu items, so it must stay behind SetCommonCaptions.
    btnSpyCOM_->setToolTip(menuSpyCOM_->text());
    btnService_->setToolTip(menuService_->text());
}

// ---------------------------------------------------------------- layout

void TMainForm::LayoutResults()
{
    // Columns are sized from the widest sample texts and not from what is on show, so incoming
    // results do not resize the window. A new or longer text has to be added to the samples as
    // well, or it may be cut off.
    const int l = language_;
    // Names start behind the largest internal leading of the name fonts.
    int leading = 0;
    // The shared left margin grows by the largest leading, which lines up the names of both font
    // sizes.
    for (TLabelParam* n : names_) {
        TTextMetric m;
        zel40::FontMetrics(n->font(), m);
        leading = std::max(leading, m.InternalLeading);
    }
    const int start = 5 + leading;
    // The widest name of each group.
    int wide0 = 0;
    // Tries the twelve combinations of A or C, F or S and no suffix, "mx" or "mn"; the fixed names
    // follow. Thus a change of weighting on the meter needs no new layout.
    for (const char* f : {"A", "C"})
        for (const char* t : {"F", "S"})
            for (const char* s : {"", "mx", "mn"})
                wide0 = std::max(wide0, names_[0]->MeasureText(QStringLiteral("L|%1%2%3").arg(f, t, s)));
    for (const char* n : {"L|CPk", "L|CMPk", "L|Aeq1s", "L|Ceq1s", "L|Aeq", "L|Ceq", "L|AE", "L|CE"})
        wide0 = std::max(wide0, names_[0]->MeasureText(QString::fromLatin1(n)));
    // The lower group's rows 8 and 9 have texts of their own; rows 10 to 17 take theirs from
    // kTitles.
    int wide1 = std::max(names_[8]->MeasureText(QStringLiteral("OVER|1s")), names_[9]->MeasureText(kOverMeas.Pick(l)));
    for (int i = 0; i < 8; ++i)
        wide1 = std::max(wide1, names_[size_t(10 + i)]->MeasureText(kTitles[i].Pick(l)));
    int col0 = wide0 + start + 8, col1 = wide1 + start + 8;
    // The widest value of each group.
    const int valueW0 = values_[0]->MeasureText(DownArrow() + LevelText(1, -10000) + QStringLiteral(" dB"));
    TLabelParam* v = values_[10];
    int valueW1 = v->MeasureText(LevelText(1, 10000) + QStringLiteral(" dB"));
    for (const QString& t : {kYes.Pick(l), kNo.Pick(l), zel40::ElapsedTimeText(0xFFFFFFFFu), kHistOn.Pick(l),
                             kHistOff.Pick(l), kHistNone.Pick(l), IntervalText(0), ParamList({4, 4, 4, 4})})
        valueW1 = std::max(valueW1, v->MeasureText(t));
    valueW1 = std::max(valueW1, v->MeasureText(zel40::DateTimeText(ziruvav::FromQDateTime(QDateTime::currentDateTime()))));
    valueW1 = std::max(valueW1, battery_->width() + 8 + QFontMetrics(labelAC_->font()).horizontalAdvance("AC"));
    // Both groups end at the same right edge.
    const int right = std::max(col0 + valueW0, col1 + valueW1);
    // The narrower group moves right until both end together. With col0 = 100, valueW0 = 90, col1
    // = 120 and valueW1 = 100, right is 220, so the levels begin at 130 and the lower values stay
    // at 120.
    col0 = right - valueW0;
    col1 = right - valueW1;
    int y = 5;
    for (int i = 0; i < kRowCount; ++i) {
        TLabelParam* n = names_[size_t(i)];
        TLabelParam* val = values_[size_t(i)];
        // The name's height decides the row, except that the battery picture may make row 12
        // taller; name and picture are then centred in it.
        int h = n->height();
        if (i == 12)
            h = std::max(h, battery_->height());
        n->move(start, y + (h - n->height()) / 2);
        if (i < 8) {
            val->setGeometry(col0, y + (h - n->height()) / 2, valueW0, n->height());
        } else if (i == 12) {
            battery_->move(col1, y + (h - battery_->height()) / 2);
            labelAC_->setGeometry(col1 + battery_->width() + 8, y, valueW1 - battery_->width() - 8, h);
            // Row 12 shows the picture and the "AC" label in place of text, so its value label
            // gets no width.
            val->setGeometry(col1, y + (h - n->height()) / 2, 0, n->height());
        } else {
            val->setGeometry(col1, y + (h - n->height()) / 2, valueW1, n->height());
        }
        y += h;
    }
    panelResults_->setFixedSize(right + 8, y + 5);

    // The meter panel: the weighting panels under their labels, the measurement button
    // above the check box at the bottom.
    const int cb = zel40::CheckBoxWidth();
    // Text width plus the indicator and a gap of 4; the indicator's width is used for radio
    // buttons as well as for the check box.
    auto captionW = [cb](QAbstractButton* b) { return QFontMetrics(b->font()).horizontalAdvance(b->text()) + cb + 4; };
    int w = std::max(QFontMetrics(labelFreq_->font()).horizontalAdvance(labelFreq_->text()),
                     QFontMetrics(labelTime_->font()).horizontalAdvance(labelTime_->text()));
    for (QRadioButton* r : radios_)
        w = std::max(w, captionW(r) + 8);
    const QFontMetrics bm(btnMeas_->font());
    // Both captions are measured, so the button keeps its width when it turns from start to stop.
    const int measW = std::max(bm.horizontalAdvance(kStart.Pick(l)), bm.horizontalAdvance(kStop.Pick(l))) +
                      btnMeas_->iconSize().width() + 12 + 12;
    w = std::max({w, measW, captionW(chbResetPrevMeas_)});
    const int rowH = QFontMetrics(radios_[0]->font()).height() + 6;
    int my = 6;
    labelFreq_->setGeometry(6, my, w, QFontMetrics(labelFreq_->font()).height());
    my += labelFreq_->height() + 2;
    panelFreq_->setGeometry(6, my, w, 2 * rowH + 6);
    radios_[0]->setGeometry(6, 3, w - 12, rowH);
    radios_[1]->setGeometry(6, 3 + rowH, w - 12, rowH);
    my += panelFreq_->height() + 8;
    labelTime_->setGeometry(6, my, w, labelFreq_->height());
    my += labelTime_->height() + 2;
    panelTime_->setGeometry(6, my, w, 2 * rowH + 6);
    radios_[2]->setGeometry(6, 3, w - 12, rowH);
    radios_[3]->setGeometry(6, 3 + rowH, w - 12, rowH);
    my += panelTime_->height() + 8;
    const int measH = std::max(btnMeas_->iconSize().height(), bm.height()) + 11;
    const int checkH = std::max(QFontMetrics(chbResetPrevMeas_->font()).height(), cb) + 4;
    // The taller panel sets the height of both. If the results need 400 and the meter panel 300,
    // both get 400, and the spare 100 opens above the measurement button.
    const int meterH = std::max(panelResults_->height(), my + measH + 6 + checkH + 6);
    panelMeter_->setFixedSize(w + 12, meterH);
    // Placed from the bottom edge upward: the check box first, then the button relative to it.
    chbResetPrevMeas_->setGeometry(6, meterH - 6 - checkH, w, checkH);
    btnMeas_->setGeometry(6, chbResetPrevMeas_->y() - 6 - measH, w, measH);
    // Replaces the height set above, so both panels end at the bevel.
    panelResults_->setFixedHeight(meterH);

    toolBar_->setGeometry(0, 0, panelResults_->width() + panelMeter_->width(), toolBar_->height());
    panelResults_->move(0, toolBar_->height());
    panelMeter_->move(panelResults_->width(), toolBar_->height());
    const int width = panelResults_->width() + panelMeter_->width();
    bevel_->setGeometry(0, toolBar_->height() + meterH, width, 2);
    panelBottom_->setGeometry(0, bevel_->y() + 2, width, cbDevice_->sizeHint().height() + 6);
    LayoutBottomBar();
    central_->setFixedSize(width, panelBottom_->y() + panelBottom_->height());
    // The window's size follows the panels and is fixed; grown by the other language's
    // texts it stays on its screen.
    if (layout())
        layout()->activate();
    // activate() has applied the pending layout, so sizeHint already counts the new central widget
    // and the menu bar. In the other order the window would keep the size of the old texts.
    setFixedSize(sizeHint());
    if (isVisible())
        zel40::KeepInWorkArea(this);
}

void TMainForm::LayoutBottomBar()
{
    // The port label and list are placed from the left, the buttons from the right, and the status
    // panel takes what remains between them.
    const int h = panelBottom_->height();
    const QFontMetrics fm(cbDevice_->font());
    labelDevice_->setGeometry(4, 0, fm.horizontalAdvance(labelDevice_->text()) + 2, h);
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Wide enough for a three-digit port name and for the search entry in the current language.
    const int comboW = std::max(fm.horizontalAdvance(QStringLiteral("COM000")) + scroll,
                                fm.horizontalAdvance(ziruvav::TextPair{"szukaj...", "search..."}.Pick(language_)) + scroll) +
                       8 + 24;
    cbDevice_->setGeometry(labelDevice_->x() + labelDevice_->width() + 4, 3, comboW, h - 6);
    if (auto* d = dynamic_cast<zel40::TPortItemDelegate*>(cbDevice_->itemDelegate()))
        d->SetItemHeight(std::max(16, fm.height() + 2));
    int right = panelBottom_->width() - 2;
    // Goes from right to left and skips hidden buttons, so no hole is left. isHidden is used
    // because isVisible would also be false while the window itself is not yet shown.
    for (QToolButton* b : {btnSpyCOM_, btnService_, btnAuto_}) {
        if (!b || b->isHidden())
            continue;
        b->move(right - b->width(), (h - b->height()) / 2);
        right = b->x() - 2;
    }
    const int statusX = cbDevice_->x() + cbDevice_->width() + 4;
    // The max keeps the width from going negative when the buttons leave no room.
    panelStatus_->setGeometry(statusX, 3, std::max(0, right - 2 - statusX), h - 6);
}

// ---------------------------------------------------------------- controls

void TMainForm::UpdateControls()
{
    // The form can be asked for an update before its widgets exist; below, the visibility part
    // works without the layer, and the rest needs it.
    if (!btnMeas_)
        return;
    // 1. The service functions only without a parent.
    const bool service = ServiceRights();
    // The visibility before and after is compared so that the bottom bar is laid out again just
    // when a button has appeared or gone.
    const bool before[3] = {!btnSpyCOM_->isHidden(), !btnService_->isHidden(), !btnAuto_->isHidden()};
    menuService_->setVisible(service);
    menuSpyCOM_->setVisible(true);
    menuShow_->menuAction()->setVisible(service);
    btnService_->setVisible(service);
    btnAuto_->setVisible(service);
    btnSpyCOM_->setVisible(menuSpyCOM_->isVisible());
    const bool after[3] = {!btnSpyCOM_->isHidden(), !btnService_->isHidden(), !btnAuto_->isHidden()};
    if (!std::equal(std::begin(before), std::end(before), std::begin(after)))
        LayoutBottomBar();
    if (!layer_)
        return;
    const TRtmMeter& m = Meter();
    const bool connected = m.Connected;
    const uint16_t st = m.Status;
    // 2. Not connected: no weighting shown.
    if (!connected) {
        // An exclusive radio button cannot be unchecked by itself, so without switching the
        // exclusion off the last weighting would stay on show after the meter is gone.
        for (QRadioButton* r : radios_) {
            r->setAutoExclusive(false);
            r->setChecked(false);
            r->setAutoExclusive(true);
        }
    }
    // 3. The measurement button follows bit 0.
    if ((st & stMeasuring) != (shownStatus_ & stMeasuring)) {
        // Reached when the measuring bit has changed since the last update, which spares painting
        // a new icon with each status.
        const bool stop = connected && (st & stMeasuring);
        btnMeas_->setIcon(stop ? StopMeasGlyph() : StartMeasGlyph());
        btnMeas_->setText((stop ? kStop : kStart).Pick(language_));
    }
    // 4. What needs the meter.
    for (QAction* a : {menuMemo_, menuHist_, menuDateTime_, menuCAL_})
        a->setEnabled(connected);
    for (QToolButton* b : {btnMem_, btnHist_, btnDateTime_, btnCAL_})
        b->setEnabled(connected);
    labelTime_->setEnabled(connected);
    labelFreq_->setEnabled(connected);
    // Weighting and the reset option may be changed only while no measurement runs.
    const bool still = connected && !(st & stMeasuring);
    for (QRadioButton* r : radios_)
        r->setEnabled(still);
    chbResetPrevMeas_->setEnabled(still);
    // The button stays enabled during a measurement, as it is then the way to stop it; calibration
    // locks it.
    btnMeas_->setEnabled(connected && !(st & stCalibrating));
    // 5.
    shownStatus_ = st;
}

// ---------------------------------------------------------------- results

void TMainForm::SetRowNames()
{
    const int l = language_;
    const QChar f = FreqWeightingLetter(Meter().FreqCode), t = TimeWeightingLetter(Meter().TimeCode);
    const QString lf = QStringLiteral("L|") + f;
    // With the letters A and F, row 0 reads "L|AF", row 1 "L|AFmx" and row 5 "L|Aeq1s". The two
    // peak rows have C in their names whatever the weighting.
    const QString names[10] = {lf + t,           lf + t + QStringLiteral("mx"), lf + t + QStringLiteral("mn"),
                               QStringLiteral("L|CPk"), QStringLiteral("L|CMPk"), lf + QStringLiteral("eq1s"),
                               lf + QStringLiteral("eq"), lf + QStringLiteral("E"), QStringLiteral("OVER|1s"),
                               kOverMeas.Pick(l)};
    for (int i = 0; i < 10; ++i)
        names_[size_t(i)]->SetText(names[i]);
    for (int i = 0; i < 8; ++i)
        names_[size_t(10 + i)]->SetText(kTitles[i].Pick(l));
}

QString TMainForm::LevelValue(const QByteArray& poll, int at, int limitAt) const
{
    // Levels are signed 16-bit numbers: the bytes for 0xFFF6 mean -10 and not 65526.
    const int v = int16_t(Le16(poll, at));
    const int limit = int16_t(Le16(poll, limitAt));
    QString s = LevelText(1, v) + QStringLiteral(" dB");
    // Values that stand for no valid level may be numerically small, so validity is tested before
    // the arrow is added.
    if (IsLevelValid(v) && v < limit)
        s = DownArrow() + s;
    return s;
}

void TMainForm::ShowResults(const QByteArray& poll)
{
    // Runs before the check of the reply, so the names follow weighting and language even when
    // there is no poll to show.
    SetRowNames();
    // The fixed fields end at byte 43, the battery code. Row 5 begins at byte 44 and therefore has
    // its own length check in the loop.
    if (poll.size() < 45 || uint8_t(poll[3]) != 0x82)
        return;
    const int l = language_;
    const TRtmMeter& m = Meter();
    for (int i = 0; i < 8; ++i) {
        if (i == 5 && !(m.Identified && CompareVersion(m.Firmware, QLatin1String(kLeq1sFirmware)) >= 0 &&
                        poll.size() >= 47))
            continue;   // Leq over 1 s only from the firmware that sends it
        // The two peak rows are compared with the limit at byte 9, the other levels with the one
        // at byte 7.
        values_[size_t(i)]->SetText(LevelValue(poll, kLevelAt[i], i == 3 || i == 4 ? 9 : 7));
    }
    for (int i = 0; i < 2; ++i) {
        const bool over = poll[37 + i] != 0;
        TLabelParam* v = values_[size_t(8 + i)];
        QPalette pal = v->palette();
        // The normal colour is taken from the form and not from the label, which may still be red
        // from the previous poll.
        pal.setColor(QPalette::WindowText, over ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        v->setPalette(pal);
        v->SetText((over ? kYes : kNo).Pick(l));
        v->update();
    }
    values_[10]->SetText(zel40::ElapsedTimeText(Le32(poll, 39)));
    DrawBattery(uint8_t(poll[43]));
    // The radio buttons follow what the meter reports, so a change made on the meter itself shows
    // up here too.
    ShowRMSSettings(uint8_t(poll[11]), uint8_t(poll[12]));
}

void TMainForm::ShowRMSSettings(int freq, int time)
{
    // Leaves a button that is already checked untouched and blocks signals while checking. Codes
    // other than 0 and 1 change nothing.
    auto check = [](QRadioButton* r) {
        if (r->isChecked())
            return;
        const QSignalBlocker block(r);
        r->setChecked(true);
    };
    if (freq == 0) check(radios_[0]);
    else if (freq == 1) check(radios_[1]);
    if (time == 0) check(radios_[2]);
    else if (time == 1) check(radios_[3]);
}

void TMainForm::RecordingSetup(const QByteArray& r)
{
    // The remaining time reaches up to byte 20. A shorter reply leaves the rows alone but still
    // goes to the history dialog below, which makes its own length check.
    if (r.size() >= 22) {
        const int l = language_;
        // A full reply shows that the meter has history recording after all, so a change of
        // language must no longer restore "Not available".
        recordingUnavailable_ = false;
        values_[13]->SetText((r[9] != 0 ? kHistOn : kHistOff).Pick(l));
        values_[14]->SetText((r[15] != 0 ? kYes : kNo).Pick(l));
        values_[15]->SetText(IntervalText(uint8_t(r[10])));
        values_[16]->SetText(ParamList({uint8_t(r[11]), uint8_t(r[12]), uint8_t(r[13]), uint8_t(r[14])}));
        const uint32_t s = uint8_t(r[16]), mi = uint8_t(r[17]), h = uint8_t(r[18]), days = Le16(r, 19);
        const QChar sep = ziruvav::DataTimeSeparator();
        auto two = [](uint32_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        // The hours are padded only behind a day count: 5 h 7 min 9 s gives "5:07:09" with ':' as
        // separator, and two days more give "2-05:07:09".
        values_[17]->SetText(days ? QString::number(days) + QLatin1Char('-') + two(h) + sep + two(mi) + sep + two(s)
                                  : QString::number(h) + sep + two(mi) + sep + two(s));
    }
    if (hist_ && modalWidget_)
        hist_->HandleRecordingReply(r);
}

void TMainForm::RecordingUnavailable() { ShowRecordingUnavailable(); }

void TMainForm::ShowRecordingUnavailable()
{
    // Remembered because SetLanguage has to write this text again in the new language.
    recordingUnavailable_ = true;
    values_[13]->SetText(kHistNone.Pick(language_));
    for (int i = 14; i < 18; ++i)
        values_[size_t(i)]->SetText(QString());
}

void TMainForm::MeterClock(TDateTime value, bool setConfirmed)
{
    // A time of 0 means that the clock is not known, and the row is left empty.
    values_[11]->SetText(value != 0 ? zel40::DateTimeText(value) : QString());
    if (clock_ && modalWidget_) {
        clock_->ShowMeterClock(value);
        if (setConfirmed)
            clock_->MeterConfirmed();
    }
    if (service_ && serviceWidget_)
        service_->ShowMeterClock(value);
}

// Does the same display work as MeterClock but carries no confirmation, so a mere tick cannot tell
// the clock dialog that a new time was accepted.
void TMainForm::TickMeterClock(TDateTime value)
{
    values_[11]->SetText(value != 0 ? zel40::DateTimeText(value) : QString());
    if (clock_ && modalWidget_)
        clock_->ShowMeterClock(value);
    if (service_ && serviceWidget_)
        service_->ShowMeterClock(value);
}

// ---------------------------------------------------------------- battery

void TMainForm::DrawBattery(int code)
{
    labelAC_->setText(Meter().Status & stExternalPower ? QStringLiteral("AC") : QString());
    // A step other than 0 means that the animation owns the picture; a poll arriving in between
    // may change the "AC" label but not the battery.
    if (batteryStep_ != 0)
        return;
    battery_->ShowCode(code);
}

void TMainForm::BatteryAnimation(bool on)
{
    // Starts at step 1 only from rest, so repeated calls while it runs do not throw the animation
    // back.
    if (!on)
        batteryStep_ = 0;
    else if (batteryStep_ == 0)
        batteryStep_ = 1;
}

void TMainForm::AnimateBattery()
{
    labelAC_->setText(Meter().Status & stExternalPower ? QStringLiteral("AC") : QString());
    const int c = Meter().Battery;
    // NextAnimationStep picks the step to show from the battery code and the counter. The
    // increment after drawing moves the counter on for the next tick.
    batteryStep_ = NextAnimationStep(c, batteryStep_);
    battery_->ShowStep(c, batteryStep_);
    ++batteryStep_;
}

void TMainForm::StopBatteryAnimation()
{
    // A running cycle is not cut off: a call at step 6 or below does nothing. Past 6 the counter
    // returns to rest, and the still picture is drawn from the last battery code. The counter must
    // be zeroed first, or DrawBattery would return early.
    if (batteryStep_ > 6) {
        batteryStep_ = 0;
        DrawBattery(Meter().Battery);
    }
}

void TMainForm::AppTimerTick()
{
    if (batteryStep_ != 0)
        AnimateBattery();
}

// ---------------------------------------------------------------- commands

void TMainForm::BtnMeasClick()
{
    if (!Meter().Connected)
        return;
    TRequestSlot& s = layer_->Slot(slStartStop);
    // 0 stops a running measurement, 1 starts one and 2 starts one with the reset option ticked.
    // The choice follows the meter's status and not the button's caption.
    s.P1 = (Meter().Status & stMeasuring) ? 0 : chbResetPrevMeas_->isChecked() ? 2 : 1;
    // Set after the parameters, so the slot is not marked before its content is complete.
    s.Pending = 1;
    layer_->KickScheduler();
}

void TMainForm::RBRMSParamClick()
{
    if (!Meter().Connected)
        return;
    // Both weightings go out together, whichever was clicked. C with FAST gives P2 = 1 and P3 = 0,
    // the same codes that ShowRMSSettings reads back.
    TRequestSlot& s = layer_->Slot(slSettings);
    s.P1 = 1;
    s.P2 = radios_[0]->isChecked() ? 0 : 1;
    s.P3 = radios_[2]->isChecked() ? 0 : 1;
    s.Pending = 1;
    layer_->KickScheduler();
}

void TMainForm::AutoModeChanged(bool on)
{
    if (btnAuto_) {
        // The button just mirrors the layer's mode here; its signals are blocked so the display
        // does not act as a command.
        const QSignalBlocker block(btnAuto_);
        btnAuto_->setChecked(on);
    }
}

void TMainForm::BtnAutoClick() { layer_->SetAutoMode(btnAuto_->isChecked()); }

void TMainForm::MeterStatusChanged()
{
    UpdateControls();
    if (memo_ && memoWidget_)
        memo_->UpdateButtons();
}

void TMainForm::ReplyStatus()
{
    if (hist_ && modalWidget_)
        hist_->StatusChanged();
    if (memo_ && memoWidget_)
        memo_->CheckMeterStatus();
}

void TMainForm::MeterInfoChanged()
{
    if (aboutMeter_ && modalWidget_)
        aboutMeter_->ShowMeterInfo();
}

void TMainForm::PostMessageBox(const QString& text, uint32_t flags)
{
    // Queued, so the caller returns before the box opens and is not held up by it. The text is
    // captured by value because the caller's string may be gone by then, and a call still waiting
    // when the form is destroyed is dropped.
    QMetaObject::invokeMethod(
        this, [this, text, flags] { ConfirmOK(this, text, QStringLiteral("RTM6x"), flags); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- windows

TMemoWindow* TMainForm::MemoWindow() const { return memoWidget_ ? memo_ : nullptr; }
TServiceWindow* TMainForm::ServiceWindowPtr() const { return serviceWidget_ ? service_ : nullptr; }

// The window pointers can outlive their widgets, while the guarded widget pointer turns null when
// its widget is destroyed. That is why they are tested in pairs here and wherever a reply is
// passed on.
bool TMainForm::CalibrationDialogOpen() const { return cal_ && modalWidget_; }
bool TMainForm::ServiceWindowOpen() const { return service_ && serviceWidget_; }
bool TMainForm::MemoryTaskRunning() const { return memo_ && memoWidget_ && memo_->TaskRunning(); }

// Runs one dialog in the shared modal slot and deletes it afterwards. While exec runs its own
// event loop, meter replies keep arriving and find the dialog through slot and the typed pointer
// that the caller has set. A null dialog leaves everything as it was; a widget that is no QDialog
// is deleted without being shown.
template <class T> void TMainForm::RunModal(T* dialog, QPointer<QWidget>& slot, TRtmWindow*& keep)
{
    if (!dialog)
        return;
    QWidget* w = dialog->Widget();
    auto* d = qobject_cast<QDialog*>(w);
    slot = w;
    keep = dialog;
    if (d)
        d->exec();
    // The pointers are cleared before the widget is deleted, so nothing that runs during its
    // destruction can reach it. The test of slot covers a dialog that was destroyed while exec
    // ran.
    keep = nullptr;
    hist_ = nullptr;
    clock_ = nullptr;
    cal_ = nullptr;
    aboutMeter_ = nullptr;
    if (slot)
        delete slot.data();
    slot = nullptr;
}

void TMainForm::MenuMemoClick()
{
    // One memory window at a time: a second click brings back the open one.
    if (memoWidget_) {
        ShowAgain(memoWidget_);
        return;
    }
    memo_ = windows_->CreateMemoWindow(*this);
    if (!memo_)
        return;
    memoWidget_ = memo_->Widget();
    memoWidget_->show();
}

void TMainForm::MemoWindowClosed()
{
    // Drops the pointers without deleting the widget, so the next click makes a new window.
    memo_ = nullptr;
    memoWidget_ = nullptr;
}

void TMainForm::MenuHistClick()
{
    // The slot is shared, so whichever of the four modal dialogs is open is brought forward in
    // place of a second one.
    if (modalWidget_) {
        ShowAgain(modalWidget_);
        return;
    }
    // Assigned before RunModal, because replies arriving during exec are passed on through hist_.
    hist_ = windows_->CreateHistDialog(*this);
    RunModal(hist_, modalWidget_, modal_);
}

void TMainForm::MenuDateTimeClick()
{
    // The dialog shows the meter's time, so there must have been one.
    if (!Meter().ClockKnown)
        return;
    if (modalWidget_) {
        ShowAgain(modalWidget_);
        return;
    }
    clock_ = windows_->CreateClockDialog(*this);
    RunModal(clock_, modalWidget_, modal_);
}

void TMainForm::MenuCALClick()
{
    if (modalWidget_) {
        ShowAgain(modalWidget_);
        return;
    }
    cal_ = windows_->CreateCalDialog(*this);
    RunModal(cal_, modalWidget_, modal_);
}

void TMainForm::BtnServiceClick()
{
    // UpdateControls hides the button and the menu item without these rights; the test here holds
    // for other ways to the handler too.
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
    serviceWidget_->show();
}

void TMainForm::ServiceWindowClosed()
{
    service_ = nullptr;
    serviceWidget_ = nullptr;
    // Requests that the closed window left in the queue would otherwise still be sent, with nobody
    // to take the answers.
    for (uint8_t c : {cmdService, cmdParameters, cmdContrast, cmdSerial, cmdFlash})
        layer_->RemoveQueued(c);
}

void TMainForm::MenuAboutMeterClick()
{
    repaint();
    if (modalWidget_) {
        ShowAgain(modalWidget_);
        return;
    }
    aboutMeter_ = windows_->CreateAboutMeterBox(*this);
    RunModal(aboutMeter_, modalWidget_, modal_);
}

void TMainForm::MenuAboutProgramClick()
{
    repaint();
    // The factory may supply its own box; on null the shared one is used. It does not occupy the
    // modal slot, so it is deleted here.
    QDialog* box = windows_->CreateAboutProgramBox(*this);
    if (!box)
        box = new zel40::TFormAboutProgram(this, zel40::TMeterProgram::Rtm6x, language_, menuAboutProgram_->text());
    box->exec();
    delete box;
}

void TMainForm::CalibrationReply(const QByteArray& reply)
{
    // Without an open calibration dialog the reply is dropped.
    if (cal_ && modalWidget_)
        cal_->HandleCalReply(reply);
}

void TMainForm::MemoryReply(const QByteArray& reply)
{
    if (memo_ && memoWidget_)
        memo_->HandleMemoryReply(reply);
}

void TMainForm::MemoryRefusal(uint8_t command)
{
    if (memo_ && memoWidget_) {
        // The window expects a refusal as a frame, so one is built here. The present status goes
        // into bytes 5 and 6, low byte first: 0x0102 becomes 02, 01.
        QByteArray refusal = MakeFrame(kReplyRefused, QByteArray(2, '\0') + char(command));
        refusal[5] = char(Meter().Status & 0xFF);
        refusal[6] = char(Meter().Status >> 8);
        memo_->HandleMemoryRefusal(refusal);
    }
}

void TMainForm::RequestGaveUp(int slot)
{
    // Of the slots that can give up, these four concern the memory window; the rest are not
    // reported to it.
    if (memo_ && memoWidget_ && (slot == slDelete || slot == slMemory || slot == slHistoryList || slot == slHistoryData))
        memo_->RequestGaveUp(slot);
}

void TMainForm::ServiceReply(const QByteArray& reply)
{
    if (service_ && serviceWidget_)
        service_->HandleServiceReply(reply);
}

void TMainForm::ServiceRequestMissing()
{
    if (service_ && serviceWidget_)
        service_->RequestMissingValues(false);
}

void TMainForm::AnotherMeter()
{
    // What the memory window lists belongs to the previous meter, so it is cleared, and the
    // service window fetches its values anew.
    if (memo_ && memoWidget_)
        memo_->ClearAll();
    if (service_ && serviceWidget_)
        service_->ClickRefresh();
}

void TMainForm::Identified(bool changed, const QByteArray& info)
{
    if (changed && aboutMeter_ && modalWidget_)
        aboutMeter_->ShowMeterInfo();
    ShareDeviceNameBlock();
    link_.ShareDeviceInfo(info);
    UpdateControls();
    // The kept poll is shown again because the firmware version is now known, and it decides
    // whether row 5 gets a value.
    ShowResults(Meter().LastPoll);
}

// ---------------------------------------------------------------- owned windows

void TMainForm::HideProgramWindows()
{
    memoKept_.Hide(memoWidget_);
    serviceKept_.Hide(serviceWidget_);
}

void TMainForm::ShowProgramWindows()
{
    memoKept_.Show(memoWidget_);
    serviceKept_.Show(serviceWidget_);
}

bool TMainForm::eventFilter(QObject* o, QEvent* e)
{
    // Setting the focus does not use up the click: the event still goes to the base class, so the
    // widget under the pointer gets its normal handling.
    if (o != logo_ && e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // A left click on the result panel or any of its labels focuses the panel.
        auto* w = qobject_cast<QWidget*>(o);
        // Matches the panel and its direct children; a widget nested deeper would not count.
        if (w && panelResults_ && (w == panelResults_ || w->parentWidget() == panelResults_))
            panelResults_->setFocus();
    }
    return TMeterMainForm::eventFilter(o, e);
}

} // namespace rtm6x
