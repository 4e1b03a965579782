#include "MainForm.h"

#include "Comm32QB.h"
#include "ConfBox.h"
#include "Cp1250.h"
#include "FormSpyCOM.h"
#include "MeterDisplay.h"
#include "MeterAboutM.h"
#include "MeterAboutP.h"
#include "ShareBmpLCD.h"
#include "System.h"
#include "TrafficView.h"
#include "USB_FT8U2xx.h"
#include "UnitAutoCOM.h"
#include "WindowPlace.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolButton>
#include <cmath>

namespace zelmeter {

using meterlink::TComm32QB;
using meterlink::TFtdiUSB;
using namespace sharelink;

const std::array<uint8_t, 12> kMeterKeyCodes = {10, 5, 6, 9, 18, 65, 17, 130, 66, 34, 129, 33};

namespace {

constexpr int kDisplayPeriodMs = 30000;
const char* const kMakerPage = "https://www.tavorix.pl";

// Text pairs of the main window: Polish, English.
struct TextPair {
    const char* pl;
    const char* en;
    QString In(int language) const { return QString::fromUtf8(language == 1 ? en : pl); }
};
const TextPair kKeyCaptions[7] = {
    {"PAMIĘĆ", "MEMORY"}, {"USTAW", "SETUP"}, {"FILTR", "FILTER"}, {"CZAS", "TIME"},
    {"KASUJ", "CLEAR"}, {"", ""}, {"WYNIKI", "RESULTS"},
};
const TextPair kTrayRestore{"Przywróć", "Restore"};
const TextPair kTrayClose{"Zakończ", "Close"};
const TextPair kHintLcd{"Ekran miernika", "Meter display"};
const TextPair kHintDevice{"Wybór urządzenia", "Meter selection"};
const TextPair kHintStatus{"Status portu", "Port status"};
const TextPair kHintHint{"Panel podpowiedzi", "Hint panel"};
const TextPair kHintService{"TRYB SERWISOWY", "Service mode"};
const TextPair kHintKeyboard{"Klawiatura miernika", "Meter keyboard"};
const TextPair kHintBtnKeyboard{"Ukryj / pokaż klawiaturę", "Show / hide keyboard"};
const TextPair kHintLang{"Zmień język", "Change language"};
const TextPair kHintInfo{"Informacje o mierniku", "Meter info"};
const TextPair kHintAbout{"Informacje o programie", "About"};
const TextPair kHintHelp{"Pokaż pomoc", "Help"};
const TextPair kStatusCaption{"Status portu: ", "Port status: "};
const TextPair kMeterLabelUsb{"Miernik:", "Meter:"};
const TextPair kMeterLabelRs{"Port:", "Port:"};
const TextPair kPortTypeHintUsb{"Wybierz port RS232", "Switch to RS232"};
const TextPair kPortTypeHintRs{"Wybierz port USB", "Switch to USB"};
const TextPair kSearchEntry{"szukaj...", "search..."};
const TextPair kSwitchQuestion{
    "UWAGA\r\nPrzełączenie portu spowoduje odłączenie aktualnie wybranego miernika.\r\nKontynuować ?",
    "WARNING\r\nSwitching port causes breaking connection with current meter.\r\nContinue ?"};
const char* const kServiceOpenText = "Musisz najpierw zamknąć okno\r\nTRYBU SERWISOWEGO";
const TextPair kNoHelp{"Nie można otworzyć pliku pomocy:\r\n", "Cannot open the help file:\r\n"};

constexpr uint32_t kIconWarning = 48;

// The small buttons of the bottom row are square, this high.
constexpr int kSmallButton = 24;

// The maker's logo: "TAVORIX" in the display's bold letters twice enlarged, navy, over a
// red line, on white, the colour that is left transparent.
QImage LogoBitmap()
{
    const TLcdBitmap text = TLcdCanvas::RenderText(TLcdFont::Bold, QStringLiteral("TAVORIX"));
    const int w = 2 * text.Width(), h = 2 * text.Height();
    QImage img(w + 2, h + 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (text.Black(x / 2, y / 2)) img.setPixel(x + 1, y, qRgb(0, 0, 0x80));
    for (int y = h + 1; y < h + 3; ++y)
        for (int x = 1; x < w + 1; ++x) img.setPixel(x, y, qRgb(0xFF, 0, 0));
    return img;
}

// The help button's glyph, 16 x 16: a white question mark on a blue disc (the desktop's
// own help icon is missing without a desktop theme).
QPixmap HelpGlyph()
{
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0x80), 1));
    p.setBrush(QColor(0x20, 0x60, 0xD0));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    return glyph;
}

// Rounds to the nearest integer, a half to the even one.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

QString Qt2Dialog(const char* text) { return QString::fromUtf8(text); }

} // namespace

const TMeterMessages& RegisterMeterMessages()
{
    static const TMeterMessages m = [] {
        TMeterMessages r{LinkMessages(), 0};
        r.tray = RegisterShareMessage(kTrayMessage);
        return r;
    }();
    return m;
}

// ---------------------------------------------------------------- device combo

void TDeviceCombo::showPopup()
{
    dropped_ = true;
    // The list's own window: a close that does not pass hidePopup (the application
    // losing the focus) is seen as it hides.
    if (QWidget* list = view()->window(); list != window()) list->installEventFilter(this);
    QComboBox::showPopup();
}

void TDeviceCombo::hidePopup()
{
    QComboBox::hidePopup();
    ListClosed();
}

void TDeviceCombo::ListClosed()
{
    if (!dropped_) return;
    dropped_ = false;
    if (!silentClose_ && OnListLeft) OnListLeft();
}

void TDeviceCombo::CloseUp()
{
    if (!dropped_) return;
    silentClose_ = true;
    hidePopup();
    silentClose_ = false;
}

bool TDeviceCombo::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::Hide && o == view()->window()) ListClosed();
    return QComboBox::eventFilter(o, e);
}

// ---------------------------------------------------------------- creation

