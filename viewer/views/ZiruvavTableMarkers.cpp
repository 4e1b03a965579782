/*
 * Takes a cell's text apart into marks, an alignment with an indent, and one or two lines, and
 * turns the alignment into an x offset. ParseCellText lets StripCellMarkers cut the inline markers
 * out first, so the search for the bar and the line split see just what remains; CellTextLeft then
 * works on the parsed result. Nothing is kept between calls.
 */
#include "ZiruvavTableMarkers.h"

namespace ziruvav {

namespace cellmark {
const char* const Red = "_clRED_";
const char* const Blue = "_clBLUE_";
const char* const Sum = "_clSUM_";
const char* const NotUse = "_notUse_";
const char* const Under = "_UNDER_";
const char* const Vertical = "_Vertical_";
const char* const NoFrame = "_NoFrame_";
const char* const CutRect = "_CutRect_";
const char* const Fix = "_clFIX_";
const char* const PaintIndex = "_PaintIndex_";
const char* const Check = "_Check_";
const char* const NoCheck = "_NoCheck_";
} // namespace cellmark

QString StripCellMarkers(const QString& text, uint32_t* marks)
{
    static const struct {
        const char* const* name;
        uint32_t mark;
    } order[] = {
        {&cellmark::Red, cmRed},         {&cellmark::Blue, cmBlue},         {&cellmark::Sum, cmSum},
        {&cellmark::NotUse, cmNotUse},   {&cellmark::Under, cmUnder},       {&cellmark::Vertical, cmVertical},
        {&cellmark::NoFrame, cmNoFrame}, {&cellmark::CutRect, cmCutRect},   {&cellmark::Fix, cmFix},
        {&cellmark::PaintIndex, cmPaintIndex},
    };
    QString s = text;
    uint32_t m = 0;
    // A second copy of the same marker stays in the visible text. Later names are searched in the
    // text already joined by earlier cuts, so the order can matter.
    for (const auto& o : order) {
        const QLatin1String name(*o.name);
        const qsizetype at = s.indexOf(name);
        if (at >= 0) {
            s.remove(at, name.size());
            m |= o.mark;
        }
    }
    if (m & cmBlue)
        m &= ~uint32_t(cmRed);
    // Compared after the cuts, so "_clRED__Check_" becomes a check mark that keeps cmRed.
    if (s == QLatin1String(cellmark::Check)) {
        m |= cmCheck;
        s.clear();
    } else if (s == QLatin1String(cellmark::NoCheck)) {
        m |= cmNoCheck;
        s.clear();
    }
    if (marks)
        *marks = m;
    return s;
}

TCellText ParseCellText(const QString& text)
{
    TCellText c;
    QString s = StripCellMarkers(text, &c.Marks);
    const qsizetype bar = s.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        const qsizetype end = s.indexOf(QLatin1Char('|'), bar + 1);
        // "12.5|C0|" has bars at 4 and 7, so the suffix is "C0" and the text "12.5". Without a
        // closing bar the rest of the text is the suffix; anything after a closing bar is dropped.
        QString suffix = s.mid(bar + 1, end < 0 ? -1 : end - bar - 1);
        s.truncate(bar);
        if (!suffix.isEmpty() && suffix[0].isLetter()) {
            c.Align = suffix[0].toUpper();
            suffix.remove(0, 1);
        }
        bool ok = false;
        const int n = suffix.toInt(&ok);
        // "|R|" leaves no digits, so the conversion fails and the indent is 2.
        c.Indent = ok ? n : 2;
    }
    c.Text = s;
    const qsizetype nl = s.indexOf(QLatin1String("\r\n"));
    if (nl >= 0) {
        c.TwoLines = true;
        c.Line1 = s.left(nl);
        c.Line2 = s.mid(nl + 2);
    } else {
        c.Line1 = s;
    }
    return c;
}

int CellTextLeft(const TCellText& cell, int cellWidth, int textWidth)
{
    // With a cell of 100 and a text of 40, C with indent 0 gives 30 and R with indent 2 gives 58.
    // A text wider than the cell can give a negative offset.
    if (cell.Align == QLatin1Char('C'))
        return (cellWidth - textWidth) / 2 + cell.Indent;
    if (cell.Align == QLatin1Char('R'))
        return cellWidth - textWidth - cell.Indent;
    return cell.Indent;
}

bool IsUseMark(const QString& text)
{
    return text.contains(QLatin1String(cellmark::Check)) || text.contains(QLatin1String(cellmark::NoCheck))
           || text.startsWith(PlainUsedMark()) || text.startsWith(PlainSkippedMark());
}

} // namespace ziruvav
