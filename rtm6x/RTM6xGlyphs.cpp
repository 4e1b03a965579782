#include "RTM6xGlyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace rtm6x {

namespace {
QPixmap Canvas(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}
} // namespace

QIcon Glyph(TGlyph which)
{
    QPixmap pm = Canvas(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen ink(QColor(30, 30, 30), 1.2);
    switch (which) {
    case TGlyph::Memory:          // a memory chip
        p.setPen(ink);
        p.setBrush(QColor(90, 90, 110));
        p.drawRect(QRectF(3.5, 2.5, 9, 11));
        for (int y = 4; y <= 12; y += 3) {
            p.drawLine(QPointF(1, y), QPointF(3.5, y));
            p.drawLine(QPointF(12.5, y), QPointF(15, y));
        }
        break;
    case TGlyph::History:         // a time history
        p.setPen(ink);
        p.drawLine(QPointF(1.5, 1), QPointF(1.5, 14.5));
        p.drawLine(QPointF(1.5, 14.5), QPointF(15, 14.5));
        p.setPen(QPen(QColor(0, 90, 200), 1.5));
        p.drawPolyline(QPolygonF({QPointF(2, 11), QPointF(5, 6), QPointF(8, 9), QPointF(11, 3), QPointF(14, 7)}));
        break;
    case TGlyph::Clock:
        p.setPen(ink);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 8), QPointF(8, 3.5));
        p.drawLine(QPointF(8, 8), QPointF(11.5, 9.5));
        break;
    case TGlyph::Calibration:     // a calibrator on a microphone
        p.setPen(ink);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(5.5, 1.5, 5, 8));
        p.setBrush(QColor(60, 60, 60));
        p.drawRect(QRectF(6.5, 9.5, 3, 5));
        break;
    case TGlyph::Service:
        p.setPen(QPen(QColor(150, 20, 20), 2));
        p.drawLine(QPointF(3, 13), QPointF(10, 6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(9, 2, 5, 5));
        break;
    case TGlyph::Traffic:
        p.setPen(ink);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(QPen(QColor(0, 120, 0), 1));
        for (int y = 5; y <= 11; y += 3)
            p.drawLine(QPointF(3.5, y), QPointF(12.5, y));
        break;
    case TGlyph::Auto:
        p.setPen(QPen(QColor(0, 110, 0), 1.6));
        p.drawArc(QRectF(2, 2, 12, 12), 30 * 16, 280 * 16);
        p.setBrush(QColor(0, 110, 0));
        p.drawPolygon(QPolygonF({QPointF(11, 1.5), QPointF(15, 4.5), QPointF(10.5, 6)}));
        break;
    case TGlyph::StartMeas:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 150, 0));
        p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)}));
        break;
    case TGlyph::StopMeas:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 0, 0));
        p.drawRect(QRectF(3, 3, 10, 10));
        break;
    }
    return QIcon(pm);
}

QIcon LanguageGlyph(int lang)
{
    QPixmap pm = Canvas(20, 14);
    QPainter p(&pm);
    if (lang == 0) {
        p.fillRect(QRect(0, 1, 20, 6), Qt::white);
        p.fillRect(QRect(0, 7, 20, 6), QColor(220, 20, 60));
    } else {
        p.fillRect(QRect(0, 1, 20, 12), QColor(1, 33, 105));
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(0, 1, 19, 12);
        p.drawLine(0, 12, 19, 1);
        p.setPen(QPen(QColor(200, 16, 46), 1));
        p.drawLine(0, 1, 19, 12);
        p.drawLine(0, 12, 19, 1);
        p.fillRect(QRect(8, 1, 4, 12), Qt::white);
        p.fillRect(QRect(0, 5, 20, 4), Qt::white);
        p.fillRect(QRect(9, 1, 2, 12), QColor(200, 16, 46));
        p.fillRect(QRect(0, 6, 20, 2), QColor(200, 16, 46));
    }
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 1, 19, 11));
    return QIcon(pm);
}

QPixmap LogoPixmap()
{
    QPixmap pm = Canvas(72, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 20, 30));
    p.drawEllipse(QRectF(1, 3, 10, 10));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(4, 6, 4, 4));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0, 40, 120));
    p.drawText(QRect(13, 0, 59, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TAVORIX"));
    return pm;
}

QIcon ProgramIcon()
{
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