TMainForm::TMainForm(const QStringList& params, QWidget* parent) : QWidget(parent)
{
    const TMeterMessages& msgs = RegisterMeterMessages();
    (void)msgs;
    // 1. language
    language_ = ReadLanguage();
    // 2. title
    setWindowTitle(QStringLiteral("ZEL-20"));
    QApplication::setApplicationDisplayName(QString());
    window_ = std::make_unique<plat::TopWindow>(QStringLiteral("TMainForm"), windowTitle(), this);
    window_->SetHandler([this](const plat::Message& m) { return WndProc(m); });
    link_.SetWindow(window_->Handle());
    ConnectParentLink();
    // 3. widgets, timers
    // Every display frame stops the running clock; screen 2 starts it from the moment the
    // frame arrived (a redraw of the kept frame keeps that moment).
    decoder_.SetOnClock([this](bool start) {
        if (!start) {
            timer_.stop();
            return;
        }
        if (!redrawingKept_) clockBase_ = displayArrived_ = plat::GetTickCount();
        timer_.start();
    });
    UpdateDisplayContext();
    decoder_.ClearScreen();
    BuildWidgets();
    timer_.setInterval(100);
    timerBat_.setInterval(1000);
    timerApp_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { TimerTick(); });
    connect(&timerBat_, &QTimer::timeout, this, [this] { TimerBATTick(); });
    connect(&timerApp_, &QTimer::timeout, this, [this] { TimerAppTick(); });
    // 4. initial state
    requests_.SetWriter([this](const QByteArray& f) { WritePortFrame(f); });
    requests_.ResetAtStart();
    displayDeadline_ = plat::GetTickCount() + kDisplayPeriodMs;
    // 5. settings
    ReadSettings(settings_);
    portType_ = settings_.portType;
    link_.State().SetMask((settings_.sendFrame ? uint32_t(SendFrame) : 0u) |
                          (settings_.sendDeviceName ? uint32_t(SendDeviceName) : 0u) |
                          (settings_.sendDisplay ? uint32_t(SendDisplay) : 0u) |
                          (settings_.sendStatus ? uint32_t(SendStatus) : 0u));
    trayMode_ = settings_.iconTaskBar;
    // 6. port components
    // The list is built at once, so the first activation finds the attached meters.
    usb_ = std::make_unique<TFtdiUSB>(nullptr, true, true, language_);
    usb_->SetDevNameExpected(QStringLiteral("ZEL-20"));
    usb_->QueueEnabled = true;
    usb_->QueueLimit = 10;
    usb_->SetOnDeviceListChange([this](TFtdiUSB* s) { DeviceListChanged(s); });
    usb_->SetOnUSBStatus([this](TFtdiUSB* s, int code, const QString& t) { PortStatusChanged(s, code, t); });
    usb_->SetOnReceive([this](TFtdiUSB* s, const uint8_t* b, int n) { ComReceive(s, b, n); });
    // Written on the writer thread: handed to the main thread.
    usb_->SetOnWriteDev([this](TFtdiUSB* s, const uint8_t* b, int n) {
        const QByteArray copy(reinterpret_cast<const char*>(b), n);
        QMetaObject::invokeMethod(this, [this, s, copy] {
            PortDataSent(s, reinterpret_cast<const uint8_t*>(copy.constData()), int(copy.size()));
        }, Qt::QueuedConnection);
    });
    com_ = std::make_unique<TComm32QB>(nullptr, language_);
    com_->FixedRespTime = 5000;
    com_->UseThreadLock = true;
    com_->QueueEnabled = true;
    com_->QueueLimit = 10;
    com_->SetBaudRate(meterlink::br038400);
    com_->SetParity(meterlink::pbNone);
    com_->SetDataBits(meterlink::dbEight);
    com_->SetStopBits(meterlink::sbOne);
    com_->SetOnPortListChange([this](TComm32QB* s) { DeviceListChanged(s); });
    com_->SetOnReceive([this](TComm32QB* s, const uint8_t* b, int n) { ComReceive(s, b, n); });
    com_->SetOnTxdEmpty([this](TComm32QB* s, const uint8_t* b, int n) { PortDataSent(s, b, n); });
    com_->SetOnCOMStatus([this](TComm32QB* s, int code, const QString& t) { PortStatusChanged(s, code, t); });
    // 7. lists
    DeviceListChanged(usb_.get());
    DeviceListChanged(com_.get());
    // 8. command line
    ParseCommandLine(params, link_.State(), switches_, plat::GetTickCount());
    service_ = switches_.service;
    if (switches_.trayMode) trayMode_ = true;
    traffic_ = std::make_unique<meterlink::TTrafficView>(this, Handle(), plat::ProgramDir());
    // 9.-11. tray, service button, layout
    ApplyLanguage();
    if (service_) usb_->SetServiceMode(true);
    ApplyViewMode();
    ConfirmCenterOnParent = true;
    timerBat_.start();
    timerApp_.start();
    qApp->installEventFilter(this);
}

void TMainForm::Start()
{
    // 9. tray mode without SHOW: to the tray at once. When the icon cannot be added
    // (no notification area), the window is shown as usual: never a program no one sees.
    if (trayMode_ && !switches_.trayShow) {
        HideToTray();
        if (inTray_) {
            FormActivate();
            return;
        }
    }
    // 12.-13.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect wa = s->availableGeometry();
        move(std::max(wa.left(), wa.left() + (wa.width() - width()) / 2),
             std::max(wa.top(), wa.top() + (wa.height() - height()) / 2));
    }
    if ((!trayMode_ && !switches_.openHide) || (trayMode_ && (switches_.trayShow || !switches_.openHide)))
        show();
    else
        FormActivate();
}

TMainForm::~TMainForm()
{
    destroying_ = true;
    qApp->removeEventFilter(this);
    link_.Destroyed();
    CloseTrafficView();
    traffic_.reset();
    WriteAllSettings();
    if (serviceWindow_) delete serviceWindow_.data();
    usb_.reset();
    com_.reset();
    meterlink::FreeFrameBuffer(rx_);
    if (tray_) tray_->hide();
}

void TMainForm::WriteAllSettings()
{
    TMeterSettings s = settings_;
    s.portType = portType_;
    const QString chosen = ChosenText();
    const bool none = cbDevice_->currentIndex() <= 0 || meterlink::IsNoDeviceName(chosen);
    if (portType_ == 0) {
        s.deviceName = none ? QString() : chosen;
    } else {
        s.portName = none ? QString() : chosen;
    }
    WriteSettings(s);
}

plat::HWND TMainForm::Handle() const { return window_ ? window_->Handle() : 0; }

