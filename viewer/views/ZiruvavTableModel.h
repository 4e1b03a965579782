#pragma once
// The table view's grid without its window: the texts of the cells as a Qt table
// model (only the rows that were filled hold texts, so a grid of millions of rows costs
// nothing until it is scrolled), and the grid's geometry and position (fixed rows and
// columns, widths, heights, current cell, first shown row and column, client size).
#include <QAbstractTableModel>
#include <QRect>
#include <QString>

#include <unordered_map>
#include <vector>

namespace ziruvav {

// A block of cells; -1 in all four when none.
struct TGridArea {
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
    // Set: non-negative left and top, or a positive right and a non-negative bottom.
    bool IsSet() const { return (Left >= 0 && Top >= 0) || (Right > 0 && Bottom >= 0); }
    bool Contains(int col, int row) const
    {
        return IsSet() && col >= Left && col <= Right && row >= Top && row <= Bottom;
    }
    void Clear() { Left = Top = Right = Bottom = -1; }
    bool operator==(const TGridArea&) const = default;
};

class TTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTableModel(QObject* parent = nullptr);

    // A new size with every text emptied.
    void Reset(int rows, int cols);
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }

    const QString& Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    // Empties every cell of a row, of a column.
    void ClearRow(int row);
    void ClearColumn(int col);
    // Rows holding at least one text.
    int StoredRows() const { return int(cells_.size()); }

    // Changes between BeginBatch and EndBatch are reported as one block.
    void BeginBatch();
    void EndBatch();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void Changed(int col0, int row0, int col1, int row1);

    int rows_ = 0, cols_ = 0;
    std::unordered_map<int, std::vector<QString>> cells_;
    int batch_ = 0;
    int b0c_ = 0, b0r_ = 0, b1c_ = -1, b1r_ = -1;
};

// Geometry and position of the grid, in the manner of a string grid: row and column 0
// .. fixed - 1 stay in place, the others scroll by whole rows and columns.
struct TGridState {
    int ColCount = 5, RowCount = 5;
    int FixedCols = 1, FixedRows = 1;
    int DefaultColWidth = 128, DefaultRowHeight = 24;
    std::vector<int> ColWidths;                 // ColCount entries
    std::unordered_map<int, int> RowHeights;    // rows whose height differs from the default
    int Col = 1, Row = 1;                       // the current cell
    int TopRow = 1, LeftCol = 1;                // first shown scrolling row and column
    int ClientWidth = 0, ClientHeight = 0;

    // New counts; widths take the default, heights the default, the position is kept
    // inside.
    void SetSize(int cols, int rows);
    int ColWidth(int c) const;
    void SetColWidth(int c, int w);
    int RowHeight(int r) const;
    void SetRowHeight(int r, int h);
    int FixedWidth() const;
    int FixedHeight() const;
    // Scrolling rows and columns wholly inside the client area from TopRow / LeftCol
    // (at least 0).
    int VisibleRowCount() const;
    int VisibleColCount() const;
    // The last row and column with any part inside the client area.
    int LastShownRow() const;
    int LastShownCol() const;
    // The largest TopRow / LeftCol that still fills the client area.
    int MaxTopRow() const;
    int MaxLeftCol() const;
    // Keeps TopRow and LeftCol in FixedRows .. MaxTopRow and FixedCols .. MaxLeftCol,
    // and the current cell inside the grid.
    void Clamp();
    // The rectangle of a cell in client coordinates; empty when it is not shown.
    QRect CellRect(int col, int row) const;
    // The cell under a client point; false outside the cells.
    bool MouseToCell(int x, int y, int* col, int* row) const;
    // Scrolls so that the cell is wholly shown (as far as the client area allows).
    void ScrollInView(int col, int row);
};

} // namespace ziruvav
