// The new-data wizard's third page: the parameters a history registers, in a chosen
// order. Sixteen boxes in two columns (box k registers code k); the order grid below them
// shows the ticked parameters as "L" with its index, and its columns are moved by the two
// buttons or by dragging.
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

#include "CheckBoxIndex.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"
#include "ZiruvavResources.h"
#include "ZiruvavWizardData.h"

namespace ziruvav {

namespace {

// Keeps two views of one choice in step: the ticks of the boxes and order_, a list of box numbers
// in the order they are to be registered. A click runs ParameterClick, which applies the tick
// limit, changes order_ and redraws through UpdateOrderGrid; the buttons and the mouse change only
// the sequence, through MoveParameter. ParameterPageRules has to run after a change of mode, meter
// type or weighting, because enabling and captions depend on them. Code that unticks a box does so
// under boxesSilent_, so that ParameterClick does not run in the middle of that work. ChosenCodes
// and ChosenParametersText read the result from order_.
const TextPair kParamsHeading = {"Zarejestrowane parametry:", "Parameters:"};
const TextPair kOrderHeading = {"Kolejność parametrów:", "Parameters order:"};

// The most boxes that may be ticked, by mode.
int TickLimit(int mode)
{
    // Indexed by mode 0 to 3. Another mode gives a limit of 0, under which ParameterClick leaves
    // no visible, enabled box ticked.
    static const int limits[4] = {6, 3, 2, 4};
    return mode >= 0 && mode <= 3 ? limits[mode] : 0;
}

// Draws the order grid's cells (the grid itself draws nothing).
class TOrderCellDelegate : public QStyledItemDelegate {
public:
    using Paint = std::function<void(QPainter*, const QRect&, int column)>;
    TOrderCellDelegate(QObject* parent, Paint paint) : QStyledItemDelegate(parent), paint_(std::move(paint)) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cell index carries no text of its own; the callback gets the column and looks the
        // parameter up in order_.
        paint_(p, option.rect, index.column());
    }

private:
    Paint paint_;
};

// The size of a markup text in the grid's fonts.
QSize MarkupSize(const QString& text, const QFont& main, const QFont& small)
{
    // A painter needs a device to work on, and one pixel is enough because the text is only
    // measured here.
    QImage img(1, 1, QImage::Format_RGB32);
    QPainter p(&img);
    return MarkupTextExtent(&p, text, &main, &small);
}

} // namespace

