/*
 * Paints one grid cell in layers: background, text or picture, the range arrow, the lines, and
 * last the focus frame, so later layers lie over earlier ones. DrawTableCell reads the text from
 * the sheet's model, lets ParseCellText take it apart and draws with the colours and pictures held
 * in TTableLook. UpdateColors has to run before BuildFocusPatterns and BuildUnderMark, because
 * they use the colours it sets, and both must run again after the palette changes. Some lines fall
 * on pixels of a neighbouring cell, so neighbours draw shared edges twice to be independent of the
 * painting order.
 */
#include "ZiruvavTablePaint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include "ZiruvavFun.h"
#include "ZiruvavTableMarkers.h"
#include "ZiruvavTableSheet.h"

namespace ziruvav {

QColor TTableLook::ReduceBy31(const QColor& c, bool red, bool green, bool blue)
{
    // The subtraction wraps: 255 becomes 224, but 20 becomes 245, so a dark channel turns bright
    // and still differs from the original.
    auto down = [](int v) { return (v - 31 + 256) % 256; };
    return QColor(red ? down(c.red()) : c.red(), green ? down(c.green()) : c.green(),
                  blue ? down(c.blue()) : c.blue());
}

void TTableLook::UpdateColors(const QPalette& palette)
{
    Window = palette.color(QPalette::Base);
    WindowText = palette.color(QPalette::Text);
    BtnFace = palette.color(QPalette::Button);
    BtnHighlight = palette.color(QPalette::Light);
    Highlight = palette.color(QPalette::Highlight);
    HighlightText = palette.color(QPalette::HighlightedText);
    // On a white base this gives (224, 224, 224) for skipped values, (255, 255, 224) for the use
    // column and (224, 255, 255) for totals.
    SkippedTint = ReduceBy31(Window, true, true, true);
    UseTint = ReduceBy31(Window, false, false, true);
    SumTint = ReduceBy31(Window, true, false, false);
}

void TTableLook::BuildFocusPatterns()
{
    FocusPatternFocused = QImage(8, 8, QImage::Format_RGB32);
    FocusPatternUnfocused = QImage(8, 8, QImage::Format_RGB32);
    FocusPatternFocused.fill(Highlight);
    FocusPatternUnfocused.fill(Window);
    const QColor inverse = InvertColor(Highlight);
    // Pixels whose x and y are both even or both odd take the second colour, giving a one-pixel
    // checkerboard. The even side of 8 lets the tiles join without a seam.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x % 2) == (y % 2)) {
                FocusPatternFocused.setPixelColor(x, y, inverse);
                FocusPatternUnfocused.setPixelColor(x, y, Qt::black);
            }
}

void TTableLook::BuildUnderMark(const QFont& font)
{
    const QFontMetrics fm(font);
    // At least one pixel high, since an image of height 0 would be null.
    const int height = std::max(fm.height(), 1);
    const int ascent = fm.ascent(), descent = fm.descent();
    auto build = [&](const QColor& colour) {
        QImage img(5, height, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        // Small fonts can put rows outside the image, for example descent - 1 when the descent is
        // 0, so such pixels are dropped.
        auto put = [&](int x, int y) {
            if (x >= 0 && x < 5 && y >= 0 && y < height)
                img.setPixelColor(x, y, colour);
        };
        // Draws an arrow pointing down. With ascent 12 and descent 3 the shaft runs from row 2 to
        // row 11, row 9 is five pixels wide and row 10 three, and the end of the shaft is the tip.
        for (int y = descent - 1; y < ascent; ++y)
            put(2, y);
        for (int x = 0; x < 5; ++x)
            put(x, ascent - 3);
        for (int x = 1; x < 4; ++x)
            put(x, ascent - 2);
        return QPixmap::fromImage(img);
    };
    UnderMark = build(Qt::red);
    // The current cell can have a red background, on which the red arrow would vanish.
    UnderMarkFocused = build(HighlightText);
}

namespace {

const QColor kGrey(128, 128, 128);

void HLine(QPainter& p, const QColor& c, int x0, int x1, int y)
{
    // Both ends are drawn, so equal ends give one pixel; a reversed pair draws nothing.
    if (x1 < x0)
        return;
    p.fillRect(QRect(x0, y, x1 - x0 + 1, 1), c);
}

void VLine(QPainter& p, const QColor& c, int x, int y0, int y1)
{
    if (y1 < y0)
        return;
    p.fillRect(QRect(x, y0, 1, y1 - y0 + 1), c);
}

void DrawFocusFrame(QPainter& p, const QRect& r, const QImage& pattern)
{
    p.save();
    // The pattern starts at the cell's corner, so the frame looks the same wherever the cell lies.
    // The restore brings the caller's brush origin back.
    p.setBrushOrigin(r.topLeft());
    const QBrush brush(pattern);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), brush);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), brush);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), brush);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), brush);
    p.restore();
}

