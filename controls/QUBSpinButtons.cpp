/*
 * Draws the two spin buttons and turns presses into steps. A left press sets fHeld and starts the
 * pair's timer through OnHold; Tick then calls OnStep while the button is held down. Release stops
 * the timer before the base class emits clicked, which gives the final step. Keyboard steps reach
 * OnStep by the same clicked signal, through click().
 */
#include "QUBSpinButtons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "OtherObjects.h"

namespace {

// The spin glyphs as built-in 4-bit glyph records: 14 x 5 pixels, the normal picture
// (black) and the disabled one (silver) side by side on the transparent olive (index 3).
const uint8_t kDownGlyph[] = {
    0x2B, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x05, 0x00, 0x33, 0x33, 0x33, 0x33, 0x33,
    0x33, 0x33, 0x00, 0x00, 0x00, 0x07, 0x77, 0x77, 0x77, 0x30, 0x00, 0x00, 0x33,
    0x77, 0x77, 0x73, 0x33, 0x00, 0x03, 0x33, 0x37, 0x77, 0x33, 0x33, 0x30, 0x33,
    0x33, 0x33, 0x73, 0x33};
const uint8_t kUpGlyph[] = {
    0x2B, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x05, 0x00, 0x33, 0x30, 0x33, 0x33, 0x33,
    0x73, 0x33, 0x33, 0x00, 0x03, 0x33, 0x37, 0x77, 0x33, 0x30, 0x00, 0x00, 0x33,
    0x77, 0x77, 0x73, 0x00, 0x00, 0x00, 0x07, 0x77, 0x77, 0x77, 0x33, 0x33, 0x33,
    0x33, 0x33, 0x33, 0x33};

// The record as an image whose background (the colour of the bottom-left pixel) is
// transparent.
QImage GlyphImage(bool up)
{
    QImage indexed;
    LoadGlyphRecord(up ? kUpGlyph : kDownGlyph, up ? sizeof kUpGlyph : sizeof kDownGlyph,
                    indexed);
    // A null image is passed on, and paintEvent then draws the button without a glyph.
    if (indexed.isNull())
        return {};
    const QRgb clear = indexed.pixel(0, indexed.height() - 1);
    QImage img = indexed.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == clear)
                img.setPixel(x, y, qRgba(0, 0, 0, 0));
    return img;
}

} // namespace

TQUBSpinButton::TQUBSpinButton(bool up, QWidget* parent) : QAbstractButton(parent), fUp(up)
{
    // Taking the focus would clear the editor's focused field, and RenewButtons would disable the
    // very button being pressed.
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(14);
}

void TQUBSpinButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &p, this);
    // Built at the first paint and shared by all buttons.
    static const QImage down = GlyphImage(false), upward = GlyphImage(true);
    const QImage& g = fUp ? upward : down;
    if (g.isNull())
        return;
    // Half the picture is one glyph: 14 / 2 = 7 pixels, so in a 14-pixel button x0 is 3, or 4
    // while pressed. Disabled buttons take the right half.
    const int w = g.width() / 2;
    const int x0 = (width() - w) / 2 + (isDown() ? 1 : 0);
    const int y0 = (height() - g.height()) / 2 + (isDown() ? 1 : 0);
    p.drawImage(QPoint(x0, y0), g, QRect(isEnabled() ? 0 : w, 0, w, g.height()));
}

void TQUBSpinButton::mousePressEvent(QMouseEvent* e)
{
    QAbstractButton::mousePressEvent(e);
    // The base call comes first because it sets the down state tested here.
    if (e->button() == Qt::LeftButton && isDown()) {
        fHeld = true;
        if (OnHold)
            OnHold(this);
    }
}

void TQUBSpinButton::changeEvent(QEvent* e)
{
    QAbstractButton::changeEvent(e);
    // A disabled widget gets no mouse release, so the hold has to end here or the timer would keep
    // running.
    if (e->type() == QEvent::EnabledChange && !isEnabled() && fHeld) {
        fHeld = false;
        if (OnLetGo)
            OnLetGo(this);
    }
}

void TQUBSpinButton::mouseReleaseEvent(QMouseEvent* e)
{
    // The timer is stopped before the base call, because that call emits clicked and runs the step
    // handler.
    const bool was = fHeld && e->button() == Qt::LeftButton;
    if (was) {
        fHeld = false;
        if (OnLetGo)
            OnLetGo(this);
    }
    QAbstractButton::mouseReleaseEvent(e);
}

TQUBSpinPair::TQUBSpinPair(QWidget* editor)
    : QObject(editor), fDown(new TQUBSpinButton(false, editor)), fUp(new TQUBSpinButton(true, editor))
{
    fTimer.setInterval(100);
    connect(&fTimer, &QTimer::timeout, this, &TQUBSpinPair::Tick);
    for (TQUBSpinButton* b : {fDown, fUp}) {
        // Disabled until the editor's RenewButtons finds a focused field.
        b->setEnabled(false);
        b->OnHold = [this](TQUBSpinButton*) {
            fTicks = 0;
            fTimer.start();
        };
        b->OnLetGo = [this](TQUBSpinButton*) { fTimer.stop(); };
        connect(b, &QAbstractButton::clicked, this, [this, b] {
            if (OnStep)
                OnStep(b->IsUp() ? 1 : -1);
        });
    }
}

TQUBSpinPair::~TQUBSpinPair() { fTimer.stop(); }

void TQUBSpinPair::SetEnabled(bool on)
{
    fDown->setEnabled(on);
    fUp->setEnabled(fDown->isEnabled());
}

void TQUBSpinPair::SetVisible(bool on)
{
    fDown->setVisible(on);
    fUp->setVisible(on);
}

void TQUBSpinPair::Place(int x, int h)
{
    fDown->setGeometry(x, 0, 14, h);
    fUp->setGeometry(x + 14, 0, 14, h);
}

// fHeld stays set, so the release can still click, but repeating starts again only with a new
// press.
void TQUBSpinPair::StopRepeat() { fTimer.stop(); }

void TQUBSpinPair::Tick()
{
    // Four ticks pass without a step and the fifth, after 500 ms, makes the first one. Ticks also
    // count while the pointer is off the button, so coming back resumes repeating without a new
    // delay.
    ++fTicks;
    TQUBSpinButton* held = fDown->Held() ? fDown : fUp->Held() ? fUp : nullptr;
    if (!held) {
        fTimer.stop();
        return;
    }
    // isDown() holds while the pointer stays on the held button.
    if (fTicks >= 5 && held->isDown() && held->isEnabled() && OnStep)
        OnStep(held->IsUp() ? 1 : -1);
}
