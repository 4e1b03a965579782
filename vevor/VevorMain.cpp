/*
 * Shows an enlarged copy of the meter's display in a window of fixed size. The first time the
 * window is shown it starts the meter program as a child; messages to window_ are handed to link_,
 * whose callbacks set the device name and paint the shared pictures. picture_ holds the enlarged
 * image and is copied to the label after a change. scale_, picture_ and the window size belong
 * together, so the first two are changed before FitWindow runs. Closing or destroying the window
 * says goodbye to the child once.
 */
#include "VevorMain.h"

#include "ProgramIcon.h"
#include "WindowPlace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "ShareBmpLCD.h"
#include "System.h"
#include "USB_FT8U2xx.h"

namespace vevor {

using namespace sharelink;

// Takes off both borders and 2 more pixels, as FitWindow adds them, and rounds down. A width of
// 1024 gives (1024 - 16 - 2) / 132 = 7: that window is 942 pixels wide, while scale 8 would need
// 1074.
int LargestScale(int workAreaWidth, int borderWidth)
{
    const int s = (workAreaWidth - 2 * borderWidth - 2) / kLcdWidth;
    // The quotient is negative only when the borders exceed the width by a whole display width;
    // that counts as 0 too.
    return s < 0 ? 0 : s;
}

// A largest scale of 7 starts at 4. A largest scale of 0 starts at 1, above the largest, and
// ChangeScale then refuses a step in either direction.
int StartScale(int largestScale)
{
    // A work area too narrow for even scale 1 still shows the display at scale 1.
    return std::clamp(largestScale, 1, kMaxStartScale);
}

QImage ProgramIconImage(int size)
{
    // The ZEL-20's display enlarged: its dots, big, on the green of the mirror.
    return IconImage(size, [](QPainter& p) {
        p.setPen(QPen(QColor(20, 20, 20), 1.5));
        p.setBrush(QColor(60, 70, 90));
        p.drawRoundedRect(QRectF(1.5, 5.5, 29, 21), 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kDeviceColor));
        p.drawRect(QRectF(4, 8, 24, 16));
        // "20" in dots of three by five.
        static const char* const digits[2] = {"111001111100111", "111101101101111"};
        // A string holds five rows of three dots, top row first: i % 3 is the column and i / 3 the
        // row. The pitch of 2.4 by 2.6 with dots of 2.1 by 2.3 leaves a gap of 0.3 between them.
        p.setBrush(Qt::black);
        for (int d = 0; d < 2; ++d)
            for (int i = 0; i < 15; ++i)
                if (digits[d][i] == '1')
                    p.drawRect(QRectF(7.6 + d * 9.2 + (i % 3) * 2.4, 9.5 + (i / 3) * 2.6, 2.1, 2.3));
    });
}

QIcon ProgramIcon() { return IconOfSizes(ProgramIconImage); }

namespace {
// Kind 0 is the keyboard, 1 the minus; 2 adds the upright stroke that turns the minus into a plus.
QIcon Glyph(int kind)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    if (kind == 0) { // keyboard: a box of keys
        p.drawRect(1, 5, 17, 10);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                p.fillRect(3 + c * 4, 7 + r * 4, 2, 2, Qt::black);
    } else { // magnifier with minus or plus
        p.setRenderHint(QPainter::Antialiasing);
        p.drawEllipse(2, 2, 11, 11);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(12, 12, 18, 18);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(5, 7, 10, 7);
        if (kind == 2) p.drawLine(7, 5, 7, 10);
    }
    return QIcon(pm);
}
} // namespace