// Draws text with its top at y, clipped to the cell.
void TextAt(QPainter& p, const QRect& clip, int x, int y, const QString& text)
{
    p.save();
    // Intersecting keeps a clip the painter already has, instead of replacing it.
    p.setClipRect(clip, Qt::IntersectClip);
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), text);
    p.restore();
}

} // namespace

void DrawTableCell(QPainter& p, const TTableSheet& sheet, const TTableLook& look, int col, int row,
                   const QRect& cellRect, bool selected, bool focused)
{
    const TGridState& g = sheet.Grid;
    const TTableModel& m = sheet.Model;
    const QString& raw = m.Cell(col, row);
    TCellText cell = ParseCellText(raw);
    // Judged by the raw text: a cell holding nothing but a marker is not empty, so it keeps its
    // tint and lines although it shows no text.
    const bool empty = raw.isEmpty();
    const bool inMerge = sheet.MergeArea.Contains(col, row);
    const bool fixedLooking = col < g.FixedCols || row < g.FixedRows || col == sheet.LabelColumn || inMerge;
    const bool useColumn = sheet.UseColumn == 1 && col == g.FixedCols;
    const bool useRow = sheet.UseRow == 1 && row == g.FixedRows;

    QRect rect = cellRect;
    if (inMerge) {
        // The area shows its top-left cell's text; the marks stay this cell's.
        const TGridArea& a = sheet.MergeArea;
        const uint32_t marks = cell.Marks;
        cell = ParseCellText(m.Cell(a.Left, a.Top));
        cell.Marks = marks;
        const QRect tl = g.CellRect(a.Left, a.Top);
        const QRect br = g.CellRect(a.Right, a.Bottom);
        // Without both corners on screen the rectangle stays the cell's own, and each cell of the
        // area draws the text for itself. Otherwise each of them repaints the whole area with the
        // same text.
        if (!tl.isEmpty() && !br.isEmpty())
            rect = QRect(tl.topLeft(), QPoint(br.right(), br.top() + g.RowHeight(a.Bottom) - 1));
    }

    // Background of the whole cell.
    QColor bg;
    // The first match wins: a fixed look or an empty cell hides all tints, and a skipped value
    // outranks a total.
    if (fixedLooking || cell.Has(cmFix) || empty)
        bg = look.BtnFace;
    else if (cell.Has(cmNotUse))
        bg = look.SkippedTint;
    else if (cell.Has(cmSum))
        bg = look.SumTint;
    else if (useColumn)
        bg = look.UseTint;
    else
        bg = look.Window;
    // Leaves out the last pixel column and row, where the cell lines go. With cmCutRect that strip
    // is not filled at all.
    const QRect inner(rect.left(), rect.top(), rect.width() - 1, rect.height() - 1);
    p.fillRect(cell.Has(cmCutRect) ? inner : rect, bg);

    // Colours of the text.
    QColor fg = look.WindowText;
    // A fixed-looking or empty cell never takes the highlight colours, though it can still get the
    // focus frame at the end.
    const bool current = selected && focused && !(fixedLooking || cell.Has(cmFix) || empty);
    if (fixedLooking || cell.Has(cmFix) || empty) {
        bg = look.BtnFace;
    } else if (current) {
        fg = look.HighlightText;
        // On the current cell the alarm colour moves from the text to the background. Red and blue
        // cannot both be set, as StripCellMarkers drops red when it finds blue.
        bg = cell.Has(cmRed) ? QColor(Qt::red) : cell.Has(cmBlue) ? QColor(Qt::blue) : look.Highlight;
    } else {
        fg = cell.Has(cmRed) ? QColor(Qt::red) : cell.Has(cmBlue) ? QColor(Qt::blue) : look.WindowText;
        bg = cell.Has(cmNotUse) ? look.SkippedTint
             : (useColumn || useRow) ? look.UseTint
             : cell.Has(cmSum)       ? look.SumTint
                                     : look.Window;
    }
    // Covers the first fill except for the edge strip, which therefore keeps its ordinary colour
    // around a highlighted cell.
    p.fillRect(inner, bg);
    p.setPen(fg);
    p.setFont(sheet.GridFont());
    const QFontMetrics fm(sheet.GridFont());
    const int w = inner.width(), h = inner.height();

    // The text.
    const bool subscriptLabel = (col < g.FixedCols || col == sheet.LabelColumn) && cell.Line1.size() >= 2
                                && !cell.TwoLines
                                && (cell.Line1.startsWith(QLatin1Char('L')) || cell.Line1.startsWith(QLatin1Char('E')));
    if (cell.TwoLines) {
        // The spare height is halved: with h 40 and lines of 15, v is 5 and the lines start at 5
        // and 20. When they do not fit, v is negative, the lines overlap and TextAt clips them.
        const int v = (h - 2 * fm.height()) / 2;
        TextAt(p, inner, inner.left() + CellTextLeft(cell, w, fm.horizontalAdvance(cell.Line1)) + 1,
               inner.top() + v, cell.Line1);
        TextAt(p, inner, inner.left() + CellTextLeft(cell, w, fm.horizontalAdvance(cell.Line2)) + 1,
               inner.top() + inner.height() - v - fm.height(), cell.Line2);
    } else if (cell.Has(cmCheck) || cell.Has(cmNoCheck)) {
        const QPixmap& pic = cell.Has(cmCheck) ? look.CheckMark : look.NoCheckMark;
        // Without a picture the cell shows just its background.
        if (!pic.isNull())
            p.drawPixmap(inner.left() + (w - pic.width()) / 2, inner.top() + (h - pic.height()) / 2, pic);
    } else if (cell.Has(cmVertical)) {
        p.setBackgroundMode(Qt::TransparentMode);
        p.setBrush(Qt::NoBrush);
        VerticalTextOut(&p, inner.left() + (w - fm.height() + 1) / 2, inner.top() + (h + 1) / 2, 1, cell.Line1);
    } else if (cell.Has(cmPaintIndex)) {
        const QFont small(QStringLiteral("Small Fonts"), 7, sheet.GridFont().weight(), sheet.GridFont().italic());
        const QFont main = sheet.GridFont();
        // Measured with the same two fonts that draw it, so that the alignment holds. The clip is
        // set by hand because this text does not go through TextAt.
        const QSize ext = MarkupTextExtent(&p, cell.Line1, &main, &small);
        p.save();
        p.setClipRect(inner, Qt::IntersectClip);
        MarkupTextOut(&p, inner.left() + CellTextLeft(cell, w, ext.width()) + 1, inner.top() + (h - ext.height()) / 2,
                      &main, &small, cell.Line1);
        p.restore();
    } else if (subscriptLabel) {
        // A label such as "Lmax" is drawn as "L" in the grid font and "max" in SmallFont, shifted
        // by SubscriptOffset. The start comes from the width of the whole label in the grid font,
        // so a centred or right-aligned label is placed by that width and not by the drawn one.
        const int x = inner.left() + CellTextLeft(cell, w, fm.horizontalAdvance(cell.Line1));
        const int y = inner.top() + (h - fm.height()) / 2;
        const QString first = cell.Line1.left(1);
        TextAt(p, inner, x, y, first);
        p.setFont(sheet.SmallFont());
        TextAt(p, inner, x + fm.horizontalAdvance(first) + 1, y + sheet.SubscriptOffset(), cell.Line1.mid(1));
        p.setFont(sheet.GridFont());
    } else if (!cell.Line1.isEmpty()) {
        TextAt(p, inner, inner.left() + CellTextLeft(cell, w, fm.horizontalAdvance(cell.Line1)) + 1,
               inner.top() + (h - fm.height()) / 2, cell.Line1);
    }

    // The UNDER arrow.
    if (cell.Has(cmUnder)) {
        const QPixmap& arrow = current ? look.UnderMarkFocused : look.UnderMark;
        // Stands 3 pixels from the left edge whatever the alignment, and lies over a text that
        // reaches there.
        p.drawPixmap(inner.left() + 3, inner.top() + (h - arrow.height()) / 2, arrow);
    }

    // Cell lines.
    const int L = rect.left(), T = rect.top(), R = rect.right(), B = rect.bottom();
    const bool history = sheet.IsHistory();
    // At least 1, because it divides below.
    const int p0 = std::max(sheet.ParamsPerSample(), 1);
    const int d = row - sheet.FirstDataRow();
    // In a history the rows form groups of p0. With p0 3 and the first data row 2, row 5 has d 3
    // and opens a group, while row 7 has d 5 and closes it. Heading rows have a negative d, hence
    // the test before the remainder.
    const bool groupTop = row == 0 || (!empty && (!history || (d >= 0 && d % p0 == 0)));
    const bool nextHasText = row + 1 < g.RowCount && !m.Cell(col, row + 1).isEmpty();
    const bool groupBottom = !history || row == g.RowCount - 1 || row < g.FixedRows
                             || (!empty && d >= 0 && (d + 1) % p0 == 0);
    const bool lastCol = col == g.ColCount - 1;
    // Empty cells of the use row still get lines in the first column, the first column after the
    // use column and the last one.
    const bool linesForEmpty = useRow && (col == 0 || col == g.FixedCols + sheet.UseColumn || lastCol);
    if (!cell.Has(cmNoFrame) && (!empty || linesForEmpty)) {
        if (fixedLooking) {
            QColor pen = look.BtnHighlight;
            if (col == 0) {
                VLine(p, Qt::black, L, T, B);
                VLine(p, look.BtnHighlight, L + 1, T, B);
            } else {
                VLine(p, look.BtnHighlight, L, T, B);
            }
            if (groupTop) {
                if (row == 0) {
                    HLine(p, Qt::black, L, R - 1, T);
                    HLine(p, look.BtnHighlight, L + 1, R - 1, T + 1);
                } else {
                    HLine(p, look.BtnHighlight, L + 1, R - 1, T);
                    // An empty cell above draws no frame of its own, so this cell adds the dark
                    // line on that cell's bottom pixel row.
                    if (row > 0 && m.Cell(col, row - 1).isEmpty())
                        HLine(p, Qt::black, L, R - 1, T - 1);
                }
            }
            // Cells of the use row have no right line except in the last column, so they run
            // together as one strip; their bottom line then keeps the light colour.
            if (!(useRow && !lastCol)) {
                VLine(p, Qt::black, R, T, B);
                pen = Qt::black;
            }
            if (groupBottom)
                HLine(p, pen, L, R, B);
        } else {
            VLine(p, kGrey, R, T, B);
            if (groupBottom)
                HLine(p, kGrey, L, R, B);
        }
    }
    const TGridArea& area = sheet.MergeArea;
    // The fill of the whole area wipes what was drawn there, so each cell draws its own stretch of
    // the top edge again.
    if (inMerge) {
        HLine(p, Qt::black, cellRect.left(), cellRect.right(), T - 1);
        HLine(p, look.BtnHighlight, cellRect.left(), cellRect.right(), T);
        if (area.Left == 0) {
            VLine(p, Qt::black, L, T - 1, B);
            VLine(p, look.BtnHighlight, L + 1, T - 1, B);
        }
    }
    // The row above repeats the black line, which lies on its own bottom pixels, so it survives
    // whichever row is painted last.
    if (area.IsSet() && row == area.Top - 1 && row > 0 && col >= area.Left && col <= area.Right)
        HLine(p, Qt::black, cellRect.left(), cellRect.right() + 1, B);
    // In a history the rows past the shown records count as footer: with p0 3 and 4 records, that
    // is from d 12 on.
    const bool footerRow = !history || d >= p0 * sheet.ShownRecordCount;
    if (row == g.RowCount - 1 && !empty && footerRow)
        HLine(p, fixedLooking ? QColor(Qt::black) : kGrey, L, R + 1, T - 1);
    // The counterpart of the dark line that a filled cell draws above itself: the empty cell puts
    // the same edge on its own bottom row.
    if (empty && nextHasText) {
        const bool black = fixedLooking || (area.IsSet() && row + 1 == area.Top && col >= area.Left && col <= area.Right);
        HLine(p, black ? QColor(Qt::black) : kGrey, L, R + 1, B);
    }
    // The use row draws no right line on this cell above, so once scrolling has reached the first
    // band column the edge of the fixed part is drawn here.
    if (useRow && col == g.FixedCols - 1 && g.LeftCol >= sheet.FirstBandColumn())
        VLine(p, Qt::black, R, T, B);

    // Drawn on the inner rectangle, so the lines on the right and bottom stay visible. Cells of
    // the merged area get no frame.
    if (selected && !inMerge)
        DrawFocusFrame(p, inner, focused ? look.FocusPatternFocused : look.FocusPatternUnfocused);
}

} // namespace ziruvav
