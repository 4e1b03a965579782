#include "RTM6xGlyphs.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace rtm6x {

namespace {
QPixmap Canvas(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}
} // namespace

QIcon StartMeasGlyph()
{
    QPixmap pm = Canvas(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 150, 0));
    p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)}));
    return QIcon(pm);
}

QIcon StopMeasGlyph()
{
    QPixmap pm = Canvas(16, 16);
    QPainter p(&pm);
    p.fillRect(QRect(3, 3, 10, 10), QColor(200, 0, 0));
    return QIcon(pm);
}

QIcon ProgramIcon()
{
    // A meter with its display and microphone, "6x" on the display.
    QPixmap pm = Canvas(32, 32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 20), 1.5));
    p.setBrush(QColor(40, 60, 110));
    p.drawRoundedRect(QRectF(8.5, 2.5, 15, 27), 3, 3);
    p.setBrush(QColor(220, 230, 160));
    p.drawRect(QRectF(11.5, 6.5, 9, 7));
    p.setBrush(QColor(200, 200, 200));
    p.drawEllipse(QPointF(16, 24), 3, 3);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(5);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(60, 40, 0));
    p.drawText(QRectF(11.5, 6.5, 9, 7), Qt::AlignCenter, QStringLiteral("6x"));
    return QIcon(pm);
}

} // namespace rtm6x