void TMainForm::BuildWidgets()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    panelDisp_ = new QFrame(this);
    panelDisp_->setObjectName("PanelDisp");
    panelDisp_->setFrameShape(QFrame::Box);
    panelDisp_->setFocusPolicy(Qt::StrongFocus);
    imLcd_ = new QLabel(panelDisp_);
    imLcd_->setObjectName("ImLCD");
    imLcd_->setGeometry(1, 1, kLcdImageWidth, kLcdImageHeight);
    panelDisp_->setGeometry(0, 0, kLcdImageWidth + 2, kLcdImageHeight + 2);

    panelKeys_ = new QFrame(this);
    panelKeys_->setObjectName("PKeyboard");
    for (int i = 0; i < 12; ++i) {
        auto* b = new QPushButton(panelKeys_);
        b->setObjectName(QStringLiteral("Btn%1").arg(i + 1));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, i] { BtnMeterClick(i + 1); });
        keys_[i] = b;
    }
    keys_[5]->setText(QStringLiteral("▲"));
    keys_[7]->setText(QStringLiteral("◀"));
    keys_[8]->setText(QStringLiteral("▶"));
    keys_[9]->setText(QStringLiteral("|▶"));
    keys_[10]->setText(QStringLiteral("▼"));
    keys_[11]->setText(QStringLiteral("↵"));

    panelBottom_ = new QFrame(this);
    panelBottom_->setObjectName("PBottom");
    labelMeter_ = new QLabel(panelBottom_);
    labelMeter_->setObjectName("LabelMeter");
    imagePort_ = new QLabel(panelBottom_);
    imagePort_->setObjectName("ImagePort");
    cbDevice_ = new TDeviceCombo(panelBottom_);
    cbDevice_->setObjectName("CBDevice");
    // A choice is handled once the list's own mouse or key event is over: the port
    // search opens a modal dialog.
    connect(cbDevice_, qOverload<int>(&QComboBox::activated), this, [this](int) { CBDeviceChange(); },
            Qt::QueuedConnection);
    // Esc, a click elsewhere or the focus gone while the list is open: the last handled
    // entry again, without the device choice.
    cbDevice_->OnListLeft = [this] {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(lastChoice_);
    };
    auto tool = [this](const char* name, auto handler) {
        auto* b = new QToolButton(panelBottom_);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, handler);
        return b;
    };
    btnService_ = tool("BtnServiceMode", [this] { BtnServiceModeClick(); });
    btnKeyboard_ = tool("BtnKeyboard", [this] { BtnKeyboardClick(); });
    btnPortType_ = tool("BtnPortType", [this] { BtnPortTypeClick(); });
    btnSetLang_ = tool("BtnSetLang", [this] { BtnSetLangClick(); });
    btnInfo_ = tool("BtnInfo", [this] { BtnInfoClick(); });
    btnAbout_ = tool("BtnAbout", [this] { BtnAboutClick(); });
    btnHelp_ = tool("BtnHelp", [this] { BtnHelpClick(); });
    btnService_->setText(QStringLiteral("S"));
    btnKeyboard_->setText(QStringLiteral("⌨"));
    btnInfo_->setText(QStringLiteral("i"));
    btnAbout_->setText(QStringLiteral("?"));
    btnHelp_->setIcon(QIcon(HelpGlyph()));
    btnInfo_->setEnabled(false);
    // The logo's clicks reach the form through its filter on the application.
    imLogo_ = new QLabel(panelBottom_);
    imLogo_->setObjectName("ImLogo");
    imLogo_->setCursor(Qt::PointingHandCursor);
    DrawLogo();
    pStatus_ = new QLabel(this);
    pStatus_->setObjectName("PStatus");
    labelStatus_ = new QLabel(this);
    labelStatus_->setObjectName("LabelStatus");
    pHint_ = new QLabel(this);
    pHint_->setObjectName("PHint");

    menuLang_ = new QMenu(this);
    auto* group = new QActionGroup(this);
    for (int l = 0; l < 2; ++l) {
        langItems_[l] = new QAction(this);
        langItems_[l]->setCheckable(true);
        group->addAction(langItems_[l]);
        connect(langItems_[l], &QAction::triggered, this, [this, l] { LanguageItemClick(l); });
    }
    trayMenu_ = new QMenu(this);
    trayRestore_ = trayMenu_->addAction(QString());
    trayClose_ = trayMenu_->addAction(QString());
    connect(trayRestore_, &QAction::triggered, this, [this] { RestoreFromTray(); });
    connect(trayClose_, &QAction::triggered, this, [this] { close(); });
    ShowDisplay();
}

void TMainForm::ShowDisplay() { imLcd_->setPixmap(QPixmap::fromImage(decoder_.Image())); }

void TMainForm::UpdateDisplayContext()
{
    TDisplayContext& c = decoder_.Context();
    c.language = language_;
    c.deviceChosen = cbDevice_ ? cbDevice_->currentIndex() > 0 : false;
    c.identText = requests_.Ident.identText;
    c.firmwareLine = requests_.Ident.firmwareLine;
    c.firmwareNumber = requests_.Ident.firmwareNumber;
    c.distributorEdition = requests_.Ident.distributorEdition;
}

// ---------------------------------------------------------------- captions and layout

void TMainForm::SetCaptions()
{
    const int l = language_;
    for (int i : {0, 1, 2, 3, 4, 6}) keys_[i]->setText(kKeyCaptions[i].In(l));
    trayRestore_->setText(kTrayRestore.In(l));
    trayClose_->setText(kTrayClose.In(l));
    imLcd_->setToolTip(kHintLcd.In(l));
    cbDevice_->setToolTip(kHintDevice.In(l));
    pStatus_->setToolTip(kHintStatus.In(l));
    pHint_->setToolTip(kHintHint.In(l));
    btnService_->setToolTip(kHintService.In(l));
    panelKeys_->setToolTip(kHintKeyboard.In(l));
    for (QPushButton* k : keys_) k->setToolTip(kHintKeyboard.In(l));
    btnKeyboard_->setToolTip(kHintBtnKeyboard.In(l));
    btnSetLang_->setToolTip(kHintLang.In(l));
    btnInfo_->setToolTip(kHintInfo.In(l));
    btnAbout_->setToolTip(kHintAbout.In(l));
    btnHelp_->setToolTip(kHintHelp.In(l));
    btnSetLang_->setText(LanguageShortCode(l));
    pStatus_->setText(kStatusCaption.In(l));
    labelMeter_->setText(portType_ == 0 ? kMeterLabelUsb.In(l) : kMeterLabelRs.In(l));
    btnPortType_->setToolTip(portType_ == 0 ? kPortTypeHintUsb.In(l) : kPortTypeHintRs.In(l));
    btnPortType_->setText(portType_ == 0 ? QStringLiteral("COM") : QStringLiteral("USB"));
    imagePort_->setText(portType_ == 0 ? QStringLiteral("USB") : QStringLiteral("COM"));
    if (portType_ == 1 && rsList_.size() > 1 && cbDevice_->count() == rsList_.size() + 1)
        cbDevice_->setItemText(cbDevice_->count() - 1, kSearchEntry.In(l));
    ConfirmLanguage = l == 1 ? 9 : 21;
}

void TMainForm::LayoutKeyHeights()
{
    const int h = (kLcdImageHeight + 2 * 1 - 4) / 5;
    const int arrowH = (3 * h + 1) / 2;
    int arrowW = RoundEven(1.25 * h);
    if (arrowW % 2 == 0) ++arrowW;
    for (int i = 0; i < 12; ++i) keys_[i]->setFixedHeight(h);
    keys_[5]->setFixedSize(arrowW, arrowH);
    keys_[10]->setFixedSize(arrowW, arrowH);
}

void TMainForm::LayoutKeyWidths()
{
    const QFontMetrics fm(keys_[0]->font());
    int top = 0, side = 0;
    for (int i : {0, 1, 2, 3}) top = std::max(top, fm.horizontalAdvance(kKeyCaptions[i].In(language_)) + 12);
    for (int i : {4, 6}) side = std::max(side, fm.horizontalAdvance(kKeyCaptions[i].In(language_)) + 12);
    side = std::max(side, keys_[5]->width());
    const int arrow = keys_[5]->width();
    int block = std::max(2 * top + 1, 2 * side + arrow + 2);
    const bool keyboardOnly = settings_.showKeyboardOnly || switches_.keyboardOnly;
    if (!keyboardOnly && settings_.showKeyboard) block = std::max(block, BottomRowNeed() - 2);
    top = (block - 1 + 1) / 2;
    side = (block - arrow - 2) / 2;
    const int h = keys_[0]->height();
    const int arrowH = keys_[5]->height();
    int y = 1;
    keys_[0]->setGeometry(1, y, top, h);
    keys_[1]->setGeometry(1 + top + 1, y, block - top - 1, h);
    y += h + 1;
    keys_[2]->setGeometry(1, y, top, h);
    keys_[3]->setGeometry(1 + top + 1, y, block - top - 1, h);
    y += h + 1;
    const int row5 = y;
    keys_[4]->setGeometry(1, y, side, h);
    keys_[5]->setGeometry(1 + side + 1, row5, arrow, arrowH);
    keys_[6]->setGeometry(1 + side + 1 + arrow + 1, y, block - side - arrow - 2, h);
    y += h + 1;
    keys_[7]->setGeometry(1, y, side, h);
    keys_[8]->setGeometry(1 + side + 1 + arrow + 1, y, block - side - arrow - 2, h);
    y += h + 1;
    keys_[9]->setGeometry(1, y, side, h);
    keys_[10]->setGeometry(1 + side + 1, y + h - arrowH, arrow, arrowH);
    keys_[11]->setGeometry(1 + side + 1 + arrow + 1, y, block - side - arrow - 2, h);
    panelKeys_->setFixedSize(block + 2, y + h + 1);
}

