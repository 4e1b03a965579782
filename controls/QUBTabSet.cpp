/*
 * Shows a row of tabs hanging from a line at the top edge and lets mouse and keyboard choose one.
 * Both inputs go through SetTabIndex, where OnChange can refuse the switch before fTabIndex
 * changes. Painting and hit testing share TabRect, so they agree on where each tab lies. The
 * dotted focus frame uses a cached pattern that is rebuilt when the palette or style changes.
 */
#include "QUBTabSet.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
int TextWidth(const QFont& f, const QString& s) { return QFontMetrics(f).horizontalAdvance(s); }
} // namespace

TQUBTabSet::TQUBTabSet(QWidget* owner) : QWidget(owner)
{
    // Qt gives no focus on a click under this policy; mousePressEvent decides that itself.
    setFocusPolicy(Qt::TabFocus);
    UpdateHeights();
    BuildFocusPattern();
}

void TQUBTabSet::UpdateHeights()
{
    // Without a parent the heights stay as they are; the ParentChange event brings the call back
    // later.
    if (!parentWidget())
        return;
    fTabHeight = QFontMetrics(font()).height() + 7;
    setFixedHeight(fTabHeight + 2);
}

void TQUBTabSet::BuildFocusPattern()
{
    // Checkerboard of black on the selected tab's colour: pixels whose x and y differ in
    // parity are black.
    QImage img(8, 8, QImage::Format_RGB32);
    // Must be the colour paintEvent fills the selected tab with, or the gaps between the black
    // dots would show.
    const QColor sel = palette().color(QPalette::Base);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixelColor(x, y, (x % 2) != (y % 2) ? QColor(Qt::black) : sel);
    fFocusPattern = QPixmap::fromImage(img);
}

void TQUBTabSet::SetTabs(const QStringList& tabs)
{
    fTabs = tabs;
    // Index 4 with three tabs left becomes 2, and an empty list gives -1, no tab. OnChange is not
    // called for this.
    if (fTabIndex >= int(fTabs.size()))
        fTabIndex = int(fTabs.size()) - 1;
    update();
}

void TQUBTabSet::SetTabIndex(int index)
{
    // -1 is accepted and selects no tab. The current index returns early, so OnChange hears only
    // of real changes.
    if (index < -1 || index >= int(fTabs.size()) || index == fTabIndex)
        return;
    bool allow = true;
    // fTabIndex still holds the old tab while the handler runs.
    if (OnChange)
        OnChange(this, index, allow);
    if (!allow)
        return;
    fTabIndex = index;
    update();
}

void TQUBTabSet::SetAutoTabWidth(bool on)
{
    fAutoTabWidth = on;
    update();
}

void TQUBTabSet::SetStartMargin(int m)
{
    fStartMargin = m;
    update();
}

void TQUBTabSet::SetSoftTop(bool on)
{
    fSoftTop = on;
    update();
}

int TQUBTabSet::MeasureTab(int i) const
{
    if (fTabs.isEmpty() || i < 0 || i >= int(fTabs.size()))
        return 0;
    // Text widths of 20 and 35 give tabs of 26 and 41 here, but 41 for both with the common width
    // below.
    if (fAutoTabWidth)
        return TextWidth(font(), fTabs[i]) + 6;
    int widest = 0;
    for (const QString& t : fTabs)
        widest = std::max(widest, TextWidth(font(), t));
    return widest + 6;
}

QRect TQUBTabSet::TabRect(int i) const
{
    // Tabs join without gaps: a margin of 5 and two tabs of 41 put the third at 87.
    int x = fStartMargin;
    for (int k = 0; k < i; ++k)
        x += MeasureTab(k);
    return QRect(x, 0, MeasureTab(i), fTabHeight);
}

// Gives -1 in the start margin, behind the last tab and in the two pixel rows below the tabs.
int TQUBTabSet::TabAt(const QPoint& p) const
{
    for (int i = 0; i < int(fTabs.size()); ++i)
        if (TabRect(i).contains(p))
            return i;
    return -1;
}

