/*
 * Keeps the texts of a grid in sparse rows and works out which cells fit where in the client area.
 * In TTableModel, edits of texts report through Changed, which signals at once or widens one block
 * until the outermost EndBatch. TGridState holds sizes and position; its queries build a
 * short-lived TAxis for columns or rows, so both directions share the same loops. SetSize and
 * ScrollInView finish with Clamp, but SetColWidth and SetRowHeight do not, so the position may lie
 * past its limits until Clamp runs.
 */
#include "ZiruvavTableModel.h"

#include <algorithm>

namespace ziruvav {

namespace {
// Cell returns a reference, so a cell without storage needs a text that outlives the call.
const QString kEmpty;
}

TTableModel::TTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TTableModel::Reset(int rows, int cols)
{
    // Attached views must see the new counts and the emptied texts as one step, so both change
    // between the two reset calls.
    beginResetModel();
    rows_ = std::max(rows, 0);
    cols_ = std::max(cols, 0);
    cells_.clear();
    endResetModel();
}

// The reference points into the stored row: ClearRow on that row or Reset ends its life, and
// SetCell on the same cell changes the text behind it.
const QString& TTableModel::Cell(int col, int row) const
{
    const auto it = cells_.find(row);
    if (it == cells_.end() || col < 0 || size_t(col) >= it->second.size())
        return kEmpty;
    return it->second[size_t(col)];
}

void TTableModel::SetCell(int col, int row, const QString& text)
{
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_)
        return;
    auto it = cells_.find(row);
    if (it == cells_.end()) {
        // Writing an empty text must not create a row, or clearing unused cells would fill the
        // map.
        if (text.isEmpty())
            return;
        // A row gets all its columns at once. As cols_ changes only in Reset, which also empties
        // the map, ClearColumn can index a stored row without a size check.
        it = cells_.emplace(row, std::vector<QString>(size_t(cols_))).first;
    }
    QString& cell = it->second[size_t(col)];
    // An equal text sends no signal, which spares the views a repaint.
    if (cell == text)
        return;
    cell = text;
    Changed(col, row, col, row);
}

void TTableModel::ClearRow(int row)
{
    if (cells_.erase(row))
        Changed(0, row, cols_ - 1, row);
}

void TTableModel::ClearColumn(int col)
{
    if (col < 0 || col >= cols_)
        return;
    // Rows stay in the map even when this empties their last text; ClearRow and Reset are what
    // drop them.
    for (auto& [row, cells] : cells_)
        if (!cells[size_t(col)].isEmpty()) {
            cells[size_t(col)].clear();
            Changed(col, row, col, row);
        }
}

void TTableModel::BeginBatch()
{
    // Batches nest, and just the outermost one starts a new block. A right edge of -1 means that
    // nothing has changed yet.
    if (batch_++ == 0) {
        b0c_ = b0r_ = 0;
        b1c_ = b1r_ = -1;
    }
}

void TTableModel::EndBatch()
{
    // A batch without changes stays silent, and an EndBatch without its BeginBatch does nothing.
    if (batch_ > 0 && --batch_ == 0 && b1c_ >= 0)
        emit dataChanged(index(b0r_, b0c_), index(b1r_, b1c_));
}

void TTableModel::Changed(int col0, int row0, int col1, int row1)
{
    if (batch_ == 0) {
        emit dataChanged(index(row0, col0), index(row1, col1));
        return;
    }
    if (b1c_ < 0) {
        b0c_ = col0, b0r_ = row0, b1c_ = col1, b1r_ = row1;
        return;
    }
    // The block is the bounding box of the changes: column 1, row 2 and then column 5, row 9 are
    // reported as columns 1 to 5 of rows 2 to 9, unchanged cells included.
    b0c_ = std::min(b0c_, col0);
    b0r_ = std::min(b0r_, row0);
    b1c_ = std::max(b1c_, col1);
    b1r_ = std::max(b1r_, row1);
}

