/*
 * Keeps a scrolling grid in step with the TGridState it shares with its owner, who paints the
 * cells through OnDrawCell. Scroll bars, wheel and page keys end in ScrolledTo, which clamps the
 * state, copies it to the bars and reports a changed position. Moves of the current cell go
 * through MoveTo, which asks the owner first. Code that changes the state from outside calls
 * GridChanged afterwards, so that client size, limits, bars and picture agree again.
 */
#include "ZiruvavTableGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace ziruvav {

TTableGrid::TTableGrid(TTableModel* model, TGridState* state, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), state_(state)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TTableGrid::VerticalMoved);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TTableGrid::HorizontalMoved);
    // A data change or a reset only repaints; the scroll ranges are not touched, so changed row or
    // column counts also need GridChanged.
    connect(model_, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    connect(model_, &QAbstractItemModel::modelReset, viewport(), qOverload<>(&QWidget::update));
}

bool TTableGrid::MouseToCell(const QPoint& p, int* col, int* row) const
{
    return state_->MouseToCell(p.x(), p.y(), col, row);
}

void TTableGrid::SyncScrollBars()
{
    // setRange and setValue emit valueChanged, possibly with a value clamped halfway through the
    // update. The flag keeps VerticalMoved and HorizontalMoved from taking that for a user's
    // scroll.
    syncing_ = true;
    QScrollBar* v = verticalScrollBar();
    // Bar values are row numbers. The inner max keeps the range from turning over when there is
    // nothing to scroll: FixedRows 1 and MaxTopRow 0 give 1 to 1.
    v->setRange(state_->FixedRows, std::max(state_->FixedRows, state_->MaxTopRow()));
    v->setPageStep(std::max(1, state_->VisibleRowCount()));
    v->setSingleStep(1);
    v->setValue(state_->TopRow);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(state_->FixedCols, std::max(state_->FixedCols, state_->MaxLeftCol()));
    h->setPageStep(std::max(1, state_->VisibleColCount()));
    h->setSingleStep(1);
    h->setValue(state_->LeftCol);
    syncing_ = false;
}

void TTableGrid::GridChanged()
{
    // The new size goes in before Clamp and SyncScrollBars, which work from the state. A position
    // changed here is not reported; resizeEvent does that itself.
    state_->ClientWidth = viewport()->width();
    state_->ClientHeight = viewport()->height();
    state_->Clamp();
    SyncScrollBars();
    viewport()->update();
}

void TTableGrid::ScrolledTo(int top, int left)
{
    const int oldTop = state_->TopRow, oldLeft = state_->LeftCol;
    state_->TopRow = top;
    state_->LeftCol = left;
    state_->Clamp();
    // Done even if the position stayed the same, so that a thumb pulled past the limit returns to
    // the clamped row.
    SyncScrollBars();
    viewport()->update();
    if ((oldTop != state_->TopRow || oldLeft != state_->LeftCol) && OnTopLeftChanged)
        OnTopLeftChanged();
}

void TTableGrid::SetTopRow(int row) { ScrolledTo(row, state_->LeftCol); }
void TTableGrid::SetLeftCol(int col) { ScrolledTo(state_->TopRow, col); }

void TTableGrid::VerticalMoved(int value)
{
    if (!syncing_ && value != state_->TopRow)
        ScrolledTo(value, state_->LeftCol);
}

void TTableGrid::HorizontalMoved(int value)
{
    if (!syncing_ && value != state_->LeftCol)
        ScrolledTo(state_->TopRow, value);
}

void TTableGrid::SetCurrent(int col, int row)
{
    state_->Col = col;
    state_->Row = row;
    state_->Clamp();
    viewport()->update();
}

bool TTableGrid::MoveTo(int col, int row, bool scrollHorizontally)
{
    TGridState& g = *state_;
    // std::clamp needs a lower limit not above the upper one, hence the max: with FixedRows 1 and
    // RowCount 1 the row is held between 1 and 1.
    col = std::clamp(col, g.FixedCols, std::max(g.FixedCols, g.ColCount - 1));
    row = std::clamp(row, g.FixedRows, std::max(g.FixedRows, g.RowCount - 1));
    if (col == g.Col && row == g.Row)
        return false;
    // OnSelectCell may call MoveTo again; this ends a handler that keeps doing so, by refusing the
    // move once 65 calls are nested.
    if (selectDepth_ > 64)
        return false;
    ++selectDepth_;
    const bool allowed = !OnSelectCell || OnSelectCell(col, row);
    --selectDepth_;
    // The handler may have moved the current cell itself before refusing, so the picture is
    // refreshed here too.
    if (!allowed) {
        viewport()->update();
        return false;
    }
    // Written only after consent: during OnSelectCell the state still holds the old cell.
    g.Col = col;
    g.Row = row;
    const int oldTop = g.TopRow, oldLeft = g.LeftCol;
    g.ScrollInView(scrollHorizontally ? col : -1, row);
    viewport()->update();
    if (oldTop != g.TopRow || oldLeft != g.LeftCol) {
        SyncScrollBars();
        if (OnTopLeftChanged)
            OnTopLeftChanged();
    }
    return true;
}

