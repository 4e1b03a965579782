#pragma once
// The table view's grid control: a string grid over the table model. Fixed rows and
// columns stay in place, the others scroll by whole rows and columns (the scroll bars
// follow the thumb at once); every cell is painted by the owner; the owner sees the
// selection of a cell before it happens, the scrolling after it, and keys and mouse
// before the grid's own handling.
#include <QAbstractScrollArea>
#include <functional>

#include "ZiruvavTableModel.h"

namespace ziruvav {

class TTableGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    TTableGrid(TTableModel* model, TGridState* state, QWidget* parent = nullptr);

    TTableModel* Model() const { return model_; }
    TGridState& State() const { return *state_; }

    // Asked before the current cell moves; false refuses the move. The handler may move
    // the current cell itself (MoveTo) before it refuses.
    std::function<bool(int col, int row)> OnSelectCell;
    // After the first shown row or column changed.
    std::function<void()> OnTopLeftChanged;
    // Paints one cell (the painter is clipped to nothing; the rectangle is the cell's).
    std::function<void(QPainter& painter, int col, int row, const QRect& rect, bool selected)> OnDrawCell;
    // Keys before the grid's own handling; true when the key was used up.
    std::function<bool(QKeyEvent* event)> OnKeyDown;
    // Mouse presses and moves before anything else: true when the event is not passed on.
    std::function<bool(QMouseEvent* event)> OnMouseFilter;
    // After the grid's own handling of a press, a move, a double click.
    std::function<void(QMouseEvent* event)> OnMouseDown;
    std::function<void(QMouseEvent* event)> OnMouseMove;
    std::function<void(QMouseEvent* event)> OnDblClick;
    // After the client area changed its size.
    std::function<void()> OnResize;
    // The grid lost the focus to the widget (none: to another window).
    std::function<void(QWidget* newFocus)> OnFocusOut;

    // Moves the current cell there through OnSelectCell and scrolls it into view (only
    // vertically without scrollHorizontally). False when refused or unchanged.
    bool MoveTo(int col, int row, bool scrollHorizontally = true);
    // Sets the current cell without asking (code filling the grid).
    void SetCurrent(int col, int row);
    void SetTopRow(int row);
    void SetLeftCol(int col);
    // The geometry or the size changed: scroll bars and picture follow.
    void GridChanged();
    // The client area's point of a cell's top-left corner.
    QRect CellRect(int col, int row) const { return state_->CellRect(col, row); }
    bool MouseToCell(const QPoint& p, int* col, int* row) const;
    // The grid's own key handling (moves of the current cell).
    void DefaultKeyDown(QKeyEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void SyncScrollBars();
    void ScrolledTo(int top, int left);
    void VerticalMoved(int value);
    void HorizontalMoved(int value);

    TTableModel* model_;
    TGridState* state_;
    bool syncing_ = false;
    int selectDepth_ = 0;
};

} // namespace ziruvav