// A table has no children, so any valid parent gets a count of 0, as Qt expects of flat models.
int TTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QVariant TTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Cell(index.column(), index.row());
}

// ---- Geometry --------------------------------------------------------------------------

void TGridState::SetSize(int cols, int rows)
{
    ColCount = std::max(cols, 1);
    RowCount = std::max(rows, 1);
    // At least one column and one row are left to scroll; a grid of one column has no fixed one.
    // The fixed counts just shrink here, so a later larger size does not bring them back.
    FixedCols = std::min(FixedCols, ColCount - 1 > 0 ? ColCount - 1 : 0);
    FixedRows = std::min(FixedRows, RowCount - 1 > 0 ? RowCount - 1 : 0);
    ColWidths.assign(size_t(ColCount), DefaultColWidth);
    RowHeights.clear();
    Clamp();
}

int TGridState::ColWidth(int c) const
{
    return (c >= 0 && size_t(c) < ColWidths.size()) ? ColWidths[size_t(c)] : DefaultColWidth;
}

void TGridState::SetColWidth(int c, int w)
{
    if (c >= 0 && size_t(c) < ColWidths.size())
        ColWidths[size_t(c)] = std::max(w, 0);
}

int TGridState::RowHeight(int r) const
{
    const auto it = RowHeights.find(r);
    return it == RowHeights.end() ? DefaultRowHeight : it->second;
}

void TGridState::SetRowHeight(int r, int h)
{
    if (r < 0 || r >= RowCount)
        return;
    // The map holds exceptions, so a height set back to the default removes the row's entry.
    if (h == DefaultRowHeight)
        RowHeights.erase(r);
    else
        RowHeights[r] = std::max(h, 0);
}

namespace {

// One axis of the grid, the columns or the rows: `fixed` cells that stay in place, then
// the scrolling ones from `first`, `count` in all, over `client` pixels.
struct TAxis {
    // Held by reference, so a TAxis must not outlive its grid state.
    const TGridState& g;
    bool rows;
    int fixed, first, count, client;

    int Size(int i) const { return rows ? g.RowHeight(i) : g.ColWidth(i); }
    int FixedSize() const
    {
        int s = 0;
        for (int i = 0; i < fixed; ++i)
            s += Size(i);
        return s;
    }
    // Scrolling cells wholly inside the client from `first`.
    int Visible() const
    {
        int at = FixedSize(), n = 0;
        for (int i = first; i < count; ++i) {
            at += Size(i);
            // A cell ending exactly on the client edge still counts. With 24 fixed, cells of 24
            // and a client of 120, the ends are 48, 72, 96 and 120, which makes 4 visible cells.
            if (at > client)
                break;
            ++n;
        }
        return n;
    }
    // The last cell with any part inside the client.
    int LastShown() const
    {
        int at = FixedSize();
        for (int i = first; i < count; ++i) {
            at += Size(i);
            if (at >= client)
                return i;
        }
        return count - 1;
    }
    // The largest `first` that still fills the client.
    int MaxFirst() const
    {
        // Fills the room from the last cell backwards. With a client of 120, one fixed cell and 10
        // cells of 24 in all, 96 are left, cells 9 to 6 use them up, cell 5 goes below zero and
        // the result is 6. If even the last cell does not fit, the last index is returned.
        int left = client - FixedSize();
        for (int i = count - 1; i >= fixed; --i) {
            left -= Size(i);
            if (left < 0)
                return std::min(i + 1, count - 1);
        }
        return fixed;
    }
    // Where a cell starts in the client; -1 when it is not shown.
    int Offset(int index) const
    {
        int at = 0;
        if (index < fixed) {
            for (int i = 0; i < index; ++i)
                at += Size(i);
            return at;
        }
        // A scrolling cell before `first` would wrongly get the offset of `first`, so CellRect
        // turns such cells away before asking. A cell starting exactly at the client edge passes
        // here and is rejected there too.
        at = FixedSize();
        for (int i = first; i < index; ++i) {
            at += Size(i);
            if (at > client)
                return -1;
        }
        return at;
    }
    // The cell under a client position; -1 past the cells.
    int IndexAt(int pos) const
    {
        int at = 0;
        for (int i = 0; i < fixed; ++i) {
            if (pos < at + Size(i))
                return i;
            at += Size(i);
        }
        for (int i = first; i < count && at <= pos; ++i) {
            if (pos < at + Size(i))
                return i;
            at += Size(i);
        }
        return -1;
    }
    // The `first` that shows the cell wholly (as far as the client allows).
    int FirstToShow(int index) const
    {
        if (index < first)
            return index;
        // The first cell from which the cells up to `index` still fit.
        const int avail = client - FixedSize();
        // With 96 available and cells of 24, index 8 is reached from cell 5, since cells 8 to 5
        // add up to 96. A cell larger than the room becomes the first one itself.
        int s = 0, from = index;
        for (int i = index; i >= fixed; --i) {
            s += Size(i);
            if (s > avail)
                break;
            from = i;
        }
        // A cell that is already wholly shown leaves the position as it is.
        return std::max(first, from);
    }
};

TAxis Cols(const TGridState& g) { return {g, false, g.FixedCols, g.LeftCol, g.ColCount, g.ClientWidth}; }
TAxis Rows(const TGridState& g) { return {g, true, g.FixedRows, g.TopRow, g.RowCount, g.ClientHeight}; }

} // namespace

