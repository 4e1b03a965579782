/*
 * Runs a dialog for editing a list of noise limits, one value per third-octave band and a total as
 * the last entry. The values sit in LimitValues as tenths of a dB, and grid row r shows entry r -
 * 1, below a header row. One line edit is laid over the current value cell on demand, and the
 * event filter decides when it opens, commits, closes or moves to the next row. Commits write
 * straight into LimitValues, so after Cancel it still holds the edits and the dialog result tells
 * whether to use them.
 */
#include "ZiruvavLimitEdit.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

#include "ZiruvavChartValues.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavLimitList.h"
#include "ZiruvavWindows.h"

namespace ziruvav {

namespace {

constexpr int kBands = 29;

// The grid's cells: bands in groups of three, the octave centres in a stronger colour,
// the focused cell highlighted and a dotted frame round the current cell.
class TLimitGridDelegate : public QStyledItemDelegate {
public:
    // The grid is also the QObject parent, which matters because setItemDelegate takes no
    // ownership: the grid's destruction is what frees the delegate.
    TLimitGridDelegate(QTableWidget* grid, int bandNameWidth, int valueWidth)
        : QStyledItemDelegate(grid), grid_(grid), bandNameWidth_(bandNameWidth), valueWidth_(valueWidth)
    {
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row(), col = index.column();
        const QPalette pal = grid_->palette();
        const QColor fixed = pal.color(QPalette::Button);
        const QColor ground = pal.color(QPalette::Base);
        const QColor text = pal.color(QPalette::Text);
        // Odd and even groups get different shades. With 31 rows, rows 1 to 3 are group 0 and rows
        // 28 and 29 are group 9; the last row would also fall in 9 by division, so it is given 29
        // / 3 + 1 = 10 to stand apart from the bands above it.
        const int group = row == 0 ? 0 : (row == grid_->rowCount() - 1 ? kBands / 3 + 1 : (row - 1) / 3);
        const bool odd = group % 2 == 1;
        QColor back;
        if (row == 0)
            back = fixed;
        else if (col == 0)
            back = odd ? fixed : ShiftColor(fixed, 16);
        else
            back = odd ? QColor(ground.red(), ground.green(), std::max(0, ground.blue() - 15)) : ground;
        QColor fore = text;
        // The middle row of each group of three (2, 5, 8 and so on) takes the stronger colour:
        // navy on a black-text palette, otherwise the text colour with its blue raised by 128 and
        // capped at 255.
        if (row > 0 && row < grid_->rowCount() - 1 && (row - 1) % 3 == 1)
            fore = text == QColor(Qt::black) ? QColor(0, 0, 128)
                                             : QColor(text.red(), text.green(), std::min(255, text.blue() + 128));
        const bool current = grid_->currentIndex() == index;
        // While the line edit is open it has the focus instead of the grid, so the cell beneath
        // falls back to its ordinary colours and keeps just the dotted frame.
        if (current && grid_->hasFocus() && row > 0 && col > 0) {
            back = pal.color(QPalette::Highlight);
            fore = pal.color(QPalette::HighlightedText);
        }
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, back);
        p->setPen(fore);
        p->setFont(grid_->font());
        const QString s = index.data().toString();
        const QFontMetrics fm(grid_->font());
        const int y = r.top() + (r.height() - fm.height()) / 2;
        if (row == 0 || (col == 0 && row == grid_->rowCount() - 1)) {
            p->drawText(QRect(r.left(), y, r.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, s);
        } else {
            // Text is right-aligned inside a block of fixed width, and the block is centred in the
            // cell, so digits line up down the column. A 30 pixel block in an 80 pixel cell starts
            // 25 pixels in.
            const int block = col == 0 ? bandNameWidth_ : valueWidth_;
            const int left = r.left() + (r.width() - block) / 2;
            p->drawText(QRect(left, y, block, fm.height()), Qt::AlignRight | Qt::AlignTop, s);
        }
        if (row == 0 || col == 0) {
            p->setPen(pal.color(QPalette::Light));
            p->drawLine(r.topLeft(), r.topRight());
            p->drawLine(r.topLeft(), r.bottomLeft());
        }
        if (current && row > 0 && col > 0) {
            // Pixels round the cell alternate between the ground and its inverse.
            const QColor inverse = InvertColor(back);
            const QRect f = r.adjusted(0, 0, -1, -1);
            int k = 0;
            // The counter k runs on through all four loops, so the alternation carries round the
            // corners. Each loop starts one pixel past the end of the previous one, and the last
            // stops short of the top, so no corner is drawn twice.
            auto dot = [&](int x, int yy) { p->setPen(k++ % 2 ? inverse : back); p->drawPoint(x, yy); };
            for (int x = f.left(); x <= f.right(); ++x) dot(x, f.top());
            for (int yy = f.top() + 1; yy <= f.bottom(); ++yy) dot(f.right(), yy);
            for (int x = f.right() - 1; x >= f.left(); --x) dot(x, f.bottom());
            for (int yy = f.bottom() - 1; yy > f.top(); --yy) dot(f.left(), yy);
        }
        p->restore();
    }

private:
    QTableWidget* grid_;
    int bandNameWidth_, valueWidth_;
};

} // namespace

// An unset level becomes an empty string; any other value is divided by ten, so 655 is formatted
// as 65.5.
QString TFormLimitEdit::ValueText(int16_t value)
{
    return value == LevelUnset ? QString() : FormatFixed(value / 10.0, 4, 1);
}

// Puts a space between the leading number and the rest, so "31,5Hz" becomes "31,5 Hz". Comma,
// point and the current separator all count as part of the number, whichever one the name was
// built with.
QString TFormLimitEdit::BandCaption(const QString& name)
{
    const QChar sep = DecimalSeparator();
    int i = 0;
    while (i < name.size() && (name[i].isDigit() || name[i] == QLatin1Char(',') || name[i] == QLatin1Char('.') ||
                               name[i] == sep))
        ++i;
    return name.left(i) + QLatin1Char(' ') + name.mid(i);
}

// Language 1 gives English captions and any other value Polish. Widths are measured before the
// columns, the delegate and the window size are set, since each of those depends on them.
TFormLimitEdit::TFormLimitEdit(QWidget* owner, const QString& name, const TLimitArray& values, uint8_t language)
    : QDialog(owner), LimitValues(values), language_(language)
{
    const bool en = language == 1;
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(en ? QStringLiteral("Band limit edit") : QStringLiteral("Edytuj limit widmowy"));
    // A default name in either language is replaced by the default of the current one; other names
    // are shown as they are.
    QString shown = name;
    if (shown == DefaultLimitName(0) || shown == DefaultLimitName(1))
        shown = DefaultLimitName(language);
    LabelLimitName = new QLabel(this);
    QFont bold = font();
    bold.setBold(true);
    LabelLimitName->setFont(bold);
    LabelLimitName->setTextFormat(Qt::PlainText);
    LabelLimitName->setText(shown);
    LabelLimitName->setVisible(!shown.isEmpty());
    SGLimit = new QTableWidget(this);
    SGLimit->horizontalHeader()->hide();
    SGLimit->verticalHeader()->hide();
    SGLimit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGLimit->setSelectionMode(QAbstractItemView::SingleSelection);
    SGLimit->setSelectionBehavior(QAbstractItemView::SelectItems);
    SGLimit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SGLimit->setColumnCount(2);
    SGLimit->setTabKeyNavigation(false);
    // Being a child of the viewport, the editor shares the coordinates that visualItemRect
    // returns, so OpenEditor can place it without mapping.
    EditCell = new QLineEdit(SGLimit->viewport());
    EditCell->setFrame(false);
    EditCell->hide();
    PanelRight = new QWidget(this);
    BtnCancel = new QPushButton(en ? QStringLiteral("Cancel") : QStringLiteral("Anuluj"), PanelRight);
    BtnOK = new QPushButton(QStringLiteral("OK"), PanelRight);
    // OK stays disabled until CommitEditor stores a value that differs from the old one.
    BtnOK->setEnabled(false);
    // Without this, Enter in the dialog could press a button; here Enter belongs to opening and
    // committing cells.
    BtnOK->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(EditCell, &QLineEdit::textChanged, this, [this] { EditCellChange(); });
    // Keys reach the grid itself but mouse events go to its viewport, so both need the filter.
    SGLimit->installEventFilter(this);
    SGLimit->viewport()->installEventFilter(this);
    EditCell->installEventFilter(this);

    // Buttons and the panel beside the grid.
    const QFontMetrics fm(font());
    const int bw = std::max(fm.horizontalAdvance(BtnCancel->text()), fm.horizontalAdvance(BtnOK->text())) + 8 + 16;
    const int edge = 2;
    BtnCancel->setGeometry(edge, 0, bw, 28);
    BtnOK->setGeometry(edge, 0, bw, 28);
    PanelRight->setFixedWidth(bw + 2 * edge);

    // The grid: header row, 29 bands and the Total.
    const int valueWidth = fm.horizontalAdvance(QStringLiteral("000,0"));
    auto set = [this](int r, int c, const QString& t) {
        auto* it = new QTableWidgetItem(t);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        SGLimit->setItem(r, c, it);
    };
    const QString bandHead = en ? QStringLiteral("band") : QStringLiteral("pasmo");
    const QString valueHead = en ? QStringLiteral("value [dB]") : QString::fromUtf8("wartość [dB]");
    SGLimit->setRowCount(LimitValues.empty() ? 1 : int(LimitValues.size()) + 1);
    set(0, 0, bandHead);
    set(0, 1, valueHead);
    int bandNameWidth = 0;
    // All 29 names are measured whatever the number of entries, and the added blank leaves some
    // room beside the name.
    for (int b = 0; b < kBands; ++b)
        bandNameWidth = std::max(bandNameWidth, fm.horizontalAdvance(BandCaption(ThirdOctaveBandName(b, language)) + QLatin1Char(' ')));
    for (int i = 0; i < int(LimitValues.size()); ++i) {
        // The last entry is the total: with 30 entries, indexes 0 to 28 are bands and 29 is the
        // total, shown on row 30.
        const bool total = i == int(LimitValues.size()) - 1;
        set(i + 1, 0, total ? (en ? QStringLiteral("Total") : QStringLiteral("Suma"))
                            : BandCaption(ThirdOctaveBandName(i, language)));
        set(i + 1, 1, ValueText(LimitValues[size_t(i)]));
    }
    SGLimit->setColumnWidth(0, std::max(fm.horizontalAdvance(bandHead) + 5, bandNameWidth) + 4);
    SGLimit->setColumnWidth(1, std::max(fm.horizontalAdvance(valueHead), valueWidth) + 4 + 8);
    const int rowH = fm.height() + 4;
    for (int r = 0; r < SGLimit->rowCount(); ++r)
        SGLimit->setRowHeight(r, rowH);
    SGLimit->setItemDelegate(new TLimitGridDelegate(SGLimit, bandNameWidth, valueWidth));
    SGLimit->setCurrentCell(SGLimit->rowCount() > 1 ? 1 : 0, 1);
    EditCell->resize(SGLimit->columnWidth(1), rowH);

    // Size: the grid's width with its scroll bar, rows to half the work area.
    const int sbw = SGLimit->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int gridW = SGLimit->columnWidth(0) + SGLimit->columnWidth(1) + 3 * 1 + sbw + 2 * SGLimit->frameWidth();
    // isHidden reports an explicit hide, so it gives the right answer here, before the dialog is
    // shown, when isVisible would be false for every child.
    const int labelH = LabelLimitName->isHidden() ? 0 : fm.height() + 2;
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const int half = s ? s->availableGeometry().height() / 2 : 400;
    const int rows = std::clamp((half - labelH) / rowH, 4, SGLimit->rowCount());
    // The minimum height leaves room for both buttons: 64 pixels below the label against the 60
    // that PanelRightResize uses (two of 28 and two gaps of 2).
    setMinimumSize(gridW + PanelRight->width(), labelH + 2 * 28 + 8);
    resize(gridW + PanelRight->width(), labelH + rows * rowH + 2 * SGLimit->frameWidth() + 2);
    CenterInWorkArea(this);
    SGLimit->setFocus();
}

void TFormLimitEdit::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    const int labelH = LabelLimitName->isHidden() ? 0 : QFontMetrics(LabelLimitName->font()).height() + 2;
    LabelLimitName->setGeometry(2, 0, width() - 4, labelH);
    // The panel must have its new height before PanelRightResize runs, because the buttons are
    // placed from its bottom edge.
    PanelRight->setGeometry(width() - PanelRight->width(), labelH, PanelRight->width(), height() - labelH);
    SGLimit->setGeometry(0, labelH, width() - PanelRight->width(), height() - labelH);
    PanelRightResize();
}