int TMainForm::SmallButtonWidth(const QToolButton* b) const
{
    // Square, or as wide as its widest text needs inside its border: "COM" and "USB",
    // "PL" and "EN" (at least the text width + 10).
    QStringList texts;
    if (b == btnPortType_) texts = {QStringLiteral("COM"), QStringLiteral("USB")};
    else if (b == btnSetLang_) texts = {LanguageShortCode(0), LanguageShortCode(1)};
    int w = kSmallButton;
    for (const QString& t : texts) {
        QToolButton probe;
        probe.setFont(b->font());
        probe.setText(t);
        w = std::max({w, probe.sizeHint().width(), b->fontMetrics().horizontalAdvance(t) + 10});
    }
    return w;
}

int TMainForm::BottomRowNeed() const
{
    // From the key panel's left edge: the small buttons 1 pixel apart, then the logo with
    // 4 pixels on either side.
    int w = 1;
    for (const QToolButton* b : {btnPortType_, btnSetLang_, btnInfo_, btnAbout_, btnHelp_})
        w += SmallButtonWidth(b) + 1;
    return w + 4 + imLogo_->width() + 4;
}

void TMainForm::DrawLogo()
{
    // The logo's top-left colour is transparent: the row's colour shows through.
    const QImage logo = LogoBitmap();
    QImage img = logo.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = logo.pixel(0, 0);
    const QRgb ground = palette().color(QPalette::Window).rgb();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (logo.pixel(x, y) == transparent) img.setPixel(x, y, ground);
    imLogo_->setPixmap(QPixmap::fromImage(img));
    imLogo_->resize(img.size());
}

void TMainForm::LayoutDeviceRow()
{
    const int bh = kSmallButton;
    const int rowH = std::max(QFontMetrics(cbDevice_->font()).height() + 2, 18) + 12;
    panelBottom_->setFixedHeight(rowH);
    const int dispRight = panelDisp_->isVisible() ? panelDisp_->width() : panelKeys_->width();
    int x = 4;
    labelMeter_->adjustSize();
    labelMeter_->move(x, (rowH - labelMeter_->height()) / 2);
    x += labelMeter_->isVisible() ? labelMeter_->width() + 4 : 0;
    // The port image: as wide as the wider of its two texts.
    const QFontMetrics pm(imagePort_->font());
    const int imageW = std::max({16, pm.horizontalAdvance(QStringLiteral("USB")), pm.horizontalAdvance(QStringLiteral("COM"))});
    imagePort_->setGeometry(x, (rowH - 16) / 2, imageW, 16);
    x += imageW + 4;
    const int kbW = RoundEven((service_ ? 1.25 : 1.5) * bh);
    btnKeyboard_->setGeometry(dispRight - kbW, (rowH - bh) / 2, kbW, bh);
    btnService_->setGeometry(dispRight - kbW - 4 - kbW, (rowH - bh) / 2, kbW, bh);
    int comboEnd = (btnService_->isVisible() ? btnService_->x() : btnKeyboard_->x()) - 4;
    int bx = dispRight + 2;
    for (QToolButton* b : {btnPortType_, btnSetLang_, btnInfo_, btnAbout_, btnHelp_}) {
        b->setGeometry(bx, (rowH - bh) / 2, SmallButtonWidth(b), bh);
        bx += b->width() + 1;
    }
    const bool keyboardOnly = settings_.showKeyboardOnly || switches_.keyboardOnly;
    if (keyboardOnly) {
        x = 2;
        btnPortType_->move(panelKeys_->width() - btnPortType_->width() - 1, (rowH - bh) / 2);
        comboEnd = btnPortType_->x() - 2;
    } else if (!settings_.showKeyboard) {
        btnPortType_->move(x, (rowH - bh) / 2);
        x += btnPortType_->width() + 4;
    }
    cbDevice_->setGeometry(x, (rowH - 22) / 2, std::max(40, comboEnd - x), 22);
    // The logo at the right end of the row, centred vertically.
    imLogo_->move(bx + 4, (rowH - imLogo_->height()) / 2);
}

void TMainForm::ApplyViewMode()
{
    const bool keyboardOnly = settings_.showKeyboardOnly || switches_.keyboardOnly;
    const bool normal = !keyboardOnly && settings_.showKeyboard;
    const bool displayOnly = !keyboardOnly && !settings_.showKeyboard;
    panelDisp_->setVisible(!keyboardOnly);
    labelMeter_->setVisible(!keyboardOnly);
    panelKeys_->setVisible(!displayOnly);
    btnKeyboard_->setVisible(!keyboardOnly);
    for (QWidget* w : {static_cast<QWidget*>(btnInfo_), static_cast<QWidget*>(btnAbout_),
                       static_cast<QWidget*>(btnHelp_), static_cast<QWidget*>(imLogo_),
                       static_cast<QWidget*>(pHint_), static_cast<QWidget*>(btnSetLang_)})
        w->setVisible(normal);
    btnService_->setVisible(service_ && !keyboardOnly);
    btnPortType_->setVisible(true);
    cbDevice_->setVisible(true);
    pStatus_->setText(keyboardOnly ? QString() : kStatusCaption.In(language_));

    LayoutKeyHeights();
    LayoutKeyWidths();
    // Widths: the client area (the window system adds the frame).
    const int dispW = panelDisp_->width();
    const int keysW = panelKeys_->width();
    if (keyboardOnly) {
        fixedWidth_ = keysW;
        panelKeys_->move(0, 0);
    } else if (normal) {
        fixedWidth_ = dispW + 1 + keysW;
        panelKeys_->move(dispW + 1, 0);
    } else {
        fixedWidth_ = dispW;
    }
    LayoutDeviceRow();
    const int top = keyboardOnly ? panelKeys_->height() : panelDisp_->height();
    const int statusH = QFontMetrics(labelStatus_->font()).height() + 4;
    panelBottom_->setGeometry(0, top, fixedWidth_, panelBottom_->height());
    const int sy = top + panelBottom_->height();
    pStatus_->adjustSize();
    const int statusW = normal ? dispW : fixedWidth_;
    pStatus_->setGeometry(2, sy, pStatus_->sizeHint().width(), statusH);
    labelStatus_->setGeometry(2 + pStatus_->width(), sy, std::max(10, statusW - pStatus_->width() - 2), statusH);
    pHint_->setGeometry(dispW + 1, sy, std::max(0, fixedWidth_ - dispW - 1), statusH);
    setFixedSize(fixedWidth_, sy + statusH);
    // Grown by the keys (or by wider captions) the window stays on its screen.
    if (isVisible())
        KeepOnScreen(this);
}

