/*
 * Draws a two-part caption beside a wrapped Qt button and makes the whole control behave as one
 * button. The inner button holds the real state and the keyboard focus; its toggled signal leads
 * through InnerClicked to CopyStateAndClick, which copies the state to fChecked and calls OnClick.
 * A mouse release on the control reaches the same path through ReleasedOnCaption. Changes of
 * caption or font go through ComputeWidth, which sets both the width and the rectangle that
 * paintEvent frames.
 */
#include "CheckBoxIndex.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>

#include "OtherObjects.h"

namespace {

QFont IndexFontFor(const QFont& f)
{
    QFont i("Small Fonts", 7);
    i.setBold(f.bold());
    i.setItalic(f.italic());
    i.setUnderline(f.underline());
    i.setStrikeOut(f.strikeOut());
    return i;
}

// The checkerboard of the focus frame: black where x and y are both even or both odd.
QBrush FocusBrush(const QColor& background)
{
    // The pattern repeats every two pixels, so an 8 by 8 tile joins without a seam.
    QImage img(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixelColor(x, y, (x % 2) == (y % 2) ? QColor(Qt::black) : background);
    return QBrush(img);
}

} // namespace

TIndexedButton::TIndexedButton(QWidget* owner, QAbstractButton* inner)
    : QWidget(owner), fInner(inner)
{
    setFont(QFont("MS Sans Serif", 8));
    fIndexFont = IndexFontFor(font());
    fBlank = GetTextWidth(font(), " ");
    fInner->setParent(this);
    fInner->setText(QString());
    const QStyle* st = style();
    const int iw = st->pixelMetric(QStyle::PM_IndicatorWidth);
    const int ih = st->pixelMetric(QStyle::PM_IndicatorHeight);
    // A style that reports no indicator height gets 13 pixels, and one that reports no width gets
    // a square.
    const int side = ih > 0 ? ih : 13;
    fInner->setFixedSize(iw > 0 ? iw : side, side);
    const int h = GetFontHeight(fInner->font()) + 2;
    setFixedSize(GetCheckBoxSpace() + fBlank, h);
    fInner->move(0, (h - fInner->height()) / 2);
    setFocusProxy(fInner);
    setFocusPolicy(Qt::StrongFocus);
    fInner->installEventFilter(this);
    // The signal is toggled, not clicked, so a change made by code through SetChecked also reaches
    // InnerClicked.
    connect(fInner, &QAbstractButton::toggled, this, [this](bool) { InnerClicked(); });
}

// The inner button is a child and is deleted later, by the QWidget destructor; from here on its
// events must not come to this object.
TIndexedButton::~TIndexedButton() { fInner->removeEventFilter(this); }

void TIndexedButton::ComputeWidth()
{
    const int space = GetCheckBoxSpace();
    // Without captions the control is a square with an empty text rectangle, and paintEvent then
    // draws no focus frame.
    if (fCaption.isEmpty() && fIndexCaption.isEmpty()) {
        setFixedWidth(height());
        fTextRect = QRect();
        return;
    }
    setFixedWidth(space + fBlank + GetTextWidth(font(), fCaption) +
                  GetTextWidth(fIndexFont, fIndexCaption));
    // The left edge lies 2 pixels before the x where paintEvent starts the text: with a space of
    // 16 and a blank of 3 the text starts at 18 and the frame at 16. Both corners count as inside,
    // hence width() - 1 and height() - 1.
    fTextRect = QRect(QPoint(space + fBlank - 1 - 2, 0), QPoint(width() - 1, height() - 1));
}

void TIndexedButton::SetCaption(const QString& text)
{
    const bool changed = text != fCaption;
    fCaption = text;
    ComputeWidth();
    if (changed && parentWidget())
        repaint();
}

void TIndexedButton::SetIndexCaption(const QString& text)
{
    const bool changed = text != fIndexCaption;
    fIndexCaption = text;
    ComputeWidth();
    if (changed && parentWidget())
        update(fTextRect.adjusted(1, 1, -1, -1));
}

void TIndexedButton::SetChecked(bool on)
{
    // Set first because setChecked emits toggled before it returns, so handlers already see the
    // new value. If the inner button is already in that state, no signal comes and OnClick is not
    // called.
    fChecked = on;
    fInner->setChecked(on);
}

void TIndexedButton::CopyStateAndClick()
{
    fChecked = fInner->isChecked();
    if (OnClick)
        OnClick(this);
}

void TIndexedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int space = GetCheckBoxSpace();
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText)
                         : palette().color(QPalette::Disabled, QPalette::WindowText));
    const QFontMetrics fm(font()), im(fIndexFont);
    p.setFont(font());
    const int x = space + fBlank - 1;
    p.drawText(QPoint(x, fm.ascent()), fCaption);
    p.setFont(fIndexFont);
    // drawText takes a baseline, so the ascent is added to the top of the line. With a caption 13
    // high and an index 11 high with ascent 9, the top is 3 and the baseline 12; the index line
    // ends one pixel below the caption's.
    p.drawText(QPoint(x + fm.horizontalAdvance(fCaption), fm.height() - im.height() + 1 + im.ascent()),
               fIndexCaption);
    if (!fTextRect.isEmpty()) {
        const QBrush b = fInner->hasFocus() ? FocusBrush(palette().color(backgroundRole()))
                                            : QBrush(palette().color(backgroundRole()));
        // Ties the checkerboard to the frame's corner, so the four one-pixel strips share one
        // pattern.
        p.setBrushOrigin(fTextRect.topLeft());
        const QRect r = fTextRect;
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), b);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), b);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), b);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), b);
    }
}

