/*
 * Paints the measurement button's start and stop glyphs on small transparent canvases, and builds
 * the program icon by handing colours and a text to a shared meter drawing.
 */
#include "RTM6xGlyphs.h"

#include "ProgramIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace rtm6x {

namespace {
QPixmap Canvas(int w, int h)
{
    QPixmap pm(w, h);
    // A new QPixmap holds undefined pixels; without this fill the area around the shapes would
    // show garbage.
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

QImage ProgramIconImage(int size)
{
    return MeterProgramIconImage(size, QColor(40, 60, 110), QColor(220, 230, 160), QColor(60, 40, 0),
                                 QStringLiteral("6x"));
}

QIcon ProgramIcon() { return IconOfSizes(ProgramIconImage); }

} // namespace rtm6x
