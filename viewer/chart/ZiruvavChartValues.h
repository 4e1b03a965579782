#pragma once
// The value rules of the chart's controls and dialogs, free of widgets: the steps and
// the snapping of the dB track bar, the levels typed into the dB edit and the limit
// editor, the cleaning of typed numbers, the fit of the viewing range to the data,
// the name of a new band limit and the time texts of the printed cursor table.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace ziruvav {

class TData;

// The locale's decimal separator.
QChar DecimalSeparator();

// ---- Typed numbers ----------------------------------------------------------------------
// How a typed real number is cleaned as the user types. Every "," and "." becomes the
// decimal separator first; then, in this order:
//   - leading characters other than digits and the separator (and "-" with LeadingSign)
//     are removed;
//   - with DropSeparatorAfterSign, a separator right after a leading "-" is removed;
//   - separators after the first are removed;
//   - characters other than digits, the separator, "-" (and "E", "e" with Exponent)
//     are removed;
//   - a "-" after the first position is removed unless it follows "E" or "e" (with
//     Exponent).
struct TNumberTextRules {
    bool LeadingSign = false;
    bool DropSeparatorAfterSign = false;
    bool Exponent = true;
};
// The cleaned text; *removed (when given) the characters removed, *removedBefore those
// that stood before position caretAt.
QString CleanNumberText(const QString& text, const TNumberTextRules& rules, int* removed = nullptr,
                        int caretAt = 0, int* removedBefore = nullptr);
// The text as a finite real with either "," or "." as the decimal separator.
std::optional<double> ReadReal(const QString& text);

// ---- The dB edit and the dB track bar ------------------------------------------------------
// The level (tenths of a dB) of a text typed into the chart's dB edit: every "," and
// "." is the decimal separator, characters other than "-", digits and the separator
// are dropped; empty text gives 10 x showLow - 10 (below the scale); a number is capped
// at showHigh and rounded to tenths. None when the rest is not a number.
std::optional<int> DbEditLevel(const QString& text, int showLow, int showHigh);

// The dB bar: positions 0 (top, showHigh) .. Max; position p stands for showHigh - p /
// PixelsPerDb dB; positions above Max - 6 lie below the plot and mean "no limit".
struct TDbBarScale {
    int Max = 0;
    int ShowLow = 0;
    int ShowHigh = 0;
    double PixelsPerDb = 0;
};
enum class TDbBarKey { PageUp, PageDown, Up, Down, Left, Right, End };
// The position a key moves the thumb to: page keys step 1 dB, arrows 0.1 dB (up and
// left raise), each step moving the level by one step and then to the nearest multiple
// of the step; a level below the scale gives Max; End goes to Max - 6 and from there to
// Max.
int DbBarKeyPosition(const TDbBarScale& scale, int position, TDbBarKey key);
// The position on a level that is a multiple of 0.1 dB (Max below the scale).
int DbBarSnapPosition(const TDbBarScale& scale, int position);
// The level in tenths of a dB at a position of the bar for a plot of plotHeight
// pixels: unset (-32768) below the scale.
int DbBarLevel(const TDbBarScale& scale, int plotHeight, int position);

// ---- The band-limit editor ------------------------------------------------------------------
// The limit a text typed into a value cell stands for: empty gives -32768 (no limit), a
// number x gives x x 10 rounded when -327.68 < x < 327.67, else -32768; none when the
// text is not a number (the value stays).
std::optional<int16_t> LimitCellValue(const QString& text);
// The band-limit editor's filter: like CleanNumberText with a leading sign, no exponent,
// and "-" kept only as the first character.
QString CleanLimitCellText(const QString& text, int caretAt, int* removedBefore);
// The name of a limit added in the list dialog: "Nowy" / "New" when free, else that word
// followed by 1, 2, 3 ... (compared without regard to case).
QString NewLimitName(const QStringList& names, int language);

// ---- Viewing range ------------------------------------------------------------------------
// The smallest and largest set level of the unit (all samples and bands, or only those
// in use), the bands' Totals included, rounded outward to 5 dB, in whole dB. False, with
// nothing written, when the unit holds no set level.
bool FitShowRange(TData& unit, bool usedOnly, int16_t* low, int16_t* high);

// ---- The printed cursor table -------------------------------------------------------------
// An exposure time (days) as hours, minutes and, when present, seconds and milliseconds:
// "8h 00min", "8h 00min 30s", "8h 00min 30s 250ms".
QString ExposureTimeText(double days);
// A duration as two-digit hours, minutes and seconds joined by the time separator, with
// ".t" tenths when the interval is below a second.
QString SpanDurationText(int64_t ms, uint32_t intervalMs);

} // namespace ziruvav