int TGridState::FixedWidth() const { return Cols(*this).FixedSize(); }
int TGridState::FixedHeight() const { return Rows(*this).FixedSize(); }
int TGridState::VisibleRowCount() const { return Rows(*this).Visible(); }
int TGridState::VisibleColCount() const { return Cols(*this).Visible(); }
int TGridState::LastShownRow() const { return Rows(*this).LastShown(); }
int TGridState::LastShownCol() const { return Cols(*this).LastShown(); }
int TGridState::MaxTopRow() const { return Rows(*this).MaxFirst(); }
int TGridState::MaxLeftCol() const { return Cols(*this).MaxFirst(); }

void TGridState::Clamp()
{
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow.
    TopRow = std::clamp(TopRow, FixedRows, std::max(FixedRows, MaxTopRow()));
    LeftCol = std::clamp(LeftCol, FixedCols, std::max(FixedCols, MaxLeftCol()));
    Row = std::clamp(Row, FixedRows, std::max(FixedRows, RowCount - 1));
    Col = std::clamp(Col, FixedCols, std::max(FixedCols, ColCount - 1));
}

QRect TGridState::CellRect(int col, int row) const
{
    if (col < 0 || row < 0 || col >= ColCount || row >= RowCount)
        return {};
    if ((col >= FixedCols && col < LeftCol) || (row >= FixedRows && row < TopRow))
        return {};
    const int x = Cols(*this).Offset(col), y = Rows(*this).Offset(row);
    // A cell cut by the right or bottom client edge still gets its full rectangle, reaching past
    // the client.
    if (x < 0 || y < 0 || x >= ClientWidth || y >= ClientHeight)
        return {};
    return QRect(x, y, ColWidth(col), RowHeight(row));
}

bool TGridState::MouseToCell(int x, int y, int* col, int* row) const
{
    if (x < 0 || y < 0 || x >= ClientWidth || y >= ClientHeight)
        return false;
    const int c = Cols(*this).IndexAt(x), r = Rows(*this).IndexAt(y);
    // The results are written only on success; on false the caller's values stay untouched.
    if (c < 0 || r < 0)
        return false;
    *col = c;
    *row = r;
    return true;
}

void TGridState::ScrollInView(int col, int row)
{
    // A fixed cell does not scroll, so its axis keeps its position while the other one may still
    // move.
    if (row >= FixedRows && row < RowCount)
        TopRow = Rows(*this).FirstToShow(row);
    if (col >= FixedCols && col < ColCount)
        LeftCol = Cols(*this).FirstToShow(col);
    Clamp();
}

} // namespace ziruvav