void TMainForm::ApplyLanguage()
{
    SetCaptions();
    // language menu: names in the interface language, sorted by caption
    menuLang_->clear();
    for (int l = 0; l < 2; ++l) {
        langItems_[l]->setText(LanguageName(l, language_));
        langItems_[l]->setChecked(l == language_);
    }
    const bool swap = langItems_[0]->text().compare(langItems_[1]->text(), Qt::CaseInsensitive) > 0;
    menuLang_->addAction(langItems_[swap ? 1 : 0]);
    menuLang_->addAction(langItems_[swap ? 0 : 1]);
    // components: status held back during the switch, then reported again
    holdStatus_ = true;
    usb_->SetLanguage(language_);
    com_->SetLanguage(language_);
    holdStatus_ = false;
    const int before = cbDevice_->currentIndex();
    DeviceListChanged(portType_ == 0 ? static_cast<QObject*>(usb_.get()) : static_cast<QObject*>(com_.get()));
    Q_UNUSED(before);
    if (portType_ == 0) usb_->RepeatStatus();
    else com_->RepeatStatus();
    UpdateTrafficDevice();
    if (!firstActivation_) {
        ApplyViewMode();
        if (!keptDisplay_.isEmpty()) {
            UpdateDisplayContext();
            redrawingKept_ = true;
            decoder_.DecodeDisplayFrame(keptDisplay_);
            redrawingKept_ = false;
            // The running clock shows the time of now, not that of the frame.
            if (decoder_.CurrentScreen() == 2 && timer_.isActive())
                decoder_.TickDisplayClock(plat::GetTickCount() - displayArrived_);
            ShowDisplay();
            ShareBmpLCD();
        }
    }
    // Qt's own dialogs and buttons in the same language.
    plat::UseQtTranslation(language_ == 0);
    helpFile_ = ChooseHelpFileName(language_, [](const QString& n) {
        return FileOrFolderExists(plat::ProgramDir() + QLatin1Char('/') + n);
    });
    WriteLanguage(language_);
}

void TMainForm::LanguageItemClick(int language)
{
    if ((language == 0 || language == 1) && language != language_) {
        language_ = language;
        ApplyLanguage();
    }
}

QString TMainForm::HelpTarget() const
{
    const QString own = plat::ProgramDir() + QLatin1Char('/') + helpFile_;
    if (QFileInfo::exists(own)) return own;
    return MyDocumentsFolder() + QStringLiteral("ZEL Ziruvav/Help/") + helpFile_;
}

void TMainForm::BtnHelpClick()
{
    const QString target = HelpTarget();
    if (!QFileInfo::exists(target) || !plat::OpenDocument(target))
        ConfirmOK(this, kNoHelp.In(language_) + target, QStringLiteral("ZEL-20"), kIconWarning);
}

// ---------------------------------------------------------------- activation

void TMainForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (firstActivation_)
        QMetaObject::invokeMethod(this, [this] { FormActivate(); }, Qt::QueuedConnection);
}

void TMainForm::FormActivate()
{
    if (!firstActivation_) return;
    firstActivation_ = false;
    if (settings_.showDeviceBuffer || switches_.buf) OpenTrafficView();
    ApplyPortType(portType_, true);
    if (link_.Announce()) {
        SharePortType();
        ShareDeviceName();
        // The port was opened (or refused) before the announcement, when the parent did
        // not listen yet: it learns the port's state now.
        if (lastStatus_ >= 0) ShareStatus(lastStatus_, lastStatusText_);
    }
    if (link_.Send(swDeviceList) || link_.Send(swMultiDeviceList)) ShareDeviceList();
}

// ---------------------------------------------------------------- port type and devices

QObject* TMainForm::CurrentComponent() const
{
    return portType_ == 0 ? static_cast<QObject*>(usb_.get()) : static_cast<QObject*>(com_.get());
}

void TMainForm::IncBusy() { if (portType_ == 0) usb_->IncBusy(); else com_->IncBusy(); }
void TMainForm::DecBusy() { if (portType_ == 0) usb_->DecBusy(); else com_->DecBusy(); }

bool TMainForm::IsPortChosen() const
{
    return portType_ == 0 ? usb_->DeviceIndex() != 0 : com_->PortIndex() != 0;
}

bool TMainForm::IsPortOpen() const
{
    return portType_ == 0 ? usb_->DeviceIndex() > 0 : com_->PortHandle() != nullptr;
}

QString TMainForm::ChosenText() const { return cbDevice_->currentText(); }

void TMainForm::WritePortFrame(const QByteArray& frame)
{
    const auto* b = reinterpret_cast<const uint8_t*>(frame.constData());
    if (portType_ == 0) usb_->Write(b, int(frame.size()));
    else com_->Write(b, int(frame.size()));
}

void TMainForm::WriteParentFrame(QByteArray frame)
{
    // Our own copy: the parent's block stays as it was.
    if (!IsPortOpen() || frame.size() < 5) return;
    frame[4] = char(kZel20DeviceType);
    WritePortFrame(frame);
}

void TMainForm::ApplyPortType(int type, bool forced)
{
    if (type == portType_ && !forced) return;
    portType_ = type;
    portUnavailable_ = false;
    SetCaptions();
    LayoutDeviceRow();
    if (cbDevice_->currentIndex() > 0) {
        cbDevice_->CloseUp();
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(0);
        CBDeviceChange();
    }
    if (type == 0) com_->SetCOMPort(meterlink::NoDeviceName(language_));
    else usb_->SetDeviceIndex(0);
    SharePortType();
    DeviceListChanged(CurrentComponent());
    if (traffic_ && traffic_->Viewer()) traffic_->Viewer()->SetPortKind(type == 0 ? 1 : 0);
    bool ran = false;
    const QStringList& list = type == 0 ? usbList_ : rsList_;
    if (list.size() >= 2) {
        cbDevice_->CloseUp();
        int found = -1;
        const QString remembered = RememberedDevice();
        if (!remembered.isEmpty() && !meterlink::IsNoDeviceName(remembered)) {
            for (int i = 1; i < list.size(); ++i)
                if (list[i].compare(remembered, Qt::CaseInsensitive) == 0) { found = i; break; }
        }
        if (found <= 0 && type == 0) found = 1;
        if (found > 0) {
            const QSignalBlocker block(cbDevice_);
            cbDevice_->setCurrentIndex(found);
        }
        if (cbDevice_->currentIndex() > 0) {
            CBDeviceChange();
            ran = true;
        }
    }
    if (!ran && traffic_ && traffic_->UsesPortTap())
        traffic_->DeviceChanged(type == 0 ? 1 : 0, ChosenText());
}