void TFormWizardData::BuildPage3()
{
    QWidget* page = page_widgets_[2];
    labelParams_ = new QLabel(kParamsHeading.Pick(language_), page);
    QFont bold = font();
    bold.setBold(true);
    for (int k = 1; k <= 16; ++k) {
        auto* box = new TCheckBoxIndex(page);
        box->setObjectName(QStringLiteral("Parameter%1").arg(k));
        box->setFont(bold);
        box->SetCaption(QStringLiteral("L"));
        // These captions stand only until ParameterPageRules writes the ones for the current mode
        // and weighting.
        box->SetIndexCaption(IndexCaption(0, k, QStringLiteral("A/C"), false, false));
        // While boxesSilent_ is set the click is dropped; otherwise unticking a box from within
        // ParameterClick could start ParameterClick again.
        box->OnClick = [this](TIndexedButton* b) {
            if (!boxesSilent_)
                ParameterClick(b);
        };
        boxes_[size_t(k - 1)] = box;
    }
    panelOrder_ = new QWidget(page);
    panelOrder_->setObjectName(QStringLiteral("PanelOrder"));
    labelOrder_ = new QLabel(kOrderHeading.Pick(language_), panelOrder_);
    labelOrder_->move(0, 0);
    labelOrder_->adjustSize();
    // Column c stands for order_[c], so the row has as many columns as there are chosen
    // parameters, and one blank column when there are none.
    grid_ = new QTableWidget(1, 1, panelOrder_);
    grid_->setObjectName(QStringLiteral("SGOrder"));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setShowGrid(false);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    grid_->setAutoScroll(false);
    QPalette pal = grid_->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    grid_->setPalette(pal);
    // The callback runs at paint time, so it may use the two order buttons although they are
    // created further down. They must exist before the grid is first painted.
    grid_->setItemDelegate(new TOrderCellDelegate(grid_, [this](QPainter* p, const QRect& r, int column) {
        const int current = grid_->currentColumn();
        const bool buttonFocus = btnOrderLeft_->hasFocus() || btnOrderRight_->hasFocus();
        const bool selected = grid_->hasFocus() && column == current;
        // Three cases highlight a cell: it is the source of a running drag, it is the current
        // column while an order button has the focus (the column that button would move), or it is
        // current in a focused grid.
        const bool highlight = (dragMoving_ && column == dragFrom_) || (buttonFocus && column == current) || selected;
        const QPalette& pl = grid_->palette();
        const QColor back = highlight ? pl.color(QPalette::Highlight) : pl.color(QPalette::Button);
        p->save();
        p->fillRect(r, back);
        p->setPen(highlight ? pl.color(QPalette::HighlightedText) : pl.color(QPalette::WindowText));
        if (column < int(order_.size())) {
            // Box numbers in order_ start at 1 and boxes_ at 0, hence the -1; box 4 is boxes_[3].
            const TCheckBoxIndex* box = boxes_[size_t(order_[size_t(column)] - 1)];
            const QFont main = box->font(), small = box->IndexFont();
            const QString text = box->Caption() + QLatin1Char('|') + box->IndexCaption();
            // The same "caption|index" text is measured in UpdateOrderGrid for the column width;
            // change both together or the text will not fit its cell.
            const QSize s = MarkupSize(text, main, small);
            MarkupTextOut(p, r.left() + 4, r.top() + (r.height() - s.height()) / 2, &main, &small, text);
        }
        p->setPen(QColor(128, 128, 128));
        p->drawLine(r.topLeft(), r.topRight());
        p->drawLine(r.topLeft(), r.bottomLeft());
        p->drawLine(r.bottomLeft(), r.bottomRight());
        // Each cell draws its own left line, which also closes the cell before it. Only the last
        // column, or a cell reaching the viewport's right edge, has no visible neighbour to do
        // that and draws its right line too.
        if (column == grid_->columnCount() - 1 || r.right() >= grid_->viewport()->width() - 1)
            p->drawLine(r.topRight(), r.bottomRight());
        if (selected) {
            // A dotted frame one pixel inside the cell.
            const QRect f = r.adjusted(1, 1, -1, -1);
            for (int x = f.left(); x <= f.right(); ++x)
                for (int y : {f.top(), f.bottom()}) {
                    // Neighbouring points alternate between the background and its inverse, so the
                    // dots show on either background. The mask drops the alpha byte: 0x000080
                    // inverts to 0xFFFF7F.
                    p->setPen(((x + y) % 2) ? back : QColor(~back.rgb() & 0xFFFFFF));
                    p->drawPoint(x, y);
                }
            for (int y = f.top(); y <= f.bottom(); ++y)
                for (int x : {f.left(), f.right()}) {
                    p->setPen(((x + y) % 2) ? back : QColor(~back.rgb() & 0xFFFFFF));
                    p->drawPoint(x, y);
                }
        }
        p->restore();
    }));
    // Keys and focus changes arrive at the grid, mouse events at its viewport, so GridEvent needs
    // the filter on both.
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    // The whole viewport is repainted after a scroll, since which cell draws the closing right
    // line depends on its place in the viewport.
    connect(grid_->horizontalScrollBar(), &QScrollBar::valueChanged, grid_->viewport(),
            qOverload<>(&QWidget::update));
    const auto orderButton = [&](const char* name) {
        auto* b = new QPushButton(panelOrder_);
        b->setObjectName(QLatin1String(name));
        b->setIcon(QIcon(ToolGlyph(QLatin1String(name))));
        b->setAutoDefault(false);
        b->setFixedSize(28, 22);
        return b;
    };
    btnOrderLeft_ = orderButton("BtnOrderLeft");
    btnOrderRight_ = orderButton("BtnOrderRight");
    connect(btnOrderLeft_, &QPushButton::clicked, this, [this] {
        // At the first column this asks for a move to -1, which MoveParameter rejects; the right
        // button relies on the same check at the last column.
        MoveParameter(grid_->currentColumn(), grid_->currentColumn() - 1);
    });
    connect(btnOrderRight_, &QPushButton::clicked, this, [this] {
        MoveParameter(grid_->currentColumn(), grid_->currentColumn() + 1);
    });
    panelOrder_->hide();
}