// Stacks the buttons upwards from the bottom: in a panel 200 high, OK goes to y = 170 and Cancel
// to y = 140.
void TFormLimitEdit::PanelRightResize()
{
    BtnOK->move(BtnOK->x(), PanelRight->height() - BtnOK->height() - 2);
    BtnCancel->move(BtnCancel->x(), BtnOK->y() - BtnCancel->height() - 2);
}

// Lays the line edit over the current value cell and loads the stored value. The header row, the
// name column and a cell scrolled out of view are refused, and the editor is hidden instead.
void TFormLimitEdit::OpenEditor()
{
    const int row = SGLimit->currentRow();
    if (row < 1 || row > int(LimitValues.size()) || SGLimit->currentColumn() != 1) {
        EditCell->hide();
        return;
    }
    QTableWidgetItem* it = SGLimit->item(row, 1);
    const QRect r = SGLimit->visualItemRect(it);
    if (!SGLimit->viewport()->rect().intersects(r)) {
        EditCell->hide();
        return;
    }
    const int h = QFontMetrics(EditCell->font()).height();
    // The inset of two pixels at each side keeps the dotted frame visible round the editor.
    EditCell->setGeometry(r.left() + 2, r.top() + (r.height() - h) / 2, SGLimit->columnWidth(1) - 4, h);
    QPalette pal = EditCell->palette();
    pal.setColor(QPalette::Base, SGLimit->palette().color(QPalette::Base));
    EditCell->setPalette(pal);
    {
        // Loading a value is not typing, so the signal is held back and EditCellChange does not
        // run on it.
        const QSignalBlocker b(EditCell);
        EditCell->setText(ValueText(LimitValues[size_t(row - 1)]));
    }
    EditCell->show();
    EditCell->raise();
    EditCell->setFocus();
    EditCell->selectAll();
    // An editor that failed to get the focus would receive no FocusOut to close it, so it is
    // hidden at once.
    if (!EditCell->hasFocus() && QApplication::focusWidget() != EditCell && isVisible())
        EditCell->hide();
}

