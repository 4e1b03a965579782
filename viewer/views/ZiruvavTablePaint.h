#pragma once
// Painting of the table's cells from the markers inside their texts: backgrounds,
// tints of skipped, used and Total cells, alignment, two-line and vertical headings,
// subscripted parameter labels, use marks, the UNDER arrow, the cell lines of fixed
// and value cells, and the dotted frame of the current cell.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QRect>

class QPainter;
class QPalette;

namespace ziruvav {

class TTableSheet;

// The colours and pictures of the table, derived from the system colours.
struct TTableLook {
    QColor Window, WindowText, BtnFace, BtnHighlight, Highlight, HighlightText;
    QColor SkippedTint, UseTint, SumTint;
    QImage FocusPatternFocused, FocusPatternUnfocused;   // 8 x 8
    QPixmap UnderMark, UnderMarkFocused;                 // the red arrow, and in the highlight text colour
    QPixmap CheckMark, NoCheckMark;                      // the main window's use-mark pictures (may be null)

    // The tints: the window colour with each component reduced by 31 modulo 256
    // (all three for skipped values, blue for the use column and row, red for Totals).
    void UpdateColors(const QPalette& palette);
    // The two 8 x 8 patterns of the focus frame.
    void BuildFocusPatterns();
    // The UNDER arrow: 5 px wide, as high as the font, its tip at the text baseline.
    void BuildUnderMark(const QFont& font);

    static QColor ReduceBy31(const QColor& c, bool red, bool green, bool blue);
};

// Paints one cell of the sheet's grid; focused: the grid has the keyboard focus.
void DrawTableCell(QPainter& painter, const TTableSheet& sheet, const TTableLook& look, int col, int row,
                   const QRect& rect, bool selected, bool focused);

} // namespace ziruvav