void TMainForm::DeviceListChanged(QObject* sender)
{
    if (destroying_ || !usb_ || !com_) return;
    if (sender == usb_.get()) {
        usbList_.clear();
        for (const auto& e : usb_->USBDevices()) usbList_ << e.value;
        if (usbList_.isEmpty()) usbList_ << meterlink::NoDeviceName(language_);
    } else if (sender == com_.get()) {
        rsList_ = com_->PortNames();
        if (rsList_.isEmpty()) rsList_ << meterlink::NoDeviceName(language_);
    }
    cbDevice_->CloseUp();
    const QString remembered = cbDevice_->currentText();
    {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->clear();
        cbDevice_->addItems(portType_ == 0 ? usbList_ : rsList_);
        if (portType_ == 1 && rsList_.size() > 1) cbDevice_->addItem(kSearchEntry.In(language_));
    }
    int found = -1;
    const int count = portType_ == 1 && rsList_.size() > 1 ? cbDevice_->count() - 1 : cbDevice_->count();
    for (int i = 0; i < count; ++i)
        if (cbDevice_->itemText(i) == remembered) { found = i; break; }
    if (found >= 0) {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(found);
    } else {
        {
            const QSignalBlocker block(cbDevice_);
            cbDevice_->setCurrentIndex(0);
        }
        CBDeviceChange();
    }
    lastChoice_ = cbDevice_->currentIndex();
    if (link_.Send(swDeviceList) || link_.Send(swMultiDeviceList)) ShareDeviceList();
}

void TMainForm::ChooseDevice(int index)
{
    cbDevice_->CloseUp();
    {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(index);
    }
    CBDeviceChange();
}

void TMainForm::FreeReceiveBuffer()
{
    IncBusy();
    meterlink::FreeFrameBuffer(rx_);
    DecBusy();
}

void TMainForm::ResetForDeviceChange()
{
    requests_.ResetForDeviceChange(serviceWindow_ != nullptr);
    btnInfo_->setEnabled(false);
    timer_.stop();
    ClearDisplay();
}

void TMainForm::ClearDisplay()
{
    UpdateDisplayContext();
    decoder_.ClearScreen();
    ShowDisplay();
    ShareBmpLCD();
}

void TMainForm::CBDeviceChange()
{
    if (cbDevice_->DroppedDown()) return;
    int index = cbDevice_->currentIndex();
    // The serial port search.
    if (portType_ == 1 && rsList_.size() > 1 && index == cbDevice_->count() - 1 && index >= rsList_.size()) {
        {
            const QSignalBlocker block(cbDevice_);
            cbDevice_->setCurrentIndex(0);
        }
        CBDeviceChange();
        meterlink::TFormAutoCom dlg(this, meterlink::br038400, meterlink::pbNone, meterlink::dbEight,
                                    meterlink::sbOne, language_, true);
        if (dlg.exec() == QDialog::Accepted) {
            const QString port = dlg.ResultPort();
            FreeReceiveBuffer();
            const auto baud = static_cast<meterlink::TBaudRate>(dlg.BaudIndex());
            const auto parity = static_cast<meterlink::TParityBit>(dlg.ParityIndex());
            const auto data = static_cast<meterlink::TDataBits>(dlg.DataBitsIndex());
            const auto stop = static_cast<meterlink::TStopBits>(dlg.StopBitsIndex());
            com_->SetPortAndLine(std::nullopt, baud, stop, data, parity);
            const int at = rsList_.indexOf(port);
            if (at > 0) {
                {
                    const QSignalBlocker block(cbDevice_);
                    cbDevice_->setCurrentIndex(at);
                }
                CBDeviceChange();
            }
        }
        return;
    }
    const int current = portType_ == 0 ? usb_->DeviceIndex() : com_->PortIndex();
    if (index <= 0 || index != current) ResetForDeviceChange();
    const QString text = ChosenText();
    if (index != lastChoice_) {
        QCoreApplication::processEvents();
        FreeReceiveBuffer();
        portUnavailable_ = false;   // a new device: identified below
        if (portType_ == 0) usb_->SetDeviceIndex(index);
        else com_->SetCOMPort(text);
        QThread::yieldCurrentThread();
        if (index > 0 || RememberedDevice() != text) {
            if (index > 0) {
                displayDeadline_ = plat::GetTickCount() + kDisplayPeriodMs;
                requests_.RequestIdentification();
            }
            if (!meterlink::IsNoDeviceName(text)) SetRememberedDevice(text);
            if (serviceWindow_) {
                serviceWindow_->RefreshAll();
                if (index > 0) serviceWindow_->setFocus();
            }
        }
        UpdateTrafficDevice();
        requests_.Ident.serialNumber.clear();
        lastChoice_ = index;
        ShareDeviceName();
    }
    lastChoice_ = index;
    if (RememberedDevice().isEmpty() && !meterlink::IsNoDeviceName(text)) SetRememberedDevice(text);
}

void TMainForm::UpdateTrafficDevice()
{
    if (traffic_ && traffic_->IsOn()) traffic_->DeviceChanged(portType_ == 0 ? 1 : 0, ChosenText());
}

// ---------------------------------------------------------------- receive path

void TMainForm::ComReceive(QObject* sender, const uint8_t* bytes, int size)
{
    if (sender != CurrentComponent() || !IsPortChosen()) return;
    if (traffic_) traffic_->Received(bytes, uint32_t(size));
    bool found = false;
    bool first = true;
    for (;;) {
        IncBusy();
        const int length = meterlink::FindFrameA(rx_, first ? bytes : nullptr, first ? size : 0);
        first = false;
        QByteArray frame;
        if (length > 0) {
            frame.resize(length);
            meterlink::TakeFrame(rx_, reinterpret_cast<uint8_t*>(frame.data()), length);
        }
        DecBusy();
        if (length <= 0) break;
        found = true;
        if (!IsPortChosen()) break;
        const auto* f = reinterpret_cast<const uint8_t*>(frame.constData());
        if (meterlink::FrameDeviceType(f) == kZel20DeviceType) {
            try {
                HandleFrame(sender, f, length);
            } catch (...) {
                // a failing frame is dropped; the next one is handled normally
            }
        }
        if (meterlink::BufferDataLength(rx_) < 2) break;
    }
    if (found) requests_.SendPendingRequest();
}

void TMainForm::HandleFrame(QObject* sender, const uint8_t* f, int length)
{
    if (sender == usb_.get()) {
        usb_->AwaitingResponse = false;
        usb_->SetStatus(meterlink::psConnected);
    } else {
        com_->AwaitingResponse = false;
        com_->SetStatus(meterlink::psConnected);
    }
    if (traffic_) traffic_->Frame(f, uint32_t(length));
    switch (f[3]) {
    case replyIdentify: {
        const auto res = requests_.HandleIdentification(f, length);
        if (res.serialNumberSet && portType_ == 1) ShareDeviceName();
        if (res.textNotEmpty) {
            btnInfo_->setEnabled(true);
            if (res.drawStartScreen) {
                UpdateDisplayContext();
                decoder_.DrawStartScreen();
                ShowDisplay();
            }
        }
        ShareDeviceInfo(res.deviceInfo);
        break;
    }
    case replySerialNumber:
    case replySerialNumberWritten:
        requests_.HandleSerialNumber(f, length);
        if (portType_ == 1) ShareDeviceName();
        break;
    case replyConfig:
        requests_.HandleConfiguration(f, length, serviceWindow_ != nullptr);
        btnInfo_->setEnabled(true);
        break;
    case replySlaveFlag:
        requests_.HandleSlaveFlag(f, length);
        break;
    case replyDisplay: {
        const uint32_t now = plat::GetTickCount();
        displayDeadline_ = now + kDisplayPeriodMs;
        requests_.HandleDisplay(f, length);
        const QByteArray frame(reinterpret_cast<const char*>(f), length);
        UpdateDisplayContext();
        decoder_.DecodeDisplayFrame(frame);
        ShowDisplay();
        ShareBmpLCD();
        keptDisplay_ = frame;
        break;
    }
    default:
        break;
    }
    ShareFrameRead(f, length);
    if (serviceWindow_) serviceWindow_->HandleServiceReply(f, length);
}