void TTableGrid::DefaultKeyDown(QKeyEvent* e)
{
    TGridState& g = *state_;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Up:
        MoveTo(g.Col, g.Row - 1);
        break;
    case Qt::Key_Down:
        MoveTo(g.Col, g.Row + 1);
        break;
    case Qt::Key_Left:
        MoveTo(g.Col - 1, g.Row);
        break;
    case Qt::Key_Right:
        MoveTo(g.Col + 1, g.Row);
        break;
    case Qt::Key_PageUp: {
        const int n = std::max(1, g.VisibleRowCount());
        // Taken before SetTopRow, which clamps the state and may run the owner's handler. View and
        // cell move by the same page, so the cell keeps its place on screen: with 10 visible rows,
        // top 21 and row 25 become 11 and 15.
        const int row = g.Row - n;
        SetTopRow(g.TopRow - n);
        MoveTo(g.Col, row);
        break;
    }
    case Qt::Key_PageDown: {
        const int n = std::max(1, g.VisibleRowCount());
        const int row = g.Row + n;
        SetTopRow(g.TopRow + n);
        MoveTo(g.Col, row);
        break;
    }
    case Qt::Key_Home:
        if (ctrl)
            MoveTo(g.Col, g.FixedRows);
        else
            MoveTo(g.FixedCols, g.Row);
        break;
    case Qt::Key_End:
        if (ctrl)
            MoveTo(g.Col, g.RowCount - 1);
        else
            MoveTo(g.ColCount - 1, g.Row);
        break;
    default:
        // An ignored key event is passed on by Qt to the parent widget.
        e->ignore();
        return;
    }
    e->accept();
}

void TTableGrid::keyPressEvent(QKeyEvent* e)
{
    if (OnKeyDown && OnKeyDown(e)) {
        e->accept();
        return;
    }
    DefaultKeyDown(e);
}

void TTableGrid::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseFilter && OnMouseFilter(e))
        return;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    int c = 0, r = 0;
    // Horizontal scrolling is off, so a clicked column that is partly hidden does not shift under
    // the pointer. OnMouseDown follows for any button, and also after a refused move or a click on
    // a fixed cell.
    if (e->button() == Qt::LeftButton && MouseToCell(e->position().toPoint(), &c, &r) && c >= state_->FixedCols
        && r >= state_->FixedRows)
        MoveTo(c, r, false);
    if (OnMouseDown)
        OnMouseDown(e);
}

void TTableGrid::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseFilter && OnMouseFilter(e))
        return;
    if (OnMouseMove)
        OnMouseMove(e);
}

void TTableGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt sends this in place of the second press, so the filter and the move of the current cell
    // ran for the first press only.
    if (OnDblClick)
        OnDblClick(e);
}

void TTableGrid::wheelEvent(QWheelEvent* e)
{
    // One wheel notch is 120: a delta of 240 gives 2 steps and moves the top row up by 6. The
    // current cell stays.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0)
        SetTopRow(state_->TopRow - 3 * steps);
    e->accept();
}

void TTableGrid::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void TTableGrid::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
    if (OnFocusOut)
        OnFocusOut(QApplication::focusWidget());
}

void TTableGrid::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // Remembered because GridChanged clamps without telling the owner; a larger window can pull
    // the top row back.
    const int oldTop = state_->TopRow, oldLeft = state_->LeftCol;
    GridChanged();
    if ((oldTop != state_->TopRow || oldLeft != state_->LeftCol) && OnTopLeftChanged)
        OnTopLeftChanged();
    if (OnResize)
        OnResize();
}

void TTableGrid::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const TGridState& g = *state_;
    const int w = viewport()->width(), h = viewport()->height();
    p.fillRect(QRect(0, 0, w, h), palette().color(QPalette::Button));
    if (!OnDrawCell)
        return;
    const int fw = g.FixedWidth(), fh = g.FixedHeight();
    const int lastRow = std::min(g.LastShownRow(), g.RowCount - 1);
    const int lastCol = std::min(g.LastShownCol(), g.ColCount - 1);
    // Paints one block of cells. The clip keeps partly scrolled cells out of the neighbouring
    // blocks; without fixed rows r1 is -1 and the loop does nothing.
    auto paintCells = [&](int r0, int r1, int c0, int c1, const QRect& clip) {
        if (clip.isEmpty())
            return;
        p.save();
        p.setClipRect(clip);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const QRect rect = g.CellRect(c, r);
                if (!rect.isEmpty())
                    OnDrawCell(p, c, r, rect, c == g.Col && r == g.Row);
            }
        p.restore();
    };
    // Body, fixed rows, fixed columns and corner. With fixed sizes of 60 by 20 in a 400 by 300
    // viewport, the body is clipped to 340 by 280 at (60, 20).
    paintCells(g.TopRow, lastRow, g.LeftCol, lastCol, QRect(fw, fh, w - fw, h - fh));
    paintCells(0, g.FixedRows - 1, g.LeftCol, lastCol, QRect(fw, 0, w - fw, fh));
    paintCells(g.TopRow, lastRow, 0, g.FixedCols - 1, QRect(0, fh, fw, h - fh));
    paintCells(0, g.FixedRows - 1, 0, g.FixedCols - 1, QRect(0, 0, fw, fh));
}

} // namespace ziruvav
