/*
 * Paints small button pictures with plain painter calls, so no image files are needed. GlyphIcon
 * asks GlyphPixmap for one picture in colour and one in greys, and Draw does the strokes for both,
 * so the two states share one shape. The coordinates are fixed pixels that assume the 16-pixel
 * square of GlyphSize and do not scale with it.
 */
#include "ZiruvavGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ziruvav {

namespace {

// Coordinates are whole pixels. With the 1-pixel pen a rectangle covers one pixel more than its
// stated width and height, so the 13 x 13 body at (1, 1) reaches column 14; shapes drawn with
// NoPen cover just the stated size.
void Draw(QPainter& p, TGlyph glyph, bool enabled)
{
    const QColor ink = enabled ? QColor(0, 0, 0) : QColor(160, 160, 160);
    const QColor fill = enabled ? QColor(255, 224, 128) : QColor(224, 224, 224);
    const QColor blue = enabled ? QColor(0, 64, 192) : QColor(176, 176, 176);
    const QColor red = enabled ? QColor(192, 0, 0) : QColor(176, 176, 176);
    p.setPen(QPen(ink, 1));
    switch (glyph) {
    case TGlyph::Open:
        p.setBrush(fill);
        p.drawRect(1, 4, 13, 9);
        p.drawRect(1, 2, 5, 2);
        break;
    case TGlyph::Add:
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawRect(7, 2, 3, 12);
        p.drawRect(2, 7, 12, 3);
        break;
    // Nothing is drawn, so the pixmap stays fully transparent.
    case TGlyph::Empty:
        break;
    case TGlyph::Show:
        p.setBrush(Qt::white);
        p.drawRect(1, 2, 13, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawPolygon(QPolygon({QPoint(3, 11), QPoint(7, 6), QPoint(10, 9), QPoint(12, 7), QPoint(13, 11)}));
        p.setBrush(red);
        p.drawEllipse(QPoint(5, 5), 1, 1);
        break;
    case TGlyph::Delete:
        p.setPen(QPen(red, 2));
        p.drawLine(3, 3, 12, 12);
        p.drawLine(12, 3, 3, 12);
        break;
    case TGlyph::Previous:
    case TGlyph::Next: {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        QPolygon arrow = glyph == TGlyph::Previous
                             ? QPolygon({QPoint(11, 2), QPoint(11, 13), QPoint(4, 7)})
                             : QPolygon({QPoint(4, 2), QPoint(4, 13), QPoint(11, 7)});
        p.drawPolygon(arrow);
        break;
    }
    case TGlyph::Copy:
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 8, 10);
        p.drawRect(6, 4, 8, 10);
        break;
    case TGlyph::Print:
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(1, 6, 13, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 7, 4);
        break;
    case TGlyph::Save:
        p.setBrush(blue);
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.drawRect(3, 9, 9, 5);
        break;
    case TGlyph::Close:
        p.setBrush(fill);
        p.drawRect(3, 1, 9, 13);
        p.setBrush(ink);
        p.drawRect(9, 7, 1, 1);
        break;
    }
}

QPixmap GlyphPixmap(TGlyph glyph, bool enabled)
{
    QPixmap pm(GlyphSize, GlyphSize);
    // A new pixmap has undefined contents, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    Draw(p, glyph, enabled);
    return pm;
}

} // namespace

QIcon GlyphIcon(TGlyph glyph)
{
    QIcon icon;
    icon.addPixmap(GlyphPixmap(glyph, true), QIcon::Normal);
    // Without its own Disabled pixmap, Qt would derive one from the Normal picture.
    icon.addPixmap(GlyphPixmap(glyph, false), QIcon::Disabled);
    return icon;
}

} // namespace ziruvav