TCheckBoxIndex* TFormWizardData::ParameterBox(int number) const
{
    return number >= 1 && number <= 16 ? boxes_[size_t(number - 1)] : nullptr;
}

int TFormWizardData::BoxCount() const
{
    // Must agree with the modes of TickLimit: mode 0 offers 16 boxes and takes 6 ticks, while
    // modes 1 to 3 allow every box they show. A negative mode shows none.
    static const int counts[4] = {16, 3, 2, 4};
    const int mode = CurrentMode();
    return mode >= 0 ? counts[mode] : 0;
}

void TFormWizardData::ResetParameters()
{
    const int n = BoxCount();
    // Unticking all boxes must not reach ParameterClick, which would edit order_ and redraw the
    // grid box by box; order_ is emptied once, below.
    boxesSilent_ = true;
    for (int i = 0; i < 16; ++i) {
        boxes_[size_t(i)]->SetChecked(false);
        boxes_[size_t(i)]->setHidden(i >= n);
    }
    boxesSilent_ = false;
    if (!order_.empty()) {
        order_.clear();
        UpdateOrderGrid();
    }
}

void TFormWizardData::ClearBoxSilently(TCheckBoxIndex* box)
{
    // The former flag is put back rather than false, so a call made inside another silent stretch
    // does not end that stretch early.
    const bool was = boxesSilent_;
    boxesSilent_ = true;
    box->SetChecked(false);
    boxesSilent_ = was;
}

void TFormWizardData::RemoveFromOrder(int number)
{
    // A number that is not in the list changes nothing. The grid is not redrawn here; the caller
    // does that once its changes are complete.
    order_.erase(std::remove(order_.begin(), order_.end(), number), order_.end());
}

void TFormWizardData::ParameterPageRules()
{
    // Enabling by meter type; a box that becomes disabled leaves the choice.
    const bool vr = meterType_ == QLatin1String("VR-300"), tav = meterType_ == QLatin1String("TAV-20");
    // The loop below can only remove numbers, so comparing sizes is enough to tell whether order_
    // changed.
    const size_t before = order_.size();
    for (int k = 1; k <= 16; ++k) {
        // The place within a column of eight: boxes 3 and 11 both give row 3, so one rule covers
        // both columns.
        const int row = (k - 1) % 8 + 1;
        bool on = true;
        // VR-300 has three fixed boxes. TAV-20 has rows 7 and 8 at all times, rows 3 and 4 with
        // slow and rows 1 and 2 with fast weighting; rows 5 and 6 stay off. Other types enable all
        // boxes.
        if (vr)
            on = k == 4 || k == 8 || k == 15;
        else if (tav)
            on = row == 7 || row == 8 || ((row == 3 || row == 4) && rbSlow_->isChecked()) ||
                 ((row == 1 || row == 2) && rbFast_->isChecked());
        TCheckBoxIndex* box = boxes_[size_t(k - 1)];
        box->setEnabled(on);
        // The tick and the entry in order_ go together; leaving the number behind would keep a
        // disabled parameter in the grid and in ChosenParametersText.
        if (!on && box->Checked()) {
            ClearBoxSilently(box);
            RemoveFromOrder(k);
        }
    }
    // Index captions by mode and weighting.
    const int mode = CurrentMode();
    const int shown = mode == 0 ? 16 : BoxCount();
    for (int k = 1; k <= shown; ++k)
        boxes_[size_t(k - 1)]->SetIndexCaption(
            IndexCaption(mode, k, WeightingCaption(), rbSlow_->isChecked(), rbFast_->isChecked()));
    if (order_.size() != before)
        UpdateOrderGrid();
    else
        grid_->viewport()->update();
    NextRulePage3();
}

