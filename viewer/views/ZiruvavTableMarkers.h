#pragma once
// The texts of the table's cells: visible text, an optional second line after CR LF,
// an optional alignment suffix ("|" letter indent "|") and inline markers that switch
// colours, marks, frames and special drawing. The writers of the cells and the cell
// painter share these names; everything here is plain text work.
#include <QString>
#include <cstdint>

namespace ziruvav {

namespace cellmark {
extern const char* const Red;        // "_clRED_": alarm (OVER set)
extern const char* const Blue;       // "_clBLUE_": blue text, wins over red
extern const char* const Sum;        // "_clSUM_": a Total cell
extern const char* const NotUse;     // "_notUse_": value not in use
extern const char* const Under;      // "_UNDER_": level below the measurement range
extern const char* const Vertical;   // "_Vertical_": heading turned by a quarter
extern const char* const NoFrame;    // "_NoFrame_": no cell lines
extern const char* const CutRect;    // "_CutRect_": keep the right and bottom edge
extern const char* const Fix;        // "_clFIX_": fixed-looking background
extern const char* const PaintIndex; // "_PaintIndex_": markup text
extern const char* const Check;      // "_Check_": the whole text, in use
extern const char* const NoCheck;    // "_NoCheck_": the whole text, skipped
} // namespace cellmark

enum TCellMark : uint32_t {
    cmRed = 1u << 0,
    cmBlue = 1u << 1,
    cmSum = 1u << 2,
    cmNotUse = 1u << 3,
    cmUnder = 1u << 4,
    cmVertical = 1u << 5,
    cmNoFrame = 1u << 6,
    cmCutRect = 1u << 7,
    cmFix = 1u << 8,
    cmPaintIndex = 1u << 9,
    cmCheck = 1u << 10,
    cmNoCheck = 1u << 11,
};

// A cell text taken apart.
struct TCellText {
    uint32_t Marks = 0;
    QString Text;          // the markers and the suffix removed (both lines with CR LF)
    QString Line1, Line2;  // split at the first CR LF; Line2 empty for one line
    bool TwoLines = false;
    QChar Align = QLatin1Char('L'); // 'L', 'C' or 'R' (any other letter counts as L)
    int Indent = 2;
    bool Has(uint32_t m) const { return (Marks & m) != 0; }
};

// Removes each marker at its first occurrence, in the fixed order (red, blue, sum,
// not in use, under, vertical, no frame, cut, fixed, markup), then recognises the
// check marks as the whole remaining text. Blue cancels red.
QString StripCellMarkers(const QString& text, uint32_t* marks);
// Markers, then the alignment suffix, then the two lines.
TCellText ParseCellText(const QString& text);
// The x offset of a text of width textWidth in a cell of width cellWidth.
int CellTextLeft(const TCellText& cell, int cellWidth, int textWidth);

// The plain mark texts written where the main window has no check-mark pictures.
inline QString PlainUsedMark() { return QStringLiteral("+|C0|"); }
inline QString PlainSkippedMark() { return QStringLiteral("-|C0|"); }
// A use mark: holds "_Check_" or "_NoCheck_", or begins with a plain mark.
bool IsUseMark(const QString& text);

} // namespace ziruvav
