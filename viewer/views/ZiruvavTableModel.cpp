#include "ZiruvavTableModel.h"

#include <algorithm>

namespace ziruvav {

namespace {
const QString kEmpty;
}

TTableModel::TTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TTableModel::Reset(int rows, int cols)
{
    beginResetModel();
    rows_ = std::max(rows, 0);
    cols_ = std::max(cols, 0);
    cells_.clear();
    endResetModel();
}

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
        if (text.isEmpty())
            return;
        it = cells_.emplace(row, std::vector<QString>(size_t(cols_))).first;
    }
    QString& cell = it->second[size_t(col)];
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
    for (auto& [row, cells] : cells_)
        if (!cells[size_t(col)].isEmpty()) {
            cells[size_t(col)].clear();
            Changed(col, row, col, row);
        }
}

void TTableModel::BeginBatch()
{
    if (batch_++ == 0) {
        b0c_ = b0r_ = 0;
        b1c_ = b1r_ = -1;
    }
}

void TTableModel::EndBatch()
{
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
    b0c_ = std::min(b0c_, col0);
    b0r_ = std::min(b0r_, row0);
    b1c_ = std::max(b1c_, col1);
    b1r_ = std::max(b1r_, row1);
}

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
    if (h == DefaultRowHeight)
        RowHeights.erase(r);
    else
        RowHeights[r] = std::max(h, 0);
}

int TGridState::FixedWidth() const
{
    int w = 0;
    for (int c = 0; c < FixedCols; ++c)
        w += ColWidth(c);
    return w;
}

int TGridState::FixedHeight() const
{
    int h = 0;
    for (int r = 0; r < FixedRows; ++r)
        h += RowHeight(r);
    return h;
}

int TGridState::VisibleRowCount() const
{
    int y = FixedHeight(), n = 0;
    for (int r = TopRow; r < RowCount; ++r) {
        y += RowHeight(r);
        if (y > ClientHeight)
            break;
        ++n;
    }
    return n;
}

int TGridState::VisibleColCount() const
{
    int x = FixedWidth(), n = 0;
    for (int c = LeftCol; c < ColCount; ++c) {
        x += ColWidth(c);
        if (x > ClientWidth)
            break;
        ++n;
    }
    return n;
}

int TGridState::LastShownRow() const
{
    int y = FixedHeight(), r = TopRow;
    for (; r < RowCount; ++r) {
        y += RowHeight(r);
        if (y >= ClientHeight)
            return r;
    }
    return RowCount - 1;
}

int TGridState::LastShownCol() const
{
    int x = FixedWidth(), c = LeftCol;
    for (; c < ColCount; ++c) {
        x += ColWidth(c);
        if (x >= ClientWidth)
            return c;
    }
    return ColCount - 1;
}

int TGridState::MaxTopRow() const
{
    int y = ClientHeight - FixedHeight();
    int r = RowCount - 1;
    for (; r >= FixedRows; --r) {
        y -= RowHeight(r);
        if (y < 0)
            return std::min(r + 1, RowCount - 1);
    }
    return FixedRows;
}

int TGridState::MaxLeftCol() const
{
    int x = ClientWidth - FixedWidth();
    int c = ColCount - 1;
    for (; c >= FixedCols; --c) {
        x -= ColWidth(c);
        if (x < 0)
            return std::min(c + 1, ColCount - 1);
    }
    return FixedCols;
}

void TGridState::Clamp()
{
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
    int x = 0;
    if (col < FixedCols) {
        for (int c = 0; c < col; ++c)
            x += ColWidth(c);
    } else {
        x = FixedWidth();
        for (int c = LeftCol; c < col; ++c) {
            x += ColWidth(c);
            if (x > ClientWidth)
                return {};
        }
    }
    int y = 0;
    if (row < FixedRows) {
        for (int r = 0; r < row; ++r)
            y += RowHeight(r);
    } else {
        y = FixedHeight();
        for (int r = TopRow; r < row; ++r) {
            y += RowHeight(r);
            if (y > ClientHeight)
                return {};
        }
    }
    if (x >= ClientWidth || y >= ClientHeight)
        return {};
    return QRect(x, y, ColWidth(col), RowHeight(row));
}

bool TGridState::MouseToCell(int x, int y, int* col, int* row) const
{
    if (x < 0 || y < 0 || x >= ClientWidth || y >= ClientHeight)
        return false;
    int c = -1, r = -1;
    int cx = 0;
    for (int i = 0; i < FixedCols && c < 0; ++i) {
        if (x < cx + ColWidth(i))
            c = i;
        cx += ColWidth(i);
    }
    for (int i = LeftCol; c < 0 && i < ColCount && cx <= x; ++i) {
        if (x < cx + ColWidth(i))
            c = i;
        cx += ColWidth(i);
    }
    int cy = 0;
    for (int i = 0; i < FixedRows && r < 0; ++i) {
        if (y < cy + RowHeight(i))
            r = i;
        cy += RowHeight(i);
    }
    for (int i = TopRow; r < 0 && i < RowCount && cy <= y; ++i) {
        if (y < cy + RowHeight(i))
            r = i;
        cy += RowHeight(i);
    }
    if (c < 0 || r < 0)
        return false;
    *col = c;
    *row = r;
    return true;
}

void TGridState::ScrollInView(int col, int row)
{
    if (row >= FixedRows && row < RowCount) {
        if (row < TopRow) {
            TopRow = row;
        } else {
            // The first row from which the rows down to `row` still fit.
            const int avail = ClientHeight - FixedHeight();
            int h = 0, top = row;
            for (int r = row; r >= FixedRows; --r) {
                h += RowHeight(r);
                if (h > avail)
                    break;
                top = r;
            }
            TopRow = std::max(TopRow, top);
        }
    }
    if (col >= FixedCols && col < ColCount) {
        if (col < LeftCol) {
            LeftCol = col;
        } else {
            const int avail = ClientWidth - FixedWidth();
            int w = 0, left = col;
            for (int c = col; c >= FixedCols; --c) {
                w += ColWidth(c);
                if (w > avail)
                    break;
                left = c;
            }
            LeftCol = std::max(LeftCol, left);
        }
    }
    Clamp();
}

} // namespace ziruvav