void TFormWizardData::ParameterClick(TIndexedButton* clicked)
{
    const int m = TickLimit(CurrentMode());
    // isHidden() tells whether the box itself was hidden by ResetParameters. isVisible() would
    // also be false whenever the page is not on screen.
    const auto counts = [](const TCheckBoxIndex* b) { return !b->isHidden() && b->isEnabled() && b->Checked(); };
    // The other ticked boxes are counted first, so that the clicked one is judged against the room
    // they leave. Should they exceed the limit, the lowest box numbers keep their ticks.
    int ticked = 0;
    for (TCheckBoxIndex* b : boxes_) {
        if (b == clicked || !counts(b))
            continue;
        if (ticked >= m) {
            ClearBoxSilently(b);
            RemoveFromOrder(int(std::find(boxes_.begin(), boxes_.end(), b) - boxes_.begin()) + 1);
        } else {
            ++ticked;
        }
    }
    auto* box = static_cast<TCheckBoxIndex*>(clicked);
    // With the limit reached the new tick is taken back: in mode 0 with six others ticked, a
    // seventh click leaves the choice and its order as they were.
    if (counts(box) && ticked >= m)
        ClearBoxSilently(box);
    const int number = int(std::find(boxes_.begin(), boxes_.end(), box) - boxes_.begin()) + 1;
    const bool inOrder = std::find(order_.begin(), order_.end(), number) != order_.end();
    // A newly ticked box joins at the end, so order_ begins as the order of clicking. The inOrder
    // check keeps a number from being listed twice.
    if (box->Checked() && !inOrder)
        order_.push_back(number);
    else if (!box->Checked())
        RemoveFromOrder(number);
    UpdateOrderGrid();
    NextRulePage3();
}

void TFormWizardData::NextRulePage3()
{
    // The Next button is shared by the wizard's pages, so this rule may touch it only while page 3
    // is showing.
    if (page_ != 3)
        return;
    bool any = false;
    for (const TCheckBoxIndex* b : boxes_)
        any = any || (!b->isHidden() && b->isEnabled() && b->Checked());
    btnNext_->setEnabled(any);
}

std::vector<uint8_t> TFormWizardData::ChosenCodes() const
{
    std::vector<uint8_t> codes;
    for (int number : order_) {
        const TCheckBoxIndex* b = boxes_[size_t(number - 1)];
        // At most six codes are returned, in the order of the grid, and a listed box counts only
        // if it is still shown, enabled and ticked.
        if (codes.size() < 6 && !b->isHidden() && b->isEnabled() && b->Checked())
            codes.push_back(uint8_t(number));
    }
    return codes;
}

QString TFormWizardData::ChosenParametersText() const
{
    QStringList names;
    // Unlike ChosenCodes this takes every entry of order_ without a filter or limit; an empty
    // order gives an empty text.
    for (int number : order_)
        names << QStringLiteral("L") + boxes_[size_t(number - 1)]->IndexCaption();
    return names.join(QStringLiteral(", "));
}

void TFormWizardData::UpdateOrderGrid()
{
    if (!grid_)
        return;
    // With fewer than two parameters there is nothing to arrange, so the whole panel is hidden.
    panelOrder_->setVisible(order_.size() > 1);
    // At least one column is kept, which also keeps the upper bound of the clamp below from
    // falling under zero.
    const int columns = std::max(1, int(order_.size()));
    grid_->setColumnCount(columns);
    const QFont main = boxes_[0]->font(), small = boxes_[0]->IndexFont();
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        // Four pixels on each side of the text; the cell painter starts at the same offset of 4.
        int w = 8;
        if (c < int(order_.size())) {
            const TCheckBoxIndex* box = boxes_[size_t(order_[size_t(c)] - 1)];
            w += MarkupSize(box->Caption() + QLatin1Char('|') + box->IndexCaption(), main, small).width();
        }
        grid_->setColumnWidth(c, w);
        total += w;
    }
    const int row = MarkupSize(QStringLiteral("L|Aeq"), main, small).height() + 5;
    grid_->setRowHeight(0, row);
    const int frame = 2 * grid_->frameWidth();
    // Until the panel has a width, the room is estimated from the page stack.
    const int room = panelOrder_->width() > 0 ? panelOrder_->width() : pages_->width() - 16;
    const int top = labelOrder_->height() + 4;
    // Columns of 60, 50 and 70 with a frame of 2 need 182 pixels: a room of 300 gives a grid 182
    // wide, a room of 150 one 150 wide with a scroll bar, whose height is added below the row.
    if (total + frame > room) {
        grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        grid_->setGeometry(0, top, room, row + frame + grid_->horizontalScrollBar()->sizeHint().height());
    } else {
        grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid_->setGeometry(0, top, total + frame, row + frame);
    }
    // bottom() is the last pixel row inside the grid, so adding 2 leaves one free row above the
    // buttons.
    const int below = grid_->geometry().bottom() + 2;
    btnOrderLeft_->move(0, below);
    btnOrderRight_->move(btnOrderLeft_->width() + 4, below);
    // A shorter order may leave the current column outside the grid, and a fresh grid has -1; both
    // are brought back into range, so the buttons have a column to move.
    if (grid_->currentColumn() < 0 || grid_->currentColumn() >= columns)
        grid_->setCurrentCell(0, std::clamp(grid_->currentColumn(), 0, columns - 1));
    grid_->viewport()->update();
}

