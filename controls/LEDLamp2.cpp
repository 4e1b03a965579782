/*
 * Paints a round lamp from a picture sheet shared by the lamps, and can flash it for a while in
 * another colour. The setters change the wanted state, and Draw copies it into the shown state
 * that paintEvent reads. Blink makes a helper object owned by the lamp, which lights it, waits and
 * then darkens it; flashes_ counts those still running so that overlapping ones end together.
 */
#include "LEDLamp2.h"

#include "Timing.h"

#include <QPainter>
#include <QRadialGradient>

#include <array>

namespace {

constexpr int kCell = TDiodeLED2::kSize;

// Full colours of the five lamps, lit.
const std::array<QColor, 5> kLit = {QColor(40, 110, 255), QColor(20, 220, 40), QColor(255, 220, 0),
                                    QColor(255, 30, 20), QColor(255, 255, 255)};

// One column for each colour, with the unlit row above the lit one. The column number is the
// colour's enum value, so kLit has to follow the order of TLEDColor.
QImage BuildSheet()
{
    QImage sheet(5 * kCell, 2 * kCell, QImage::Format_RGB32);
    sheet.fill(QColor(192, 192, 192));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    for (int c = 0; c < 5; ++c)
        for (int lit = 0; lit < 2; ++lit) {
            const QRectF cell(c * kCell, lit * kCell, kCell, kCell);
            const QColor full = kLit[size_t(c)];
            // Unlit colours are the full ones at 1/2.6 of their brightness. White would come out
            // as a dark grey (255 / 2.6 is 98), so it has a light grey of its own.
            const QColor body = lit ? full : (c == cLED_White ? QColor(236, 236, 236) : full.darker(260));
            QRadialGradient g(cell.left() + 5.5, cell.top() + 5.0, 9.0);
            g.setColorAt(0.0, lit ? QColor(255, 255, 255) : body.lighter(135));
            g.setColorAt(0.45, body);
            g.setColorAt(1.0, body.darker(lit ? 130 : 115));
            p.setPen(QPen(QColor(64, 64, 64), 1.0));
            p.setBrush(g);
            p.drawEllipse(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    return sheet;
}

QImage BuildMask()
{
    QImage mask(kCell, kCell, QImage::Format_Mono);
    mask.fill(0);
    const double r = kCell / 2.0;
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            // Measured from the pixel's centre, hence the 0.5, which keeps the disc symmetrical.
            const double dx = x + 0.5 - r, dy = y + 0.5 - r;
            if (dx * dx + dy * dy <= r * r)
                mask.setPixel(x, y, 1);
        }
    return mask;
}

} // namespace

const QImage& TDiodeLED2::Sheet()
{
    // Built at the first call and kept for the life of the program; the lamp's constructor calls
    // it so that the first painting does not have to wait.
    static const QImage s = BuildSheet();
    return s;
}

const QImage& TDiodeLED2::Mask()
{
    static const QImage m = BuildMask();
    return m;
}

TDiodeLED2::TDiodeLED2(QWidget* owner) : QWidget(owner)
{
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TranslucentBackground);
    (void)Sheet();
    (void)Mask();
}

void TDiodeLED2::SetLEDColor(TLEDColor c)
{
    if (c == color_)
        return;
    color_ = c;
    Draw();
}

void TDiodeLED2::SetLEDON(bool on)
{
    if (on == on_)
        return;
    on_ = on;
    Draw();
}

void TDiodeLED2::SetWhiteOFF(bool on)
{
    if (on == whiteOff_)
        return;
    whiteOff_ = on;
    Draw();
}

void TDiodeLED2::Draw()
{
    // An unlit lamp with whiteOff_ set shows the white column and keeps its own colour in color_
    // for when it is lit.
    shownColor_ = whiteOff_ && !on_ ? cLED_White : color_;
    shownLit_ = on_;
    update();
}

void TDiodeLED2::paintEvent(QPaintEvent*)
{
    const QImage& mask = Mask();
    const QImage cell = Sheet().copy(int(shownColor_) * kSize, shownLit_ ? kSize : 0, kSize, kSize);
    QImage lamp(kSize, kSize, QImage::Format_ARGB32);
    lamp.fill(Qt::transparent);
    // Pixels outside the disc stay transparent, so what lies behind the lamp shows at its corners.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (mask.pixelIndex(x, y))
                lamp.setPixel(x, y, cell.pixel(x, y));
    QPainter(this).drawImage(0, 0, lamp);
}

void TDiodeLED2::Blink(int durationMs, TLEDColor color)
{
    // A flash begun during another one is given the colour from before the first, not the flash
    // colour now in color_. If a green lamp flashes red and then blue before the red one ends,
    // both are told to restore green.
    auto* flash = new TLEDBlinkThread(this, durationMs, flashes_ == 0 ? color_ : rest_);
    if (flashes_++ == 0)
        rest_ = color_;
    color_ = color;   // shown when the flash lights the lamp
    flash->Start();
}

TLEDBlinkThread::TLEDBlinkThread(TDiodeLED2* lamp, int durationMs, TLEDColor restore)
    : QObject(lamp), lamp_(lamp), duration_(durationMs), restore_(restore)
{
}

void TLEDBlinkThread::Start()
{
    if (lamp_) {
        lamp_->on_ = true;
        lamp_->Draw();
    }
    plat::SingleShot(duration_, this, [this] { Finish(); });
}

void TLEDBlinkThread::Finish()
{
    if (TDiodeLED2* l = lamp_) {
        // Overlapping flashes keep the lamp lit until the last one ends; that one
        // darkens it and gives back the colour the lamp had before the first.
        if (--l->flashes_ == 0) {
            l->on_ = false;
            // Drawn before the colour is given back, so the dark lamp keeps the unlit shade of the
            // flash colour until the next Draw, unless whiteOff_ makes it white.
            l->Draw();
            l->color_ = restore_;
        }
    }
    deleteLater();
}