void TMainForm::PortDataSent(QObject* sender, const uint8_t* bytes, int size)
{
    if (sender == CurrentComponent() && traffic_) traffic_->Sent(bytes, uint32_t(size));
}

void TMainForm::PortStatusChanged(QObject* sender, int code, const QString& text)
{
    // Only the component in use speaks; the other one's reports go nowhere.
    if (holdStatus_ || destroying_ || sender != CurrentComponent()) return;
    labelStatus_->setText(text);
    QPalette p = labelStatus_->palette();
    p.setColor(QPalette::WindowText, code <= 1 ? QColor(0, 0, 0x80) : QColor(0xFF, 0, 0));
    labelStatus_->setPalette(p);
    if (code == meterlink::psCommunicationLost) requests_.CommunicationLost();
    // The port is back (another program let it go, or the device returned): the meter
    // is asked who it is at once, as after a device choice.
    if (code >= meterlink::psAccessDenied) {
        portUnavailable_ = true;
    } else if (code == meterlink::psConnected && portUnavailable_) {
        portUnavailable_ = false;
        if (IsPortChosen() && IsPortOpen()) {
            requests_.ResetAtStart();
            displayDeadline_ = plat::GetTickCount() + kDisplayPeriodMs;
            requests_.RequestIdentification();
        }
    }
    lastStatus_ = code;
    lastStatusText_ = text;
    ShareStatus(code, text);
    if (serviceWindow_) serviceWindow_->SetLinkState(code, text);
}

// ---------------------------------------------------------------- timers

void TMainForm::TimerTick()
{
    if (decoder_.CurrentScreen() != 2 || !IsPortChosen() || !IsPortOpen()) return;
    const uint32_t now = plat::GetTickCount();
    if (now - clockBase_ >= 1000) {
        clockBase_ += 1000;
        decoder_.TickDisplayClock(now - displayArrived_);
        ShowDisplay();
        ShareBmpLCD();
    }
}

void TMainForm::TimerBATTick()
{
    const uint32_t now = plat::GetTickCount();
    if (static_cast<int32_t>(now - displayDeadline_) >= 0 && IsPortOpen()) {
        displayDeadline_ = now + kDisplayPeriodMs;
        requests_.RequestDisplay();
    }
}

void TMainForm::TimerAppTick()
{
    link_.CheckParent(plat::GetTickCount());
}

void TMainForm::AppException(const QString& text)
{
    ConfirmOK(this, text, QStringLiteral("ZEL-20"), MB_ICONSTOP);
    if (link_.HasParent()) {
        link_.ForgetParent();
        EndProgram();
    }
}

void TMainForm::Quit()
{
    if (quitting_) return;
    quitting_ = true;
    if (OnQuit) OnQuit();
    else QCoreApplication::quit();
}

void TMainForm::EndProgram()
{
    if (ended_) return;
    ended_ = quitting_ = true;
    if (OnQuit) OnQuit();
    else QCoreApplication::exit(0);   // no window is asked: every loop ends, a dialog's too
}

// ---------------------------------------------------------------- sharing

void TMainForm::ShareFrameRead(const uint8_t* frame, int length)
{
    if (length > 0) link_.ShareFrameRead(QByteArray(reinterpret_cast<const char*>(frame), length));
}

void TMainForm::SharePortType()
{
    link_.SharePortType(portType_);
}

QString TMainForm::DeviceNameText() const
{
    if (portType_ == 0) return usb_->GetDeviceName();
    if (!requests_.Ident.serialNumber.isEmpty() && com_->PortIndex() > 0)
        return QStringLiteral("ZEL-20 ") + requests_.Ident.serialNumber;
    return com_->PortIndex() > 0 ? com_->COMPort() : meterlink::NoDeviceName(language_);
}

void TMainForm::ShareDeviceName()
{
    // ZEL_Meter names its device whenever it has a parent, with or without the mask bit.
    if (link_.HasParent()) link_.ShareDeviceName(DeviceNameText());
}

QStringList TMainForm::DeviceChoices() const
{
    QStringList items;
    for (int i = 0; i < cbDevice_->count(); ++i) items << cbDevice_->itemText(i);
    return items;
}

void TMainForm::ShareDeviceList()
{
    link_.ShareDeviceList(DeviceChoices());
    link_.ShareMultiDeviceList(usbList_, rsList_);
}

void TMainForm::ShareDeviceInfo(const QByteArray& info)
{
    link_.ShareDeviceInfo(info);
}

void TMainForm::ShareBmpLCD()
{
    if (!link_.Send(swDisplay)) return;
    const QImage& picture = decoder_.Image();
    QByteArray block(PackedImageSize(picture, kLcdShrink, kLcdBorder), '\0');
    PackDisplayImage(picture, reinterpret_cast<uint8_t*>(block.data()), kLcdShrink, kLcdBorder,
                     QColor::fromRgb(decoder_.Canvas().Background()));
    link_.ShareBmpLCD(block);
}

void TMainForm::ShareStatus(int index, const QString& text)
{
    link_.ShareStatus(index, text);
}

void TMainForm::ConnectParentLink()
{
    link_.OnSendMask = [this](uint32_t) {
        if (link_.Send(swDisplay)) ShareBmpLCD();
        if (link_.Send(swDeviceName)) {
            SharePortType();
            ShareDeviceName();
        }
        if (link_.Send(swDeviceList) || link_.Send(swMultiDeviceList)) ShareDeviceList();
        if (link_.Send(swDeviceInfo)) {
            requests_.Records[rqIdentification].Reset();
            requests_.Records[rqIdentification].Pending = true;
        }
    };
    link_.OnHide = [this] {
        if (trayMode_) {
            HideToTray();
        } else {
            HideSideWindows();
            if (isMinimized()) showNormal();
            hide();
        }
    };
    link_.OnShow = [this] {
        if (trayMode_) {
            RestoreFromTray();
        } else {
            ShowSideWindows();
            if (isMinimized()) showNormal();
            show();
            raise();
            activateWindow();
        }
    };
    link_.OnEnd = [this] { EndProgram(); };
    // The port gets its own copy of the frame: the parent's block stays as it was.
    link_.OnFrameWrite = [this](QByteArray& frame) { WriteParentFrame(frame); };
    link_.OnSetDevice = [this](const QString& choice) {
        const int chosen = ResolveDeviceChoice(choice, DeviceChoices());
        if (chosen >= 0) ChooseDevice(chosen);
    };
    link_.OnSetPortType = [this](int type) {
        if (type != portType_) {
            keptDisplay_.clear();
            SwitchPortType(type);
        }
    };
}

plat::LRESULT TMainForm::WndProc(const plat::Message& m)
{
    if (traffic_ && traffic_->HandleMessage(m)) return 0;
    if (m.msg == RegisterMeterMessages().tray) {
        TrayMessage(m.wParam, m.lParam);
        return 0;
    }
    link_.HandleMessage(m);
    return 0;
}

// ---------------------------------------------------------------- buttons and keys

void TMainForm::BtnMeterClick(int index)
{
    if (index >= 1 && index <= 12) requests_.SendKey(kMeterKeyCodes[index - 1]);
}

