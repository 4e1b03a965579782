#include "QUBSpinButtons.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace qubmetrics {
int TextWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}
int FontHeight(const QFont& font) { return QFontMetrics(font).height(); }
} // namespace qubmetrics

TQUBSpinButton::TQUBSpinButton(bool up, QWidget* parent) : QAbstractButton(parent), fUp(up)
{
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
    // The glyph: a 7 x 5 triangle, rows of 7, 5, 3 and 1 pixels below one empty row for the
    // down button, the same upside down for the up button; black, silver when disabled.
    const QColor c = isEnabled() ? QColor(0, 0, 0) : QColor(192, 192, 192);
    const int x0 = (width() - 7) / 2 + (isDown() ? 1 : 0);
    const int y0 = (height() - 5) / 2 + (isDown() ? 1 : 0);
    for (int r = 0; r < 4; ++r) {
        const int len = 7 - 2 * r;
        const int row = fUp ? 3 - r : 1 + r;
        p.fillRect(x0 + r, y0 + row, len, 1, c);
    }
}

void TQUBSpinButton::mousePressEvent(QMouseEvent* e)
{
    QAbstractButton::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && isDown()) {
        fHeld = true;
        if (OnHold)
            OnHold(this);
    }
}

void TQUBSpinButton::changeEvent(QEvent* e)
{
    QAbstractButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange && !isEnabled() && fHeld) {
        fHeld = false;
        if (OnLetGo)
            OnLetGo(this);
    }
}

void TQUBSpinButton::mouseReleaseEvent(QMouseEvent* e)
{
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

void TQUBSpinPair::StopRepeat() { fTimer.stop(); }

void TQUBSpinPair::Tick()
{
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
