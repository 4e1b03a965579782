/*
 * Draws the small pictures of the user interface with QPainter and paints the entries of the port
 * list. Each glyph function starts from a transparent pixmap made by Canvas, draws for the
 * requested value and returns the result; nothing is cached, so every call draws again. Pixmaps
 * need a running QGuiApplication, so none of these functions may be used in a static initialiser.
 * The list delegate works separately, taking its colours and indent from the combo box it was
 * given.
 */
#include "ZEL40Glyphs.h"

#include "ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace zel40 {

namespace {

QPixmap Canvas(int w = 16, int h = 16)
{
    // A new QPixmap has undefined content, so it must be filled before anything is drawn; the
    // transparent fill lets the background show around the glyph.
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

QIcon ToolGlyph(TToolGlyph which)
{
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(32, 32, 32);
    switch (which) {
    case TToolGlyph::Memory:   // a memory card
        // Many coordinates in these glyphs end in .5 because a pen of width 1 is centred on its
        // line: at 3.5 it covers exactly the pixel from 3 to 4, while at 3 antialiasing would
        // spread it over two.
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(70, 110, 190));
        p.drawPath([] {
            QPainterPath path;
            path.moveTo(3.5, 1.5);
            path.lineTo(10.5, 1.5);
            path.lineTo(13.5, 4.5);
            path.lineTo(13.5, 14.5);
            path.lineTo(3.5, 14.5);
            path.closeSubpath();
            return path;
        }());
        p.setPen(QPen(QColor(230, 200, 60), 1.2));
        // The steps 5, 7, 9 and 11 give four contacts below the card's upper edge.
        for (int x = 5; x <= 11; x += 2)
            p.drawLine(QPointF(x, 2.5), QPointF(x, 5.5));
        break;
    case TToolGlyph::History:  // a level over time
        p.setPen(QPen(ink, 1));
        p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
        p.drawLine(QPointF(1.5, 1.5), QPointF(1.5, 14.5));
        p.setPen(QPen(QColor(200, 30, 30), 1.5));
        p.drawPolyline(QPolygonF({QPointF(2, 11), QPointF(5, 7), QPointF(8, 10), QPointF(11, 4), QPointF(14, 8)}));
        break;
    case TToolGlyph::Clock:
        p.setPen(QPen(ink, 1.2));
        p.setBrush(QColor(255, 255, 240));
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.drawLine(QPointF(8, 8), QPointF(8, 3.5));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    case TToolGlyph::Calibration: {  // a microphone
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(160, 160, 170));
        p.drawRoundedRect(QRectF(5.5, 1.5, 5, 8), 2.5, 2.5);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 180 and spanning 180 therefore draws the lower half, whose lowest point at y
        // = 4.5 + 8 = 12.5 is where the stem begins.
        p.drawArc(QRectF(3.5, 4.5, 9, 8), 180 * 16, 180 * 16);
        p.drawLine(QPointF(8, 12.5), QPointF(8, 14.5));
        p.drawLine(QPointF(5, 14.5), QPointF(11, 14.5));
        break;
    }
    case TToolGlyph::Resolution: {
        QFont f(QStringLiteral("DejaVu Sans"));
        // A size in pixels keeps the text within the 16 x 16 square whatever the screen's
        // resolution; a size in points would grow with it.
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral(".01"));
        break;
    }
    case TToolGlyph::PortSettings: {  // a plug
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(90, 90, 100));
        p.drawRect(QRectF(3.5, 5.5, 9, 6));
        p.drawLine(QPointF(6, 2), QPointF(6, 5.5));
        p.drawLine(QPointF(10, 2), QPointF(10, 5.5));
        p.drawLine(QPointF(8, 11.5), QPointF(8, 15));
        break;
    }
    case TToolGlyph::NextCommand:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 110, 0));
        p.drawPolygon(QPolygonF({QPointF(3, 3), QPointF(11, 8), QPointF(3, 13)}));
        p.setBrush(ink);
        p.drawRect(QRectF(11.5, 3, 2, 10));
        break;
    case TToolGlyph::Service: {   // a wrench
        p.setPen(QPen(QColor(80, 80, 90), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 12), QPointF(10, 6));
        p.setPen(QPen(QColor(80, 80, 90), 1.5));
        p.setBrush(Qt::NoBrush);
        // The arc runs from -60 to 210 degrees and leaves a quarter open at the lower left, where
        // the handle meets the jaw.
        p.drawArc(QRectF(8, 1.5, 6.5, 6.5), -60 * 16, 270 * 16);
        break;
    }
    case TToolGlyph::Traffic: {   // two opposite arrows
        p.setPen(QPen(QColor(0, 0, 160), 1.5));
        p.drawLine(QPointF(2, 5), QPointF(13, 5));
        p.drawLine(QPointF(10, 2.5), QPointF(13, 5));
        p.setPen(QPen(QColor(160, 0, 0), 1.5));
        p.drawLine(QPointF(3, 11), QPointF(14, 11));
        p.drawLine(QPointF(3, 11), QPointF(6, 13.5));
        break;
    }
    }
    return QIcon(pm);
}

