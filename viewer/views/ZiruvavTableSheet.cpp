/*
 * Lays out and fills a table of levels for a single result or a history of samples: Layout sets
 * the grid's size, headings and start position, then FillCells writes texts with markers into
 * Model. A history is filled for the rows in view, and FilledFirst and FilledLast record which
 * rows are already there, so scrolling has to pass through EnsureVisibleFilled. ShownBlock, its
 * size and its record count come from the unit's view and are taken again when that view is
 * rebuilt. EditTargetAt goes the other way, from a grid cell to a byte offset in the stored block.
 */
#include "ZiruvavTableSheet.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <new>

#include "ZiruvavBlock.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavTableMarkers.h"
#include "ZiruvavTableValues.h"
#include "ZiruvavTime.h"

namespace ziruvav {

namespace {

QString Pick(int lang, const char* polish, const char* english)
{
    return QString::fromUtf8(lang == 0 ? polish : english);
}

// The block types laid out with one column per band and a Total column; the remaining types have
// plain value columns.
bool SpectrumType(int t) { return t == 1 || t == 2 || t == 6 || t == 7; }

// The spectra of single results with the second block (three broadband levels).
bool HasSecondBlock(const TData& u)
{
    const int t = u.BlockType();
    return t == 7 || t == 6 || (t == 1 && u.WeightingCode() == 1);
}

// Holds the wait cursor for a scope, so that the early returns and exceptions of LayoutHistory
// also restore it. Without an application object both halves do nothing.
class TWaitCursor {
public:
    TWaitCursor()
    {
        if (qGuiApp)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~TWaitCursor()
    {
        if (qGuiApp)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the override cursor a second time and upset Qt's cursor stack.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

// Chooses which records the rows stand for: a processed unit that hides its skipped values shows
// the used records, otherwise all are mapped. On false LayoutHistory gives up and the grid is
// hidden.
bool BuildTableRecordSource(TData& unit, bool* usedOnly)
{
    *usedOnly = unit.IsProcessed() && unit.ShowSkipped() == 0;
    return *usedOnly ? unit.BuildUsedRecords() : unit.BuildAllRecordsMap();
}

// Measures the fonts once; the layouts and cell texts use these sizes later. Any language other
// than 0 counts as 1, which Pick answers with the English text.
TTableSheet::TTableSheet(int language, const QFont& gridFont)
    : language_(language == 0 ? 0 : 1), gridFont_(gridFont),
      smallFont_(QStringLiteral("Small Fonts"), 7, gridFont.weight(), gridFont.italic())
{
    // The value column has to hold its heading, a level such as 000,0 and the widest of the 29
    // band names, plus 4 px.
    int w = std::max(TextWidth(gridFont_, Pick(language_, "Wartość", "Value")),
                     TextWidth(gridFont_, QStringLiteral("000,0")));
    for (int b = 0; b < 29; ++b)
        w = std::max(w, TextWidth(gridFont_, ThirdOctaveBandName(b, language_)));
    valueColumnWidth_ = w + 4;
    rowHeight_ = FontHeight(gridFont_) + 5;
    // The "used" heading of the use column is written vertically, so its text width sets a lower
    // limit for the height of the heading row.
    headerRowHeight_ = std::max(2 * rowHeight_ - 5, TextWidth(gridFont_, Pick(language_, "użyj", "used")) + 5);
    subscriptOffset_ = QFontMetrics(gridFont_).ascent() - QFontMetrics(smallFont_).ascent() + 2;
    // Half of the width left beside 100,0 goes into the marker. With a column of 54 px and a text
    // of 30 px the suffix is |R12|.
    valueSuffix_ = QStringLiteral("|R%1|").arg((valueColumnWidth_ - TextWidth(gridFont_, QStringLiteral("100,0"))) / 2);
    Grid.DefaultColWidth = 128;
    Grid.DefaultRowHeight = rowHeight_;
    Grid.FixedRows = 1;
    Grid.FixedCols = 1;
}

bool TTableSheet::IsSpectrum() const { return Data && SpectrumType(Data->BlockType()); }

int TTableSheet::BandCount() const { return Data ? BandCountOfType(Data->BlockType()) : 0; }

int TTableSheet::FirstBandColumn() const { return (IsHistory() ? 3 : 1) + UseColumn; }

QString TTableSheet::Label(int number) const
{
    return QStringLiteral("L") + (Data ? Data->ParameterName(number) : QString()) + QStringLiteral("|L8|");
}

QString TTableSheet::Yes() const { return Pick(language_, "TAK", "YES"); }
QString TTableSheet::No() const { return Pick(language_, "NIE", "NO"); }

// The level is in tenths, so 653 is formatted as 65.3. The index is the parameter number less one,
// whereas Label takes the number itself; callers pass r here and r + 1 there.
QString TTableSheet::ValueCell(int16_t level, int index, bool notUsed) const
{
    QString t = FormatLevel(level / 10.0) + valueSuffix_;
    if (LevelRangeState(level, *Data, index) == -1)
        t += QLatin1String(cellmark::Under);
    if (notUsed)
        t += QLatin1String(cellmark::NotUse);
    return t;
}

QString TTableSheet::DbHeading(const QString& first) const
{
    return first + QStringLiteral("\r\n[dB]|C0|");
}

void TTableSheet::WriteHeading(int col, const QString& first, bool withDb)
{
    Model.SetCell(col, 0, withDb ? DbHeading(first) : first + QStringLiteral("|C0|"));
}

// Resets what depends on the block shown. PrevData, RememberedBandColumn and the grid's scroll
// position are left alone, because Layout needs them to return to the same place when the same
// unit is laid out again.
void TTableSheet::Clear()
{
    FloatArea.Clear();
    MergeArea.Clear();
    MergeAreaBase = MergeArea;
    LabelColumn = -1;
    UseColumn = OverColumns = UseRow = 0;
    UsedOnly = false;
    ShownBlock = nullptr;
    ShownBlockSize = 0;
    ShownRecordCount = 0;
    FilledFirst = FilledLast = -1;
    VisibleFirst = VisibleLast = -1;
    params_ = 1;
}

// Rebuilds the table for a unit, or empties it for null. The scroll position goes back to the
// first cell when the unit differs from the previous one; units are compared by pointer.
bool TTableSheet::Layout(TData* unit, TTreeNode* node)
{
    const bool same = unit && unit == PrevData;
    Data = unit;
    Node = node;
    Clear();
    if (!unit) {
        GridVisible = false;
        PrevData = nullptr;
        Model.Reset(0, 0);
        return false;
    }
    if (!same) {
        Grid.LeftCol = 1;
        Grid.TopRow = 1;
    }
    bool ok = false;
    try {
        ok = unit->IsHistory() ? LayoutHistory() : LayoutSingle();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // This has to be set before the filling, since FillCells returns at once while the grid is not
    // visible.
    GridVisible = ok;
    if (ok)
        FillVisibleCells(true);
    // PrevData is replaced only now, because SetCurrentColumn compares it with Data during the
    // layout to decide whether the column is restored. GridVisible is returned instead of ok, as a
    // failed fill may have cleared it.
    PrevData = unit;
    return GridVisible;
}

void TTableSheet::SetCurrentColumn()
{
    if (BandCount() == 0)
        RememberedBandColumn = 0;
    // The value column counts from the first column after the fixed ones and the use column. In a
    // spectrum history 0 is therefore the OVER column and 1 the first band.
    CurrentValueColumn = Data == PrevData ? RestoreColumn() : 0;
    Grid.Col = std::clamp(Grid.FixedCols + UseColumn + CurrentValueColumn, Grid.FixedCols, Grid.ColCount - 1);
    if (Grid.Col < Grid.LeftCol)
        Grid.LeftCol = Grid.Col;
    RememberColumn(Grid.Col);
}

// Sets size, widths, headings and current cell for a single result; the values follow in
// FillSingle. The row counts chosen here must agree with the row numbers used there and in
// EditTargetAt.
bool TTableSheet::LayoutSingle()
{
    TData& u = *Data;
    const int type = u.BlockType();
    if (type > MaxBlockType)
        return false;
    const bool spectrum = SpectrumType(type);
    const bool showSkipped = u.ShowSkipped() != 0;
    // The use row exists for a processed spectrum whose skipped bands are shown, and it pushes the
    // rows below it down by one.
    UseRow = (u.IsProcessed() && spectrum && showSkipped) ? 1 : 0;
    const int bands = BandCountOfType(type);
    const int n = bands - (showSkipped ? 0 : u.UnusedBandCount());
    const int w = u.WeightingCode();
    int cols = 2, rows = 9;
    switch (type) {
    // The 17 rows are the heading, 13 pairs of values, the extra pair, an empty row and the OVER
    // row. Without the extra pair there are 16.
    case 0: cols = 4; rows = w < 2 ? 17 : 16; break;
    case 5: cols = 4; rows = 18; break;
    case 1:
    // Eleven rows hold the heading, three parameters, an empty row, the second heading with its
    // three levels, another empty row and OVER. Without the second block six remain. The two
    // columns added to n are the parameter and the Total.
    case 6: cols = n + 2; rows = (type == 6 || w == 1 ? 11 : 6) + UseRow; break;
    case 2: cols = n + 2; rows = 5 + UseRow; break;
    case 7: cols = n + 2; rows = 11 + UseRow; break;
    case 3: cols = 2; rows = 9; break;
    case 8: cols = 2; rows = 12; break;
    // With weighting code 0 the four levels are followed by two derived rows, and in dosemeter
    // mode by two dose rows that take the place of the empty row before OVER.
    case 4: cols = 3; rows = w == 0 ? (u.DosemeterMode() ? 10 : 9) : 7; break;
    default: return false;
    }
    Grid.FixedCols = 1;
    Grid.FixedRows = 1;
    Grid.DefaultColWidth = 128;
    Grid.SetSize(cols, rows);
    Model.Reset(rows, cols);
    Grid.SetRowHeight(0, headerRowHeight_);
    const QString parameter = Pick(language_, "Parametr", "Parameter");
    const QString value = Pick(language_, "Wartość", "Value");
    const int parameterWidth = TextWidth(gridFont_, parameter) + 4;
    Grid.SetColWidth(0, parameterWidth);
    Grid.SetColWidth(1, valueColumnWidth_);
    WriteHeading(0, parameter, false);
    switch (type) {
    case 0:
    case 5:
        Grid.SetColWidth(2, parameterWidth);
        Grid.SetColWidth(3, valueColumnWidth_);
        WriteHeading(1, value, true);
        WriteHeading(2, parameter, false);
        WriteHeading(3, value, true);
        // This column holds labels of the right-hand half, so Selectable refuses it.
        LabelColumn = 2;
        break;
    case 3:
    case 8:
        WriteHeading(1, value, true);
        break;
    case 4:
        Grid.SetColWidth(2, TextWidth(gridFont_, QString::fromUtf8("MPa^2^·h")));
        WriteHeading(1, value, true);
        LabelColumn = 2;
        break;
    default:
        for (int c = 1; c < cols; ++c)
            Grid.SetColWidth(c, valueColumnWidth_);
        FillBandHeaders();
        WriteHeading(cols - 1, Pick(language_, "Suma", "Total"), true);
        break;
    }
    SetCurrentColumn();
    Grid.Row = 1 + UseRow;
    Grid.TopRow = 1;
    Grid.Clamp();
    return true;
}

// Sets up a table with one row per parameter of each shown sample. Returning false leaves the grid
// hidden. The cell values are not written here, as a long history would make that slow;
// FillHistory adds those in view.
bool TTableSheet::LayoutHistory()
{
    TData& u = *Data;
    const int type = u.BlockType();
    if (type == 4 || type > MaxBlockType)
        return false;
    params_ = u.ParameterCount();
    if (params_ < 1 || u.BlockSize() < uint32_t(hist::HeaderSize))
        return false;
    const bool spectrum = SpectrumType(type);
    const bool showSkipped = u.ShowSkipped() != 0;
    OverColumns = 1;
    FilledFirst = FilledLast = -1;
    if (u.IsProcessed() && showSkipped) {
        UseColumn = 1;
        UseRow = spectrum ? 1 : 0;
    }
    if (!BuildTableRecordSource(u, &UsedOnly))
        return false;
    // The view is read after the record source is built, the same order as in RenewRecordSource.
    // The sheet keeps the raw pointer and does not free it.
    const TViewBlock view = u.ViewBlock();
    ShownBlock = view.data;
    ShownBlockSize = view.size;
    ShownRecordCount = view.recordCount;

    TWaitCursor wait;
    // Counted in 64 bits because the grid takes an int. With 3 parameters, 1000 samples, a use row
    // and a processed unit it gives 1 + 1 + 3000 + 2 = 3004; the last two are an empty row and the
    // footer.
    const qint64 rows64 = 1 + UseRow + qint64(params_) * ShownRecordCount + (u.IsProcessed() ? 2 : 0);
    if (rows64 > 0x7FFFFFFF)
        return false;
    const int rows = int(rows64);
    const int hidden = showSkipped ? 0 : u.UnusedBandCount();
    // Four columns are time, parameter, OVER and one value. In a spectrum the Total takes the
    // value's place and the bands stand before it, less the hidden ones.
    int cols = UseColumn + 4;
    if (type == 1 || type == 6)
        cols = UseColumn + 13 - hidden;
    else if (type == 2 || type == 7)
        cols = UseColumn + 33 - hidden;
    Grid.FixedCols = 2;
    Grid.FixedRows = 1;
    Grid.DefaultColWidth = valueColumnWidth_;
    Grid.SetSize(cols, rows);
    Model.Reset(rows, cols);
    Grid.SetRowHeight(0, headerRowHeight_);

    int w0 = TextWidth(gridFont_, FormatTimeText(u.IntervalMs(), 0)) + 4;
    int w1 = TextWidth(gridFont_, Pick(language_, "Parametr", "Parameter")) + 4;
    const int overCol = 2 + UseColumn;
    if (UseColumn)
        Grid.SetColWidth(2, rowHeight_);
    Grid.SetColWidth(overCol, TextWidth(gridFont_, QStringLiteral("OVER")) + 4);
    const int footer = TextWidth(gridFont_, Pick(language_, "Pominiętych próbek:", "Skipped samples:")) + 4;
    // The footer label is merged over the first three columns, so the third must have its width by
    // now. If all three are too narrow, the first two grow in turn until they hold the text alone:
    // 60 + 70 + 20 px for a text of 160 px becomes 75 and 85.
    if (w0 + w1 + Grid.ColWidth(2) < footer)
        for (bool first = true; w0 + w1 < footer; first = !first)
            (first ? w0 : w1) += 1;
    Grid.SetColWidth(0, w0);
    Grid.SetColWidth(1, w1);

    WriteHeading(0, Pick(language_, "Czas", "Time"), false);
    WriteHeading(1, Pick(language_, "Parametr", "Parameter"), false);
    if (UseColumn)
        Model.SetCell(2, 0, Pick(language_, "użyj", "used") + QLatin1String(cellmark::Vertical));
    WriteHeading(overCol, QStringLiteral("OVER"), false);
    if (spectrum) {
        FillBandHeaders();
        WriteHeading(cols - 1, Pick(language_, "Suma", "Total"), true);
    } else {
        WriteHeading(overCol + 1, Pick(language_, "Wartość", "Value"), true);
    }

    SetCurrentColumn();
    const int p = params_;
    // The remembered record may lie outside the shown ones. With no records the minimum is -1, and
    // the next line lifts it to 0.
    int32_t s = std::min(u.ShownIndexOf(int32_t(u.TableRecord())), ShownRecordCount - 1);
    s = std::max(s, 0);
    const int tableRow = std::clamp(u.TableRow(), 0, p - 1);
    // With 3 parameters, shown sample 10, parameter row 2 and a use row, this is 30 + 1 + 2 + 1 =
    // 34.
    Grid.Row = std::clamp(int(p * s + 1 + tableRow + UseRow), Grid.FixedRows, Grid.RowCount - 1);
    // Scrolls just far enough to show the current row. With 20 visible rows and row 34 below the
    // window, the top row becomes 15.
    const int visible = std::max(Grid.VisibleRowCount(), 1);
    if (Grid.Row > Grid.TopRow + visible - 1)
        Grid.TopRow = Grid.Row - visible + 1;
    else if (Grid.Row < Grid.TopRow)
        Grid.TopRow = Grid.Row;
    Grid.Clamp();
    return true;
}

// Rebuilds the used records and takes the view's pointer, size and count again, since the old ones
// belong to the previous build. Nothing happens for single results or when all records are shown.
// The grid's row count is not changed here.
void TTableSheet::RenewRecordSource()
{
    if (!Data || !Data->IsHistory() || !UsedOnly || !Data->BuildUsedRecords())
        return;
    const TViewBlock view = Data->ViewBlock();
    ShownBlock = view.data;
    ShownBlockSize = view.size;
    ShownRecordCount = view.recordCount;
}

// ---- Filling -------------------------------------------------------------------------------

void TTableSheet::FillCells(int first, int last, bool force)
{
    // A first or last of -1 leaves that end open, and both at -1 ask for a full fill. Rows are
    // counted from the first data row, not from the top of the grid.
    if (!Data || !GridVisible)
        return;
    Model.BeginBatch();
    bool ok = true;
    try {
        if (Data->IsHistory())
            ok = FillHistory(first, last, force);
        else
            FillSingle(first, last, first == -1 && last == -1);
        // The areas come last, since UpdateAreas copies cells that the fill has just written.
        if (ok)
            UpdateAreas();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // A failed fill hides the grid and forgets the filled range, so a partly written table is not
    // taken for a complete one. The batch is closed on this path too.
    if (!ok) {
        FilledFirst = FilledLast = -1;
        GridVisible = false;
    }
    Model.EndBatch();
}

// Writes one parameter's bands and their Total for a single result. Column 0 is left to
// FillSingle, which writes the label.
void TTableSheet::FillSpectrumRow(int p, int gridRow)
{
    TData& u = *Data;
    const int type = u.BlockType();
    const int k = type == 2 ? 2 : 3;
    const int bands = BandCountOfType(type);
    const int v0 = (type == 1 || type == 6) ? 24 : meas::Levels;
    const bool showSkipped = u.ShowSkipped() != 0;
    int col = 1;
    double sum = 0;
    for (int b = 0; b < bands; ++b) {
        const bool used = u.BandUsed(b);
        if (!used && !showSkipped)
            continue;
        // Here the parameters of one band lie side by side: with k = 3, band 2 and parameter 1
        // give 2 * 7 = 14 bytes past v0. History records have the opposite order, all bands of one
        // parameter together.
        const int16_t level = BlockLevelAt(u, v0 + 2 * (k * b + p));
        Model.SetCell(col++, gridRow, ValueCell(level, p, !used));
        // Skipped bands may be shown but do not enter the Total, which adds energies and not
        // decibels: two bands of 60 dB give about 63 dB.
        if (used)
            sum += LevelEnergy(level);
    }
    double db = 0;
    const bool set = EnergyToDb(sum, &db);
    // When EnergyToDb gives no result the Total shows the unset level and is not tested for the
    // UNDER mark.
    QString total = FormatLevel(set ? db : LevelUnset / 10.0) + valueSuffix_ + QLatin1String(cellmark::Sum);
    if (set && LevelRangeState(RoundToLevel(10.0L * db), u, p) == -1)
        total += QLatin1String(cellmark::Under);
    Model.SetCell(col, gridRow, total);
}

void TTableSheet::FillOverRow()
{
    const int last = Grid.RowCount - 1;
    // A block too short to contain the status byte counts as not overloaded.
    const uint8_t status = Data->BlockSize() > uint32_t(meas::Overload) ? Data->BlockData()[meas::Overload] : 0;
    const bool over = (status & OverBitOf(*Data)) != 0;
    Model.SetCell(0, last, QStringLiteral("OVER|C0|"));
    Model.SetCell(1, last, (over ? Yes() : No()) + QStringLiteral("|C0|")
                               + (over ? QLatin1String(cellmark::Red) : QLatin1String()));
}

// Fills the rows below the four levels of type 4: two levels derived from the first level and a
// duration, and in dosemeter mode two doses with their units.
void TTableSheet::FillDoseRows()
{
    TData& u = *Data;
    // Full fills repeat on the same cells, so the marker is appended just where it is missing;
    // otherwise the text would grow with each fill.
    for (int r = 0; r < Grid.RowCount; ++r)
        if (!Model.Cell(2, r).contains(QLatin1String(cellmark::NoFrame)))
            Model.SetCell(2, r, Model.Cell(2, r) + QLatin1String(cellmark::NoFrame));
    const int16_t leq = BlockLevelAt(u, meas::Levels);
    // Times are in days. The measuring time is rounded to whole seconds, while the exposure time
    // is rounded to milliseconds and then cut to seconds, so that 28799999.9999 ms still gives
    // 28800 s.
    const double ms = std::trunc((u.EndTime() - u.StartTime()) * MsPerDay);
    const double t = std::nearbyint(ms / 1000.0);
    const double te = std::trunc(std::round(u.ExposureTime() * MsPerDay) / 1000.0);
    const QString w = u.ParameterWeighting(1);
    auto derived = [&](double seconds, double reference) {
        int16_t level = LevelUnset;
        if (seconds > 0 && IsLevelSet(leq)) {
            // Adds ten times the logarithm of the duration over the reference. A level of 80.0
            // over 100 s against 1 s gives 100.0; over 4 hours against 8 hours it gives 77.0. A
            // zero duration or an unset level stays unset.
            const double x = leq / 10.0 + 10.0 * std::log10(seconds / reference);
            if (std::isfinite(x))
                level = RoundToLevel(10.0L * x);
        }
        QString text = FormatLevel(level / 10.0) + valueSuffix_;
        if (LevelRangeState(level, u, 0) == -1)
            text += QLatin1String(cellmark::Under);
        return text;
    };
    Model.SetCell(0, 5, QStringLiteral("L") + w + QStringLiteral("E|L8|"));
    Model.SetCell(1, 5, derived(t, 1.0));
    Model.SetCell(0, 6, QStringLiteral("L") + w + QStringLiteral("EX,T|L8|"));
    Model.SetCell(1, 6, derived(te, 8 * 3600.0));
    if (!u.DosemeterMode())
        return;
    const QString noFrame = QLatin1String(cellmark::NoFrame);
    auto dose = [&](int row, double seconds, const char* label) {
        long double e = 0;
        // The level is in tenths, hence the division by 100. For 90.0 dB, stored as 900, the
        // factor is 4e-10 * 1e9 = 0.4, and 8 hours make a dose of 3.2.
        if (seconds > 0 && IsLevelSet(leq))
            e = 4e-10L * std::pow(10.0L, leq / 100.0L) * seconds / 3600.0L;
        int exponent = 0;
        const QString mantissa = FormatScaled(e, &exponent);
        Model.SetCell(1, row, mantissa + valueSuffix_ + QLatin1String(cellmark::Fix) + noFrame
                                  + QLatin1String(cellmark::CutRect));
        // The value cell gets the mantissa and the exponent moves into the unit's prefix.
        // Exponents outside -8 to 3 get no prefix.
        const QString prefix = exponent == -2 ? QStringLiteral("$m$")
                               : (exponent >= -8 && exponent <= 3) ? PowerPrefix(exponent)
                                                                   : QString();
        Model.SetCell(2, row, prefix + QString::fromUtf8("Pa^2^·h") + QLatin1String(cellmark::PaintIndex) + noFrame);
        Model.SetCell(0, row, QLatin1String(label) + QStringLiteral("|L8|") + noFrame);
    };
    dose(7, t, "E");
    dose(8, te, "ETe");
}

// Writes a single result, whole or just the rows from first to last. For spectra the numbers leave
// out the use row; 5 stands for the second heading and 6 to 8 for its levels, as EditTargetAt
// reports them in Row.
void TTableSheet::FillSingle(int first, int last, bool full)
{
    TData& u = *Data;
    const int type = u.BlockType();
    const int U = UseRow;
    const bool eitherOpen = first == -1 || last == -1;
    // An open end becomes the first or last row, and other numbers are clamped. A refresh of row 7
    // of a spectrum with three parameters therefore also rewrites its last parameter row, which
    // does no harm.
    auto range = [&](int count, int* lo, int* hi) {
        *lo = first < 0 ? 0 : std::clamp(first, 0, count - 1);
        *hi = last < 0 ? count - 1 : std::clamp(last, 0, count - 1);
    };
    int lo = 0, hi = -1;
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: {
        const int k = type == 2 ? 2 : 3;
        for (int p = 0; p < k; ++p)
            Model.SetCell(0, p + 1 + U, Label(p + 1));
        range(k, &lo, &hi);
        for (int p = lo; p <= hi; ++p)
            FillSpectrumRow(p, p + 1 + U);
        if (HasSecondBlock(u)) {
            Grid.SetRowHeight(5 + U, 2 * rowHeight_ - 5);
            if (eitherOpen || first == 5) {
                Model.SetCell(0, 5 + U, Pick(language_, "Parametr", "Parameter") + QStringLiteral("|C0|"));
                Model.SetCell(1, 5 + U, DbHeading(Pick(language_, "Wartość", "Value")));
            }
            const int base = type == 7 ? 202 : 84;
            for (int i = 0; i < 3; ++i)
                if (eitherOpen || first == 6 + i) {
                    Model.SetCell(0, 6 + i + U, Label(4 + i));
                    Model.SetCell(1, 6 + i + U, ValueCell(BlockLevelAt(u, base + 2 * i), 3 + i, false));
                }
            // These values float: UpdateAreas repeats them in the first scrolled column so that
            // they stay in view. The bottom edge is extended to the OVER row at the end of the
            // method.
            FloatArea = {1, 5 + U, 1, 8 + U};
            MergeArea = MergeAreaBase = TGridArea{1, 5 + U, 1, 5 + U};
        }
        break;
    }
    case 3:
    case 8:
    case 4: {
        range(type == 3 ? 6 : type == 8 ? 9 : 4, &lo, &hi);
        for (int r = lo; r <= hi; ++r) {
            Model.SetCell(0, r + 1, Label(r + 1));
            Model.SetCell(1, r + 1, ValueCell(BlockLevelAt(u, meas::Levels + 2 * r), r, false));
        }
        if (type == 4 && u.WeightingCode() == 0 && full)
            FillDoseRows();
        break;
    }
    case 0:
    case 5: {
        const int rows = type == 0 ? 13 : 14;
        const bool extra = type == 5 || u.WeightingCode() < 2;
        range(rows + (extra ? 1 : 0), &lo, &hi);
        // The right half is 15 parameters ahead of the left: row r shows parameters r + 1 and r +
        // 16. The extra row breaks this pattern and is written separately below.
        for (int r = lo; r <= hi && r < rows; ++r) {
            Model.SetCell(0, r + 1, Label(r + 1));
            Model.SetCell(1, r + 1, ValueCell(BlockLevelAt(u, meas::Levels + 2 * r), r, false));
            Model.SetCell(2, r + 1, Label(r + 16));
            Model.SetCell(3, r + 1, ValueCell(BlockLevelAt(u, meas::Levels + 2 * (r + 15)), r + 15, false));
        }
        if (extra && hi >= rows) {
            const int row = rows + 1;
            const int left = type == 0 ? 14 : 15, right = type == 0 ? 15 : 30;
            Model.SetCell(0, row, Label(left));
            Model.SetCell(1, row, ValueCell(BlockLevelAt(u, meas::Levels + 2 * (left - 1)), left - 1, false));
            Model.SetCell(2, row, Label(right));
            Model.SetCell(3, row, ValueCell(BlockLevelAt(u, meas::Levels + 2 * (right - 1)), right - 1, false));
        }
        break;
    }
    default:
        break;
    }
    const int lastRow = Grid.RowCount - 1;
    // The OVER row's number in the counting of first and last, without the heading and the use
    // row. A plain three-parameter spectrum has 6 grid rows, or 7 with a use row, and gives 4
    // either way.
    const int overData = lastRow - 1 - (SpectrumType(type) ? U : 0);
    if (full || last >= overData)
        FillOverRow();
    if (!FloatArea.IsSet())
        FloatArea = {1, lastRow, 1, lastRow};
    else
        FloatArea.Bottom = lastRow;
}

// Writes the visible part of a history and clears rows that scrolled out, so Model holds about a
// window of texts however long the history is. False means a record lies outside the shown block,
// and FillCells then hides the grid.
bool TTableSheet::FillHistory(int first, int last, bool force)
{
    TData& u = *Data;
    const int p = params_;
    const int top = Grid.TopRow;
    // Row numbers from here on are zero-based data rows. With one fixed row, a use row and top row
    // 5 the first is 3. At the very top the use row itself is the first visible one, so the number
    // is set to 0.
    VisibleFirst = (UseRow && top == Grid.FixedRows) ? 0 : top - Grid.FixedRows - UseRow;
    VisibleFirst = std::max(VisibleFirst, 0);
    // Reaches one row past the visible count for a partly shown last row, and stops at the last
    // parameter row, before the empty row and the footer.
    VisibleLast = std::min({VisibleFirst + Grid.VisibleRowCount(), Grid.RowCount - 2,
                            int(std::min<qint64>(qint64(p) * ShownRecordCount - 1, 0x7FFFFFFF))});
    const int vf = VisibleFirst, vl = VisibleLast;
    const int lo = first < 0 ? vf : std::clamp(first, vf, std::max(vf, vl));
    const int hi = last < 0 ? vl : std::clamp(last, vf, std::max(vf, vl));
    const bool full = (first == -1 && last == -1) || (first == vf && last == vl);
    const int rowBase = Grid.FixedRows + UseRow;
    if (full && FilledFirst >= 0)
        for (int j = FilledFirst; j <= FilledLast; ++j)
            if (j < vf || j > vl)
                Model.ClearRow(j + rowBase);
    if (u.HasShownMap() && ShownBlock && ShownBlockSize >= hist::HeaderSize) {
        // The use row scrolls with the data, so its marks are renewed while it is in view.
        if (full && UseRow && top == Grid.FixedRows)
            FillBandHeaders();
        const int type = u.BlockType();
        const int bands = BandCountOfType(type);
        const bool showSkipped = u.ShowSkipped() != 0;
        const qint64 recordSize = HistoryRecordSize(ShownBlock);
        const uint32_t interval = u.IntervalMs();
        const TDateTime start = u.StartTime();
        const int overCol = 2 + UseColumn;
        for (int j = lo; j <= hi && vl >= vf; ++j) {
            const int s = j / p;
            if (s >= ShownRecordCount)
                continue;
            // Rows written by an earlier fill are kept unless forced, which makes scrolling by a
            // line cheap.
            if (!force && FilledFirst >= 0 && j >= FilledFirst && j <= FilledLast)
                continue;
            const qint64 r = hist::HeaderSize + recordSize * s;
            // The whole record must fit before its status byte and levels are read below.
            if (recordSize <= 0 || r + recordSize > ShownBlockSize)
                return false;
            const int h = j % p;
            const int row = j + rowBase;
            const uint8_t status = ShownBlock[r];
            const bool used = !(status & hist::SkippedBit);
            const QLatin1String notUse = used ? QLatin1String() : QLatin1String(cellmark::NotUse);
            // The time stands in the first row of a sample. It is counted with the stored index,
            // not the shown one, so that hidden samples leave a gap in the times.
            if (h == 0)
                Model.SetCell(0, row,
                              FormatTimeText(interval, start + double(u.StoredIndexOf(s)) * interval / MsPerDay)
                                  + QStringLiteral("|C0|"));
            else
                Model.SetCell(0, row, QStringLiteral(" "));
            // The header lists the parameter codes in row order. They start at 1, hence code - 1
            // wherever a zero-based index is needed.
            const int code = ShownBlock[hist::Params + h];
            Model.SetCell(1, row, Label(code));
            const bool over = status & 1;
            Model.SetCell(overCol, row, (over ? Yes() : No()) + QStringLiteral("|C0|")
                                            + (over ? QLatin1String(cellmark::Red) : QLatin1String()) + notUse);
            auto levelAt = [&](int b) {
                // One status byte, then the levels parameter by parameter. With 9 bands, the
                // second parameter's third band lies at 1 + 2 * (9 + 2) = 23 bytes from the
                // record's start. Without bands the maximum keeps one level per parameter.
                return GetI16(ShownBlock + r + 1 + 2 * (qint64(h) * std::max(bands, 1) + b));
            };
            if (bands > 0) {
                int col = overCol + 1;
                double sum = 0;
                for (int b = 0; b < bands; ++b) {
                    const bool bandUsed = u.BandUsed(b);
                    if (!bandUsed && !showSkipped)
                        continue;
                    const int16_t level = levelAt(b);
                    // A cell is marked as not used if either its band or its whole sample is
                    // skipped. The sum below leaves out skipped bands but still runs for a skipped
                    // sample, whose Total carries the mark.
                    Model.SetCell(col++, row, ValueCell(level, code - 1, !bandUsed || !used));
                    if (bandUsed)
                        sum += LevelEnergy(level);
                }
                double db = 0;
                const bool set = EnergyToDb(sum, &db);
                QString total = FormatLevel(set ? db : LevelUnset / 10.0) + valueSuffix_
                                + QLatin1String(cellmark::Sum) + notUse;
                if (set && LevelRangeState(RoundToLevel(10.0L * db), u, code - 1) == -1)
                    total += QLatin1String(cellmark::Under);
                Model.SetCell(col, row, total);
            } else {
                Model.SetCell(overCol + 1, row, ValueCell(levelAt(0), code - 1, !used));
            }
            WriteSampleUseCell(row, h > 0, used);
        }
        if (full && u.IsProcessed()) {
            const int lastRow = Grid.RowCount - 1;
            Model.SetCell(0, lastRow, Pick(language_, "Pominiętych próbek:", "Skipped samples:") + QStringLiteral("|L2|"));
            Model.SetCell(3, lastRow, QString::number(u.SkippedRecordCount()) + QStringLiteral("|C0|"));
            // The footer label covers the columns up to 2 and the count floats right after it, so
            // both can follow horizontal scrolling.
            MergeArea = MergeAreaBase = TGridArea{0, lastRow, 2, lastRow};
            FloatArea = {3, lastRow, 3, lastRow};
        }
    }
    FilledFirst = VisibleFirst;
    FilledLast = VisibleLast;
    return true;
}

// To be called after vertical scrolling. Near the end of the table FilledLast is capped and the
// test fails, but the fill then skips the rows already written.
void TTableSheet::EnsureVisibleFilled()
{
    if (!IsHistory() || !GridVisible)
        return;
    const int firstShown = Grid.TopRow - Grid.FixedRows - UseRow;
    if (FilledFirst >= 0 && firstShown >= FilledFirst && FilledLast >= firstShown + Grid.VisibleRowCount())
        return;
    FillVisibleCells(false);
}

void TTableSheet::ResetSelection()
{
    // With no filled range remembered, FillHistory has no rows to skip and writes the visible ones
    // anew.
    FilledFirst = FilledLast = -1;
    FillVisibleCells(true);
}

// Writes band names and use marks from left to right. The column advances for shown bands alone,
// so hidden ones leave no gap, as in the value rows.
void TTableSheet::FillBandHeaders()
{
    if (!Data || !IsSpectrum())
        return;
    const int bands = BandCount();
    const bool showSkipped = Data->ShowSkipped() != 0;
    int col = FirstBandColumn();
    for (int b = 0; b < bands; ++b) {
        const bool used = Data->BandUsed(b);
        if (!used && !showSkipped)
            continue;
        Model.SetCell(col, 0, DbHeading(BandName(bands, b, language_)));
        SetBandUseCell(col, used);
        ++col;
    }
}

void TTableSheet::SetBandUseCell(int col, bool used)
{
    if (UseRow != 1)
        return;
    QString t = CheckMarks ? QLatin1String(used ? cellmark::Check : cellmark::NoCheck)
                           : (used ? PlainUsedMark() : PlainSkippedMark());
    if (!used)
        t += QLatin1String(cellmark::NotUse);
    Model.SetCell(col, Grid.FixedRows, t);
}

// Later rows of a sample get a blank instead of a repeated mark, yet they still carry the skipped
// marker so that the whole sample is tinted alike.
void TTableSheet::WriteSampleUseCell(int row, bool blank, bool used)
{
    if (UseColumn != 1)
        return;
    QString t = blank ? QStringLiteral(" ")
                : CheckMarks ? QString(QLatin1String(used ? cellmark::Check : cellmark::NoCheck))
                             : (used ? PlainUsedMark() : PlainSkippedMark());
    if (!used)
        t += QLatin1String(cellmark::NotUse);
    Model.SetCell(Grid.FixedCols, row, t);
}

// Moves the special cells with horizontal scrolling. It starts from MergeAreaBase each time, so
// repeated calls do not add up the shift.
void TTableSheet::UpdateAreas()
{
    const int delta = Grid.LeftCol - Grid.FixedCols;
    if (MergeAreaBase.IsSet()) {
        MergeArea = MergeAreaBase;
        if (delta > 0) {
            MergeArea.Right = MergeAreaBase.Right + delta;
            // An area one column wide moves as a whole. A wider one keeps its left edge and
            // stretches: columns 0 to 2 scrolled by 3 become 0 to 5.
            if (MergeAreaBase.Left == MergeAreaBase.Right)
                MergeArea.Left = MergeAreaBase.Left + delta;
        }
    }
    if (FloatArea.IsSet()) {
        // The source cells stay in their original columns; copies left by an earlier scroll
        // position are cleared before the new one is made. In a history with two fixed columns and
        // left column 5, the count from column 3 goes to column 6.
        const int dest = Grid.LeftCol + (FloatArea.Left - Grid.FixedCols);
        for (int r = FloatArea.Top; r <= FloatArea.Bottom; ++r) {
            for (int c = FloatArea.Right + 1; c < Grid.ColCount; ++c)
                Model.SetCell(c, r, QString());
            for (int c = FloatArea.Left; c <= FloatArea.Right; ++c)
                if (dest + (c - FloatArea.Left) != c)
                    Model.SetCell(dest + (c - FloatArea.Left), r, Model.Cell(c, r));
        }
    }
}

// ---- Position ---------------------------------------------------------------------------

void TTableSheet::RememberColumn(int col)
{
    if (!Data)
        return;
    if (!IsSpectrum() || Data->BandCount() == 0) {
        RememberedBandColumn = col - Grid.FixedCols - UseColumn;
        return;
    }
    const int f1 = Grid.FixedCols + UseColumn + (IsHistory() ? 1 : 0);
    if (col < f1 || Data->ShowSkipped()) {
        RememberedBandColumn = col - f1;
        return;
    }
    const int bands = BandCount();
    int shown = 0;
    // Counts used bands up to the given column. If bands 0 and 1 are hidden and the first band
    // column is 3, column 4 is stored as band 3.
    for (int b = 0; b < bands; ++b) {
        if (!Data->BandUsed(b))
            continue;
        if (f1 + shown == col) {
            RememberedBandColumn = b;
            return;
        }
        ++shown;
    }
    RememberedBandColumn = bands;
}

// The inverse of RememberColumn: hidden bands before the remembered one are subtracted. Band 3
// with bands 0 and 1 hidden and the first band column at 3 returns to column 4. The result is
// relative to the first column after the fixed and use columns.
int TTableSheet::RestoreColumn() const
{
    if (!Data || !IsSpectrum() || Data->BandCount() == 0)
        return 0;
    const int f1 = Grid.FixedCols + UseColumn + (IsHistory() ? 1 : 0);
    int c = f1 + RememberedBandColumn;
    if (!Data->ShowSkipped())
        for (int b = 0; b < RememberedBandColumn && b < BandCount(); ++b)
            if (!Data->BandUsed(b))
                --c;
    c = std::clamp(c, Grid.FixedCols, std::max(Grid.FixedCols, Grid.ColCount - 1));
    return c - Grid.FixedCols - UseColumn;
}

// The current cell may not enter merged headings or footers, nor the label column in the middle of
// a table.
bool TTableSheet::Selectable(int col, int row) const
{
    return !MergeArea.Contains(col, row) && col != LabelColumn;
}

// Gives the shown sample of a grid row, or -1 for headings, the use row, the footer and single
// results.
int TTableSheet::SampleOfRow(int row) const
{
    if (!IsHistory())
        return -1;
    const int d = row - FirstDataRow();
    if (d < 0)
        return -1;
    const int s = d / params_;
    return s < ShownRecordCount ? s : -1;
}

// ---- Editing --------------------------------------------------------------------------

bool TTableSheet::EditTargetAt(int x, int y, TEditTarget* t) const
{
    if (!Data)
        return false;
    const TData& u = *Data;
    const int type = u.BlockType();
    const int f = Grid.FixedRows;
    const int k0 = Grid.FixedCols + UseColumn + OverColumns;
    *t = TEditTarget{};
    if (!u.IsHistory()) {
        const int v = (type == 1 || type == 6) ? 24 : meas::Levels;
        const int U = UseRow;
        // The OVER value floats, so it is looked for in the first scrolled column. It is tested
        // first, since the type's own rules below would refuse that row.
        if (y == Grid.RowCount - 1 && x == Grid.LeftCol) {
            *t = {meas::Overload, true, y};
            return true;
        }
        switch (type) {
        case 0:
        case 5: {
            // Here rows is the last zero-based regular row, one less than the count in FillSingle.
            // Grid row 1 gives parameter 1 on the left and 16 on the right.
            const int rows = type == 0 ? 12 : 13;
            const bool extra = type == 5 || u.WeightingCode() < 2;
            const int lastRow = f + rows + (extra ? 1 : 0);
            if (y < f || y > lastRow || (x != 1 && x != 3))
                return false;
            if (y - 1 <= rows)
                t->Offset = x == 1 ? v + 2 * (y - 1) : v + 2 * (y + 14);
            else {
                const int parameter = x == 1 ? (type == 0 ? 14 : 15) : (type == 0 ? 15 : 30);
                t->Offset = v + 2 * (parameter - 1);
            }
            t->Row = y - 1;
            return true;
        }
        case 1:
        case 2:
        case 6:
        case 7: {
            const int k = type == 2 ? 2 : 3;
            const int r = y - U - 1;
            if (r >= 0 && r < k && x >= 1 && x < Grid.ColCount - 1) {
                // With skipped bands hidden the column number is not the band number, so it is
                // translated before the offset is formed.
                const int b = u.StoredBandIndexOf(x - k0);
                if (b < 0 || b >= BandCountOfType(type))
                    return false;
                t->Offset = v + 2 * (k * b + r);
                t->Row = r;
                return true;
            }
            const int r2 = y - U - 6;
            if (HasSecondBlock(u) && r2 >= 0 && r2 <= 2 && x == Grid.LeftCol) {
                t->Offset = (type == 7 ? 202 : 84) + 2 * r2;
                t->Row = y - U;
                return true;
            }
            return false;
        }
        case 3:
        case 8:
        case 4: {
            const int lastRow = f + (type == 3 ? 5 : type == 8 ? 8 : 3);
            if (y < f || y > lastRow || x != 1)
                return false;
            t->Offset = v + 2 * (y - 1);
            t->Row = y - 1;
            return true;
        }
        default:
            return false;
        }
    }
    if (type == 4 || type > MaxBlockType || !ShownBlock)
        return false;
    const int p = params_;
    const int d = y - f - UseRow;
    if (d < 0)
        return false;
    const int s = d / p, h = d % p;
    if (s >= ShownRecordCount)
        return false;
    // Edits go to the full stored block, not to ShownBlock, so the shown sample is translated
    // first. If shown sample 4 is stored sample 9, the offset is built with 9, and the record is
    // checked against the full block's size.
    const int32_t i = u.StoredIndexOf(s);
    if (i < 0 || i >= u.RecordCount())
        return false;
    const qint64 recordSize = HistoryRecordSize(u.BlockData());
    const qint64 r = hist::HeaderSize + recordSize * i;
    if (recordSize <= 0 || r + recordSize > qint64(u.BlockSize()))
        return false;
    // The OVER cell edits the status byte at the start of the record, whichever parameter row was
    // chosen.
    if (x == Grid.FixedCols + UseColumn) {
        *t = {r, true, d};
        return true;
    }
    const bool spectrum = SpectrumType(type);
    const int lastCol = spectrum ? Grid.ColCount - 2 : Grid.ColCount - 1;
    if (x < k0 || x > lastCol)
        return false;
    if (spectrum) {
        const int bands = BandCountOfType(type);
        const int b = u.StoredBandIndexOf(x - k0);
        if (b < 0 || b >= bands)
            return false;
        // The same place as in FillHistory: 9 bands, band 2 and the second parameter give 1 + 4 +
        // 18 = 23 bytes from the record's start.
        t->Offset = r + 1 + 2 * b + 2 * bands * h;
    } else {
        t->Offset = r + 1 + 2 * h;
    }
    t->Row = d;
    return true;
}

} // namespace ziruvav