// Stores nothing: a caller that wants the typed text kept must call CommitEditor first, and Escape
// relies on this to drop it.
void TFormLimitEdit::CloseEditor()
{
    // The grid takes the focus first: the editor's going must not move the focus on.
    SGLimit->setFocus();
    EditCell->hide();
}

// Writes the typed text to the entry of the current row, so it must run before the current cell
// moves. Text that LimitCellValue cannot turn into a value leaves the old entry in place.
void TFormLimitEdit::CommitEditor()
{
    const int row = SGLimit->currentRow();
    if (row < 1 || row > int(LimitValues.size()))
        return;
    const std::optional<int16_t> v = LimitCellValue(EditCell->text());
    if (!v)
        return;
    int16_t& slot = LimitValues[size_t(row - 1)];
    // The slot is a reference into LimitValues, so the comparison has to come before the
    // assignment. Once enabled, OK stays so even if the old value is typed back.
    if (*v != slot)
        BtnOK->setEnabled(true);
    slot = *v;
    // The cell is rewritten from the stored number rather than the typed text, so it has the same
    // format as the others.
    SGLimit->item(row, 1)->setText(ValueText(slot));
}

// Cleans the text after each change and keeps the caret by the same character. With the caret at 4
// and one character removed before it, the caret goes to 3; setText alone would leave it at the
// end.
void TFormLimitEdit::EditCellChange()
{
    int removedBefore = 0;
    const int caret = EditCell->cursorPosition();
    const QString clean = CleanLimitCellText(EditCell->text(), caret, &removedBefore);
    if (clean != EditCell->text()) {
        // Setting the cleaned text would otherwise emit textChanged and enter this method again.
        const QSignalBlocker b(EditCell);
        EditCell->setText(clean);
        EditCell->setCursorPosition(std::max(0, caret - removedBefore));
    }
}