QPixmap ButtonGlyph(TButtonGlyph which)
{
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(32, 32, 32);
    switch (which) {
    case TButtonGlyph::StartMeasure:
        p.setPen(QPen(QColor(0, 80, 0), 1));
        p.setBrush(QColor(0, 170, 0));
        p.drawPolygon(QPolygonF({QPointF(4.5, 2.5), QPointF(13.5, 8), QPointF(4.5, 13.5)}));
        break;
    case TButtonGlyph::StopMeasure:
        p.setPen(QPen(QColor(110, 0, 0), 1));
        p.setBrush(QColor(210, 20, 20));
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        break;
    case TButtonGlyph::Settings:   // sliders
        p.setPen(QPen(ink, 1));
        // The lines lie at y = 4.5, 8.5 and 12.5. Each knob is 4 high and starts 2 above its line,
        // so a change to the spacing has to be made in the rectangles below as well.
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(2, 4 + 4 * i + 0.5), QPointF(14, 4 + 4 * i + 0.5));
        p.setBrush(QColor(70, 110, 190));
        p.drawRect(QRectF(9.5, 2.5, 3, 4));
        p.drawRect(QRectF(4.5, 6.5, 3, 4));
        p.drawRect(QRectF(8.5, 10.5, 3, 4));
        break;
    case TButtonGlyph::Refresh:    // a round arrow
        p.setPen(QPen(QColor(0, 90, 160), 1.8));
        p.setBrush(Qt::NoBrush);
        // The arc covers 280 degrees from 60 onwards, leaving a gap of 80 at the right; the
        // arrowhead is placed over the arc's start at the upper edge of that gap.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 90, 160));
        p.drawPolygon(QPolygonF({QPointF(9, 0.5), QPointF(13.5, 3.5), QPointF(9, 6)}));
        break;
    case TButtonGlyph::SetValues:  // a tick
        p.setPen(QPen(QColor(0, 130, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    case TButtonGlyph::CloseWindow: // a cross
        p.setPen(QPen(QColor(170, 20, 20), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    return pm;
}

// The flag fills 20 x 12 pixels, with one row of the canvas left above and below it. Value 0
// selects the two-striped flag, and any other value the one with the crosses.
QIcon LanguageGlyph(int lang)
{
    QPixmap pm = Canvas(20, 14);
    QPainter p(&pm);
    const QRect r(0, 1, 20, 12);
    if (lang == 0) {
        p.fillRect(QRect(r.x(), r.y(), r.width(), 6), Qt::white);
        p.fillRect(QRect(r.x(), r.y() + 6, r.width(), 6), QColor(220, 20, 60));
    } else {
        p.fillRect(r, QColor(1, 33, 105));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 3));
        // The order of drawing makes the picture: white diagonals, thinner red ones on top, then
        // the upright cross over both.
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.topRight());
        p.setPen(QPen(QColor(200, 16, 46), 1));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.topRight());
        // The upright cross consists of whole pixels. White bars 4 wide under red bars 2 wide
        // leave a white edge of one pixel on each side.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(8, r.y(), 4, r.height()), Qt::white);
        p.fillRect(QRect(r.x(), 5, r.width(), 4), Qt::white);
        p.fillRect(QRect(9, r.y(), 2, r.height()), QColor(200, 16, 46));
        p.fillRect(QRect(r.x(), 6, r.width(), 2), QColor(200, 16, 46));
    }
    p.setPen(QColor(96, 96, 96));
    p.setBrush(Qt::NoBrush);
    // With a pen of width 1, drawRect covers one pixel more than the rectangle's width and height,
    // so it is reduced by one to keep the frame on the flag's edge.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    return QIcon(pm);
}

QPixmap LogoPixmap()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    f.setBold(true);
    const QString text = QStringLiteral("TAVORIX");
    // The text is measured first because the pixmap's width depends on it. Of the 14 extra pixels,
    // 13 hold the ring and its gap on the left and one stays free on the right.
    const int w = QFontMetrics(f).horizontalAdvance(text) + 14;
    QPixmap pm = Canvas(w, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 20, 30));
    p.drawEllipse(QRectF(1, 3, 10, 10));
    p.setBrush(Qt::white);
    // The white disc shares the centre (6, 8) with the red one, which leaves a ring 3 pixels
    // thick.
    p.drawEllipse(QRectF(4, 6, 4, 4));
    p.setFont(f);
    p.setPen(QColor(0, 40, 120));
    p.drawText(QRect(13, 0, w - 13, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
    return pm;
}

QImage ProgramIconImage(int size)
{
    return MeterProgramIconImage(size, QColor(60, 70, 90), QColor(150, 220, 150), QColor(0, 60, 0),
                                 QStringLiteral("40"));
}

QIcon ProgramIcon() { return IconOfSizes(ProgramIconImage); }

// Keeps the width worked out by the base class and replaces only the height, which is 16 until
// SetItemHeight is called.
QSize TPortItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(itemHeight_);
    return s;
}

// Draws the whole item without calling the base class, so icons, check marks and focus frames do
// not appear.
void TPortItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The combo is also the delegate's parent, so the delegate is deleted along with it and does
    // not outlive this pointer. Without a combo the view's palette and an indent of 2 are used.
    const QPalette& pal = combo_ ? combo_->palette() : option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const bool enabled = option.state & QStyle::State_Enabled;
    // The view goes on using this painter for other items, so the pen set here must be undone by
    // the restore at the end.
    p->save();
    p->fillRect(option.rect, pal.color(selected ? QPalette::Highlight : QPalette::Base));
    p->setPen(pal.color(!enabled ? QPalette::Disabled : QPalette::Active,
                        selected ? QPalette::HighlightedText : QPalette::Text));
    // A combo 24 high with items of 16 gives an indent of 4. The lower limit of 0 keeps the text
    // inside the item when the item height exceeds the combo's.
    const int indent = combo_ ? std::max(0, (combo_->height() - itemHeight_) / 2) : 2;
    p->drawText(option.rect.adjusted(indent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                index.data(Qt::DisplayRole).toString());
    p->restore();
}

} // namespace zel40
