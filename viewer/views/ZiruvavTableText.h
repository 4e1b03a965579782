#pragma once
// The table of one data unit as plain text for printing: lines ended by CR LF, cells
// separated by tabs, with the width every column needs on the printing device. Works
// from the unit alone; the table view need not exist or be shown.
#include <QFont>
#include <QString>
#include <cstdint>
#include <vector>

class QPainter;
class QWidget;

namespace ziruvav {

class TData;

// Column widths in device units, one per column index seen in any line.
using TTabWidth = std::vector<int32_t>;

// The progress of a long rendering (the print progress dialog in sample mode). Created
// hidden; the renderer shows it when the work is estimated to take two seconds or more
// and reads its abort flag after every record.
class TTableTextProgress {
public:
    virtual ~TTableTextProgress() = default;
    virtual void SetMaxProgress(int maximum) = 0;
    virtual void SetProgress(int position) = 0;
    virtual bool IsShown() const = 0;
    virtual void Show() = 0;
    virtual bool AbortRequested() const = 0;
};

enum class TTableTextResult {
    Done,       // the text is there
    Nothing,    // no unit, or a unit that has no table
    Failed,     // the unit's block cannot be rendered (a record runs past its end, ...)
    Cancelled,  // the user aborted in the progress dialog
};

// Renders the unit's table. canvas: the device to measure on (none: the screen); font:
// the printing font. language: 0 Polish, 1 English for "TAK"/"NIE" (the headings follow
// the main window's language). marking: unset levels show "- - - " and levels under
// the range "! " in front (else unset levels leave their cell empty). The text is
// empty unless the result is Done. A failure is told to the user unless reportFailure
// is false. Histories disable the main window while they are rendered.
TTableTextResult TableAsText(QPainter* canvas, const QFont& font, TData* unit, TTabWidth& widths,
                             int language, bool marking, QString& text,
                             TTableTextProgress* progress = nullptr, bool reportFailure = true);

// Widens the columns for every cell of the text (each measured with three blanks
// appended); an empty line and the empty rest of a line after its last tab add no cell.
void MeasureTextColumns(QPainter* canvas, const QFont& font, const QString& text, TTabWidth& widths);

// The message of a failed rendering, in the main window's language.
QString TableTextFailureText(const TData& unit);

} // namespace ziruvav