bool TFormLimitEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SGLimit->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Opening waits for the next turn of the event loop, so the grid finishes its own handling
        // of the double click before the editor takes the focus.
        QTimer::singleShot(0, this, [this] { OpenEditor(); });
        return false;
    }
    if (watched == SGLimit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OpenEditor();
            return true;
        }
    }
    if (watched == EditCell) {
        // Losing the focus closes the editor without a commit, so typed text is dropped. The event
        // still goes on to the base class and the line edit.
        if (event->type() == QEvent::FocusOut && !EditCell->isHidden()) {
            SGLimit->setFocus();
            EditCell->hide();
        }
        if (event->type() == QEvent::KeyPress && !EditCell->isHidden()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const int row = SGLimit->currentRow();
            switch (key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                CommitEditor();
                CloseEditor();
                return true;
            case Qt::Key_Escape:
                CloseEditor();
                // Consuming the key keeps Escape from reaching QDialog, which would reject the
                // whole dialog.
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down: {
                const bool up = key == Qt::Key_Up;
                // At the first band and at the last row the key is swallowed and the editor stays
                // open with its text uncommitted.
                if ((up && row > 1) || (!up && row < SGLimit->rowCount() - 1)) {
                    // The order matters: the commit uses the old current row, and the scroll must
                    // come before OpenEditor, which refuses a cell outside the viewport.
                    CommitEditor();
                    CloseEditor();
                    SGLimit->setCurrentCell(row + (up ? -1 : 1), 1);
                    SGLimit->scrollToItem(SGLimit->currentItem());
                    OpenEditor();
                }
                return true;
            }
            default:
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ziruvav