// The order of the steps matters: the label must exist before FillBackground, and window_ before
// link_ is given its handle. The child is not started here but at the first showEvent, so a form
// that is built and not shown starts no process.
TFormVevor::TFormVevor(QString meterProgram, QWidget* parent)
    : QWidget(parent), meterProgram_(std::move(meterProgram)), deviceName_(QString::fromUtf8("żaden"))
{
    QApplication::setApplicationDisplayName(QStringLiteral("ZEL"));
    setWindowTitle(QStringLiteral("ZEL_Vevor"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    LinkMessages();
    plat::RegisterWindowMessage(QStringLiteral("TAVORIX USB FT8U2xx DeviceChange"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth);
    outer->setSpacing(0);

    pSpeed_ = new QFrame(this);
    pSpeed_->setObjectName(QStringLiteral("PSpeed"));
    auto* top = new QHBoxLayout(pSpeed_);
    top->setContentsMargins(0, 0, 0, kBorderWidth);
    top->setSpacing(2);
    const auto makeButton = [&](const char* name, int glyph) {
        auto* b = new QToolButton(pSpeed_);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(Glyph(glyph));
        b->setAutoRaise(true);
        // A click on a button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        top->addWidget(b);
        return b;
    };
    btnShowKeyboard_ = makeButton("BtnShowKeyboard", 0);
    btnDecScale_ = makeButton("BtnDecScale", 1);
    btnIncScale_ = makeButton("BtnIncScale", 2);
    top->addStretch(1);
    connect(btnShowKeyboard_, &QToolButton::clicked, this, [this] { BtnShowKeyboardClick(); });
    connect(btnDecScale_, &QToolButton::clicked, this, [this] { BtnDecScaleClick(); });
    connect(btnIncScale_, &QToolButton::clicked, this, [this] { BtnIncScaleClick(); });
    outer->addWidget(pSpeed_);

    panelLCD_ = new QFrame(this);
    panelLCD_->setObjectName(QStringLiteral("PanelLCD"));
    panelLCD_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panelLCD_->setLineWidth(1);
    auto* lcdLayout = new QVBoxLayout(panelLCD_);
    lcdLayout->setContentsMargins(1, 1, 1, 1);
    imLCD_ = new QLabel(panelLCD_);
    imLCD_->setObjectName(QStringLiteral("ImLCD"));
    lcdLayout->addWidget(imLCD_);
    outer->addWidget(panelLCD_);

    window_ = std::make_unique<plat::TopWindow>(QStringLiteral("TFormVevor"), windowTitle(), this);
    link_.SetWindow(window_->Handle());
    // The child's window becomes the partner with its ChildCall (child index 0); the
    // device name and the pictures count only from it.
    link_.OnDeviceName = [this](const std::optional<QByteArray>& block) {
        // A missing block leaves name and picture as they are. The name is set first because
        // FillBackground takes its colour from it; the last picture is wiped until the next one
        // arrives.
        if (!block) return;
        deviceName_ = BlockText(*block);
        FillBackground();
    };
    link_.OnShareBmpLCD = [this](const QByteArray& record) { PaintImage(record); };
    window_->SetHandler([this](const plat::Message& m) {
        link_.HandleMessage(m);
        return plat::LRESULT(0);
    });

    // Without a screen a width of 1024 is assumed. StartScale needs largestScale_, picture_ needs
    // scale_, and FitWindow takes the label's size from picture_.
    const QScreen* screen = QGuiApplication::primaryScreen();
    SetWorkAreaWidth(screen ? screen->availableGeometry().width() : 1024);
    scale_ = StartScale(largestScale_);
    picture_ = QImage(kLcdWidth * scale_, kLcdHeight * scale_, QImage::Format_RGB32);
    FillBackground();
    FitWindow();
    // Centring needs the window's final size, so it comes after FitWindow.
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(KeepInsideArea(QRect(area.center() - rect().center(), size()), area).topLeft());
    }
}

// Covers a form destroyed without a close event; after closeEvent it does nothing more.
TFormVevor::~TFormVevor() { SayGoodbye(); }

plat::HWND TFormVevor::Handle() const { return window_ ? window_->Handle() : 0; }

void TFormVevor::SetWorkAreaWidth(int width) { largestScale_ = LargestScale(width); }

QRgb TFormVevor::BackgroundColor() const
{
    return meterlink::IsNoDeviceName(deviceName_) ? kNoDeviceColor : kDeviceColor;
}

void TFormVevor::FillBackground()
{
    picture_.fill(BackgroundColor());
    imLCD_->setPixmap(QPixmap::fromImage(picture_));
}

// At scale 4 the window is 528 + 16 + 2 = 546 wide and 272 + 16 + 2 = 290 high plus the button
// strip, whose size hint already includes its bottom margin.
void TFormVevor::FitWindow()
{
    const int w = scale_ * kLcdWidth + 2 * kBorderWidth + 2;
    const int h = scale_ * kLcdHeight + 2 * kBorderWidth + pSpeed_->sizeHint().height() + 2;
    imLCD_->setFixedSize(picture_.size());
    setFixedSize(w, h);
}

void TFormVevor::ChangeScale(int step)
{
    const int next = scale_ + step;
    if (next < 1 || next > largestScale_)
        return;
    // The last picture is rescaled, so the display stays in view until another arrives. Dividing
    // by the old scale first is exact, as in 528 / 4 * 5 = 660; scale_ must therefore not change
    // before this is done.
    const QImage old = picture_;
    picture_ = old.scaled(old.width() / scale_ * next, old.height() / scale_ * next,
                          Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scale_ = next;
    imLCD_->setPixmap(QPixmap::fromImage(picture_));
    FitWindow();
    // The window grows from its top-left corner: it is moved back where it would leave
    // its screen, its top-left corner staying on the screen when it is the larger.
    KeepOnScreen(this);
}

void TFormVevor::PaintImage(const QByteArray& block)
{
    const auto lcd = ReadSharedLcd(reinterpret_cast<const uint8_t*>(block.constData()),
                                   static_cast<size_t>(block.size()));
    // A block that cannot be read leaves the last picture on view.
    if (!lcd)
        return;
    // Set bits take the background colour, clear bits stay black; stretched to the scale.
    QImage bits(lcd->width, lcd->height, QImage::Format_RGB32);
    // The colour constants carry no alpha byte. It is set here because the pixels go straight into
    // the scan lines, where this format expects 0xFF on top.
    const QRgb bg = BackgroundColor() | 0xFF000000u;
    for (int y = 0; y < lcd->height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits.scanLine(y));
        for (int x = 0; x < lcd->width; ++x)
            line[x] = lcd->Dot(x, y) ? 0xFF000000u : bg;
    }
    picture_ = bits.scaled(lcd->width * scale_, lcd->height * scale_, Qt::IgnoreAspectRatio,
                           Qt::FastTransformation);
    imLCD_->setPixmap(QPixmap::fromImage(picture_));
}

void TFormVevor::BtnShowKeyboardClick()
{
    link_.Show();
}

void TFormVevor::StartMeter()
{
    QString program = meterProgram_;
    if (program.isEmpty())
        program = plat::ProgramDir() + QStringLiteral("/ZEL_Meter");
    link_.Start(program, SendDeviceName | SendDisplay, {QStringLiteral("KeyboardOnly")}, {}, plat::ProgramDir());
}

void TFormVevor::SayGoodbye()
{
    if (farewellSent_)
        return;
    // Set before the child is looked at, so that closeEvent followed by the destructor sends one
    // Close at most.
    farewellSent_ = true;
    // No waiting for the answer: the child ends on its own.
    if (plat::IsWindow(link_.Child()))
        link_.Close(0);
}

void TFormVevor::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The show event comes again when a hidden window is shown; the flag keeps a second child from
    // being started.
    if (!activated_) {
        activated_ = true;
        StartMeter();
    }
}

void TFormVevor::closeEvent(QCloseEvent* e)
{
    SayGoodbye();
    QWidget::closeEvent(e);
}

void TFormVevor::changeEvent(QEvent* e)
{
    // The window keeps its size: a maximise request goes back to the normal state.
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        setWindowState(windowState() & ~Qt::WindowMaximized);
    QWidget::changeEvent(e);
}

} // namespace vevor
