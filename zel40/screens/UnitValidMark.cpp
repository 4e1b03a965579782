/*
 * Paints a 10 by 10 pixel mark as a plus, a minus or a question mark, chosen by two flags. A
 * setter asks for a repaint only when its flag really changes, and in paintEvent the unknown flag
 * wins over the valid one.
 */
#include "UnitValidMark.h"

#include "OtherObjects.h"

#include <QPainter>

namespace zel40 {

TValidMark::TValidMark(QWidget* owner) : QWidget(owner)
{
    resize(10, 10);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    setPalette(p);
}

void TValidMark::SetValid(bool on)
{
    if (on == valid_)
        return;
    valid_ = on;
    update();
}

void TValidMark::SetUnknown(bool on)
{
    if (on == unknown_)
        return;
    unknown_ = on;
    update();
}

void TValidMark::paintEvent(QPaintEvent*)
{
    if (!parentWidget() || !isVisible())
        return;
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const int w = width(), h = height();
    if (unknown_) {
        TTextMetric m;
        GetFontTextMetrics(font(), m);
        const QString q = QStringLiteral("?");
        const int tw = GetTextWidth(font(), q);
        // Centres the glyph height without the internal leading: Ascent 12 and InternalLeading 2
        // in a height of 10 give top -2, so the baseline lies at 10.
        const int top = (h - (m.Ascent - m.InternalLeading)) / 2 - m.InternalLeading;
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText((w - tw) / 2, top + m.Ascent, q);
        return;
    }
    const QColor c = valid_ ? QColor(0, 128, 0) : QColor(255, 0, 0);
    p.fillRect(0, (h - 1) / 2, w, 2, c);
    if (valid_)
        p.fillRect((w - 1) / 2, 0, 2, h, c);
}

} // namespace zel40