void TMainForm::BtnServiceModeClick()
{
    if (serviceWindow_) {
        if (serviceWindow_->isMinimized()) serviceWindow_->showNormal();
        serviceWindow_->raise();
        serviceWindow_->activateWindow();
        return;
    }
    serviceWindow_ = new TFormService(*this, portType_);
    serviceWindow_->show();
}

void TMainForm::BtnKeyboardClick()
{
    settings_.showKeyboard = !settings_.showKeyboard;
    ApplyViewMode();
}

void TMainForm::BtnPortTypeClick()
{
    if (settings_.showKeyboardOnly || switches_.keyboardOnly) panelDisp_->setFocus();
    if (serviceWindow_) {
        ConfirmOK(this, Qt2Dialog(kServiceOpenText), QStringLiteral("ZEL-20"), kIconWarning);
        return;
    }
    if (IsPortChosen() &&
        !ConfirmYesNo(this, kSwitchQuestion.In(language_), QStringLiteral("ZEL-20"), kIconWarning))
        return;
    keptDisplay_.clear();
    SwitchPortType(portType_ == 0 ? 1 : 0);
}

void TMainForm::BtnSetLangClick()
{
    menuLang_->popup(btnSetLang_->mapToGlobal(QPoint(0, btnSetLang_->height())));
}

void TMainForm::BtnInfoClick()
{
    if (requests_.Ident.configByte >= 0 || !requests_.Ident.identText.isEmpty()) {
        TAboutMeter box(this, language_, requests_.Ident.identText, requests_.Ident.configByte);
        box.exec();
    }
}

void TMainForm::BtnAboutClick()
{
    TAboutProgram box(this, language_);
    box.exec();
}

bool TMainForm::SerialPortOpen() const { return com_ && com_->PortHandle() != nullptr; }

void TMainForm::ServiceWindowDestroyed(TFormService* window)
{
    if (serviceWindow_ == window) serviceWindow_ = nullptr;
}

bool TMainForm::TrafficViewShown() const { return traffic_ && traffic_->IsOn(); }

void TMainForm::OpenTrafficView()
{
    if (traffic_) traffic_->SwitchOn(portType_ == 0 ? 1 : 0, ChosenText());
}

void TMainForm::CloseTrafficView()
{
    if (traffic_) traffic_->SwitchOff();
}

void TMainForm::SwitchServiceFunctionsOn()
{
    service_ = true;
    usb_->SetServiceMode(true);
    ApplyViewMode();
}

void TMainForm::TypedCharacter(QChar c)
{
    const uint32_t now = plat::GetTickCount();
    if (now - lastTyped_ > 5000) typed_.clear();
    lastTyped_ = now;
    typed_ += c;
    if (typed_.size() > 64) typed_ = typed_.right(16);
    if (typed_.endsWith(QLatin1String("Buf"), Qt::CaseInsensitive)) {
        if (service_) {
            if (TrafficViewShown()) CloseTrafficView();
            else OpenTrafficView();
        }
    } else if (typed_.endsWith(QLatin1String("Serwis"), Qt::CaseInsensitive)) {
        if (!service_ && !link_.Parent()) SwitchServiceFunctionsOn();
    }
}

bool TMainForm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) {
        // The hint panel shows the hint of the control under the mouse.
        auto* w = qobject_cast<QWidget*>(o);
        if (w && pHint_ && isAncestorOf(w))
            pHint_->setText(e->type() == QEvent::Enter ? w->toolTip() : QString());
    }
    if (e->type() == QEvent::MouseButtonPress) {
        if (o == imLcd_) panelDisp_->setFocus();
        else if (o == imLogo_ && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            plat::OpenUrl(QString::fromLatin1(kMakerPage));
    }
    if (e->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && (w == this || isAncestorOf(w)) && w->window() == this) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape && !cbDevice_->DroppedDown()) {
                panelDisp_->setFocus();
                return true;
            }
            const QString t = k->text();
            if (!t.isEmpty() && t[0].isPrint()) {
                for (QChar c : t) TypedCharacter(c);
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------- tray and side windows

void TMainForm::TrayMessage(plat::WPARAM w, plat::LPARAM l)
{
    if (w != 1) return;
    if (l == 513) RestoreFromTray();
    else if (l == 516 && !link_.Parent()) ShowTrayMenu();
}

void TMainForm::ShowTrayMenu() { trayMenu_->popup(QCursor::pos()); }

void TMainForm::HideSideWindows()
{
    if (traffic_) traffic_->MainShown(false);
    if (traffic_ && traffic_->Viewer()) {
        viewerWasVisible_ = traffic_->Viewer()->isVisible();
        viewerState_ = traffic_->Viewer()->windowState();
        traffic_->Viewer()->hide();
    }
    if (serviceWindow_) {
        serviceWasVisible_ = serviceWindow_->isVisible();
        serviceState_ = serviceWindow_->windowState();
        serviceWindow_->hide();
    }
}

void TMainForm::ShowSideWindows()
{
    if (traffic_) traffic_->MainShown(true);
    if (traffic_ && traffic_->Viewer() && viewerWasVisible_) {
        traffic_->Viewer()->setWindowState(viewerState_);
        traffic_->Viewer()->show();
    }
    if (serviceWindow_ && serviceWasVisible_) {
        serviceWindow_->setWindowState(serviceState_);
        serviceWindow_->show();
    }
}

void TMainForm::HideToTray()
{
    bool added = false;
    if (trayOp_) {
        added = trayOp_(true);
    } else if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!tray_) {
            tray_ = new QSystemTrayIcon(this);
            tray_->setIcon(windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : windowIcon());
            tray_->setToolTip(windowTitle().left(63));
            connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::Trigger) TrayMessage(1, 513);
                else if (r == QSystemTrayIcon::Context) TrayMessage(1, 516);
            });
        }
        tray_->show();
        added = tray_->isVisible();
    }
    if (!added) return;
    inTray_ = true;
    HideSideWindows();
    hide();
}

void TMainForm::RestoreFromTray()
{
    if (!inTray_) return;
    bool removed = false;
    if (trayOp_) {
        removed = trayOp_(false);
    } else if (tray_) {
        tray_->hide();
        removed = true;
    }
    if (!removed) return;
    inTray_ = false;
    ShowSideWindows();
    showNormal();
    raise();
    activateWindow();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    if (link_.Parent()) {
        e->ignore();
        if (trayMode_) {
            HideToTray();
        } else {
            HideSideWindows();
            hide();
        }
        return;
    }
    e->accept();
    QWidget::closeEvent(e);
    Quit();
}

void TMainForm::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange && imLogo_) DrawLogo();
    if (e->type() == QEvent::WindowStateChange) {
        if (windowState() & Qt::WindowMaximized) {
            setWindowState(windowState() & ~Qt::WindowMaximized);
        } else if (windowState() & Qt::WindowMinimized) {
            if (trayMode_) {
                QMetaObject::invokeMethod(this, [this] { HideToTray(); }, Qt::QueuedConnection);
            } else if (link_.Parent()) {
                QMetaObject::invokeMethod(this, [this] {
                    HideSideWindows();
                    hide();
                }, Qt::QueuedConnection);
            }
        }
    }
}

} // namespace zelmeter