void TIndexedButton::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && !fInner->hasFocus())
        fInner->setFocus(Qt::MouseFocusReason);
}

void TIndexedButton::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    const QPoint p = e->position().toPoint();
    // Qt sends the release to the widget that was pressed even if the pointer has left it; such a
    // release must not change the state.
    if (e->button() == Qt::LeftButton && p.x() >= 1 && p.x() <= width() && p.y() >= 1 &&
        p.y() <= height())
        ReleasedOnCaption();
}

void TIndexedButton::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        fIndexFont = IndexFontFor(font());
        fBlank = GetTextWidth(font(), " ");
        ComputeWidth();
    } else if (e->type() == QEvent::EnabledChange) {
        update();
    }
}

// Walks the parent's child widgets in child order, wrapping at both ends, to the first one that is
// visible, enabled and takes focus. Adding n before the second % keeps the index positive: with n
// = 4, me = 0 and dir = -1 the first try is 3. If none qualifies, the focus stays.
void TIndexedButton::MoveFocus(int dir)
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    QList<QWidget*> group;
    for (QObject* o : p->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            group.append(w);
    const int n = int(group.size()), me = int(group.indexOf(this));
    for (int k = 1; k < n && me >= 0; ++k) {
        QWidget* w = group[((me + dir * k) % n + n) % n];
        if (w->isVisibleTo(p) && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
            w->setFocus(dir > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

bool TIndexedButton::eventFilter(QObject* o, QEvent* e)
{
    if (o != fInner)
        return QWidget::eventFilter(o, e);
    switch (e->type()) {
    // The focus is the inner button's, but the frame is painted here, so this control has to
    // repaint.
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down: MoveFocus(+1); return true;
        case Qt::Key_Left:
        case Qt::Key_Up: MoveFocus(-1); return true;
        default: break;
        }
        break;
    default: break;
    }
    return false;
}

// The button is created without a parent; the base constructor makes it a child, which also
// settles who deletes it.
TCheckBoxIndex::TCheckBoxIndex(QWidget* owner) : TIndexedButton(owner, new QCheckBox) {}

void TCheckBoxIndex::InnerClicked() { CopyStateAndClick(); }

void TCheckBoxIndex::ReleasedOnCaption() { fInner->setChecked(!fInner->isChecked()); }

TRadioButtonIndex::TRadioButtonIndex(QWidget* owner) : TIndexedButton(owner, new QRadioButton)
{
    // Qt refuses to uncheck the checked button of an exclusive group. With exclusivity off
    // SetChecked(false) works, and InnerClicked clears the siblings itself.
    fInner->setAutoExclusive(false);
}

void TRadioButtonIndex::InnerClicked()
{
    if (!fInner->isChecked()) {
        NoteState(); // unchecked by a sibling or by code: no click
        return;
    }
    if (QWidget* p = parentWidget()) {
        for (QObject* o : p->children()) {
            if (auto* r = qobject_cast<QRadioButton*>(o)) {
                // A plain radio button of an exclusive group unchecks only with its
                // exclusivity set aside for the moment.
                const bool exclusive = r->autoExclusive();
                r->setAutoExclusive(false);
                r->setChecked(false);
                r->setAutoExclusive(exclusive);
            } else if (auto* ri = qobject_cast<TRadioButtonIndex*>(o); ri && ri != this) {
                // This makes the sibling's own InnerClicked run, which finds it unchecked, notes
                // the state and returns, so the clearing goes no further and the sibling's OnClick
                // is not called.
                ri->SetChecked(false);
            }
        }
    }
    CopyStateAndClick();
}

void TRadioButtonIndex::ReleasedOnCaption()
{
    // A release on a button that is already checked changes nothing and reports no click.
    if (!fInner->isChecked())
        fInner->setChecked(true);
}