void TFormWizardData::MoveParameter(int from, int to)
{
    const int n = int(order_.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to || from >= grid_->columnCount() ||
        to >= grid_->columnCount())
        return;
    const int moved = order_[size_t(from)];
    // After the removal, inserting at the same index puts the entry exactly at "to" in either
    // direction: {4, 8, 15, 2} moved from 0 to 2 becomes {8, 15, 2}, then {8, 15, 4, 2}.
    order_.erase(order_.begin() + from);
    order_.insert(order_.begin() + to, moved);
    // The moved parameter stays current, so pressing a button again carries the same one further.
    grid_->setCurrentCell(0, to);
    UpdateOrderGrid();
}

void TFormWizardData::EndDrag()
{
    // Ends the drag without touching order_. A caller that still needs the source column must copy
    // it first, as the release handler does.
    dragFrom_ = -1;
    dragMoving_ = false;
    grid_->viewport()->unsetCursor();
    grid_->viewport()->update();
}

bool TFormWizardData::GridEvent(QEvent* e)
{
    QWidget* view = grid_->viewport();
    const auto inRow = [&](const QPoint& p) { return view->rect().contains(p) && p.y() < grid_->rowHeight(0); };
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint p = m->position().toPoint();
        if (m->button() == Qt::LeftButton && inRow(p)) {
            // columnAt gives -1 beside the columns, which means no drag. The press is passed on,
            // so the grid still takes the focus and selects the cell.
            dragFrom_ = grid_->columnAt(p.x());
            dragMoving_ = false;
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (dragFrom_ < 0)
            return false;
        const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        // The first move after the press turns it into a drag; there is no minimum distance.
        if (!dragMoving_) {
            dragMoving_ = true;
            view->update();
        }
        const bool over = inRow(p);
        view->setCursor(over ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        if (over) {
            const int column = grid_->columnAt(p.x());
            // The current column follows the mouse and serves as the drop target, while dragFrom_
            // keeps the source.
            if (column >= 0 && column != grid_->currentColumn())
                grid_->setCurrentCell(0, column);
        }
        view->update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (dragFrom_ < 0)
            return false;
        const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        // Both values are copied because EndDrag resets them.
        const int from = dragFrom_;
        const bool moving = dragMoving_;
        EndDrag();
        // A release outside the row drops nothing, and one over the source column is rejected by
        // MoveParameter. A press without movement is passed on as an ordinary click.
        if (moving && inRow(p))
            MoveParameter(from, grid_->currentColumn());
        return moving;
    }
    case QEvent::KeyPress:
        if (dragFrom_ >= 0 && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            EndDrag();
            return true;
        }
        return false;
    case QEvent::FocusOut:
        if (dragFrom_ >= 0)
            EndDrag();
        // The current column is scrolled into view because an order button taking the focus will
        // act on it; the repaint then moves the highlight to match the new focus.
        if (grid_->currentColumn() >= 0)
            grid_->scrollTo(grid_->model()->index(0, grid_->currentColumn()));
        grid_->viewport()->update();
        return false;
    default:
        return false;
    }
}

} // namespace ziruvav