void TQUBTabSet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(0, 0, width() - 1, 0); // the line the tabs hang from
    p.setFont(font());
    for (int i = 0; i < int(fTabs.size()); ++i) {
        const QRect r = TabRect(i);
        const bool sel = i == fTabIndex;
        if (sel) {
            // The fill starts at y 0 and covers the top line, so the selected tab is open towards
            // what lies above.
            p.fillRect(r.adjusted(0, 0, 0, 0), pal.color(QPalette::Base));
            p.setPen(pal.color(QPalette::Shadow));
            p.drawLine(r.left(), r.top(), r.left(), r.bottom());
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        } else {
            p.setPen(pal.color(QPalette::Dark));
            p.drawLine(r.right(), r.top() + 2, r.right(), r.bottom() - 2);
        }
        if (sel && hasFocus()) {
            const QRect f(QPoint(r.left() + 2, r.top() + 2), QPoint(r.right(), r.bottom() - 3));
            QBrush b(fFocusPattern);
            // The pattern is anchored to the frame's corner, so the dots look the same on each
            // tab.
            p.setBrushOrigin(f.topLeft());
            p.fillRect(QRect(f.left(), f.top(), f.width() - 1, 1), b);
            p.fillRect(QRect(f.left(), f.bottom() - 1, f.width() - 1, 1), b);
            p.fillRect(QRect(f.left(), f.top(), 1, f.height() - 1), b);
            p.fillRect(QRect(f.right() - 1, f.top(), 1, f.height() - 1), b);
        }
        p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                           QPalette::WindowText));
        const int x = r.left() + (r.width() - TextWidth(font(), fTabs[i])) / 2;
        // drawText takes the baseline, so the ascent is added to the 3-pixel top margin.
        p.drawText(QPoint(x, r.top() + 3 + QFontMetrics(font()).ascent()), fTabs[i]);
    }
}

void TQUBTabSet::keyPressEvent(QKeyEvent* e)
{
    const int last = int(fTabs.size()) - 1;
    int i = fTabIndex;
    switch (e->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_Home: i = 0; break;
    case Qt::Key_PageDown:
    case Qt::Key_End: i = last; break;
    case Qt::Key_Left:
    case Qt::Key_Up: --i; break;
    case Qt::Key_Right:
    case Qt::Key_Down: ++i; break;
    default: QWidget::keyPressEvent(e); return;
    }
    // Clamping stops the arrows at the ends instead of wrapping. With no tab selected, Left gives
    // -2 and Right 0, and both choose the first tab.
    if (last >= 0)
        SetTabIndex(std::clamp(i, 0, last));
    e->accept();
}

void TQUBTabSet::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    // A click on another tab only switches to it; a click on the tab that was already selected
    // takes the focus. With fFocusOnNewTab the index is read again after the switch, so a new tab
    // takes the focus at once, unless OnChange refused it.
    int before = fTabIndex;
    const QPoint pos = e->position().toPoint();
    const int hit = TabAt(pos);
    if (hit >= 0) {
        SetTabIndex(hit);
        if (OnClick)
            OnClick(this);
    }
    if (fFocusOnNewTab)
        before = fTabIndex;
    if (hasFocus())
        return;
    bool take = hit >= 0 && hit == before;
    // Beside the row, left of the first tab or right of the last, a click takes the focus too,
    // except in the top two pixel rows.
    if (hit < 0 && !fTabs.isEmpty() && pos.y() >= 2) {
        const QRect first = TabRect(0), last = TabRect(int(fTabs.size()) - 1);
        take = pos.x() < first.left() || pos.x() >= last.left() + last.width();
    }
    if (take)
        setFocus(Qt::MouseFocusReason);
}

void TQUBTabSet::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    update();
}

void TQUBTabSet::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
}

void TQUBTabSet::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) {
        BuildFocusPattern();
        update();
    } else if (e->type() == QEvent::FontChange || e->type() == QEvent::ParentChange) {
        // Font and parent both feed into UpdateHeights, which also fixes the widget's height.
        UpdateHeights();
    }
}

bool TQUBTabSet::event(QEvent* e)
{
    // The system colours changed: the focus pattern takes the new selected-tab colour.
    if (e->type() == QEvent::ApplicationPaletteChange)
        BuildFocusPattern();
    return QWidget::event(e);
}
