/*
 * Lets the user settle the order in which several histories are merged. The constructor builds one
 * sort key for each node with a data unit, and the keys, the nodes and the grid rows then stay in
 * step by position: sorting rebuilds all three, and a move shifts one entry in each. Dragging and
 * the Up and Down buttons both end in SGListRowMoved, which checks the range before MoveRow
 * changes anything. The caller's vector is held by reference and written only when OK is pressed.
 */
#include "ZiruvavSortCombine.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

#include "ViewerServices.h"
#include "ZiruvavData.h"
#include "ZiruvavFun.h"
#include "ZiruvavMerge.h"
#include "ZiruvavOptions.h"

namespace ziruvav {

namespace {

struct TText {
    const char* pl;
    const char* en;
    QString Pick(bool english) const { return QString::fromUtf8(english ? en : pl); }
};
const TText kCaption = {"Połącz historie", "Merge data"};
const TText kTitle = {"Ustaw kolejność łączenia danych:", "Merging data order:"};
const TText kColumns[3] = {{"Lp.", "No."}, {"Nazwa domyślna", "Default name"}, {"Nazwa użytkownika", "User name"}};
const TText kSort = {"Sortuj według czasu rozpoczęcia rejestracji", "Sort by start time"};
const TText kComment = {"Sklej komentarze", "Merge comments"};
const TText kUp = {"Do góry", "Up"};
const TText kDown = {"Do dołu", "Down"};
const TText kCancel = {"Anuluj", "Cancel"};

// Leaves out the editable and drag flags, so a cell can be selected but not changed. The table
// owns the item once setItem has taken it.
QTableWidgetItem* Cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// The controls are placed by hand, so the order matters here: create them, fill the grid, then let
// ArrangeControls measure the finished texts. The vector behind `nodes` must outlive the dialog.
TFormSortCombine::TFormSortCombine(QWidget* owner, std::vector<TTreeNode*>& nodes, int language)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint),
      nodes_(nodes)
{
    setObjectName(QStringLiteral("FormSortCombine"));
    setModal(true);
    // Any language number other than 1 gives the Polish texts.
    const bool en = language == 1;
    setWindowTitle(QStringLiteral("ZEL Ziruvav - ") + kCaption.Pick(en));

    LabelTitle = new QLabel(kTitle.Pick(en), this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    SGList = new QTableWidget(this);
    SGList->setObjectName(QStringLiteral("SGList"));
    SGList->setColumnCount(3);
    SGList->setHorizontalHeaderLabels({kColumns[0].Pick(en), kColumns[1].Pick(en), kColumns[2].Pick(en)});
    SGList->verticalHeader()->hide();
    SGList->horizontalHeader()->setSectionsClickable(false);
    SGList->horizontalHeader()->setHighlightSections(false);
    SGList->setSelectionBehavior(QAbstractItemView::SelectRows);
    SGList->setSelectionMode(QAbstractItemView::SingleSelection);
    SGList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SGList->setWordWrap(false);
    // A table's mouse events arrive at its viewport, so the filter must sit there and not on the
    // table.
    SGList->viewport()->installEventFilter(this);
    ChBSort = new QCheckBox(kSort.Pick(en), this);
    ChBSort->setObjectName(QStringLiteral("ChBSort"));
    ChBSort->setChecked(true);
    ChBComment = new QCheckBox(kComment.Pick(en), this);
    ChBComment->setObjectName(QStringLiteral("ChBComment"));
    BtnUp = new QPushButton(kUp.Pick(en), this);
    BtnUp->setObjectName(QStringLiteral("BtnUp"));
    BtnDown = new QPushButton(kDown.Pick(en), this);
    BtnDown->setObjectName(QStringLiteral("BtnDown"));
    BtnCancel = new QPushButton(kCancel.Pick(en), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    // Otherwise a focused Up or Down would become the default button, and Enter would press it
    // instead of OK.
    for (QPushButton* b : {BtnUp, BtnDown})
        b->setAutoDefault(false);
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnUp, &QPushButton::clicked, this, [this] { BtnUpDownClick(BtnUp); });
    connect(BtnDown, &QPushButton::clicked, this, [this] { BtnUpDownClick(BtnDown); });
    // clicked comes only from the user, unlike toggled. The setChecked(false) in SGListRowMoved
    // therefore does not run this, and clearing the box by hand keeps the present order.
    connect(ChBSort, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            SortByStartTime();
    });

    // One key per node that has a data unit.
    std::vector<const TData*> units;
    // Both lists grow together, so position i means the same node in units, in keyNodes_ and in
    // the keys built from units.
    for (TTreeNode* n : nodes_)
        if (const TData* u = ViewerServices().NodeData(n)) {
            units.push_back(u);
            keyNodes_.push_back(n);
        }
    keys_ = MergeSortKeys(units);
    // The rows must exist before setItem can fill them. With no keys one blank row remains, which
    // cannot be moved because moves are checked against keys_ and not against the row count.
    SGList->setRowCount(std::max<int>(1, int(keys_.size())));
    SortByStartTime();
    ArrangeControls();
}

void TFormSortCombine::SortByStartTime()
{
    const std::vector<int> order = SortedKeyOrder(keys_);
    QStringList keys;
    std::vector<TTreeNode*> nodes;
    // The new lists are built aside because the indexes refer to the old positions. An order of 2,
    // 0, 1 puts the old third entry first in both lists.
    for (int i : order) {
        keys << keys_[i];
        nodes.push_back(keyNodes_[size_t(i)]);
    }
    keys_ = keys;
    keyNodes_ = nodes;
    for (int r = 0; r < int(keyNodes_.size()); ++r) {
        // setItem deletes the cell it replaces, so repeated sorting leaks nothing. A node without
        // a unit shows blank names.
        const TData* u = ViewerServices().NodeData(keyNodes_[size_t(r)]);
        SGList->setItem(r, 0, Cell(QString::number(r + 1) + QLatin1Char('.')));
        SGList->setItem(r, 1, Cell(u ? u->InternalName() : QString()));
        SGList->setItem(r, 2, Cell(u ? u->UserName() : QString()));
    }
}

// Expects both positions to be in range. `to` counts after the row is taken out: with A B C D,
// moving 0 to 2 leaves B C D and then gives B C A D. The number cell travels with its row.
void TFormSortCombine::MoveRow(int from, int to)
{
    std::vector<QTableWidgetItem*> items;
    // takeItem hands the cells over without deleting them; removeRow would destroy any still in
    // the table.
    for (int c = 0; c < 3; ++c)
        items.push_back(SGList->takeItem(from, c));
    SGList->removeRow(from);
    SGList->insertRow(to);
    for (int c = 0; c < 3; ++c)
        SGList->setItem(to, c, items[size_t(c)]);
    // QStringList::move also counts `to` after the removal, as do the erase and insert on
    // keyNodes_, so the three orders agree.
    keys_.move(from, to);
    TTreeNode* n = keyNodes_[size_t(from)];
    keyNodes_.erase(keyNodes_.begin() + from);
    keyNodes_.insert(keyNodes_.begin() + to, n);
}

void TFormSortCombine::SGListRowMoved(int from, int to)
{
    const int n = int(keys_.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to)
        return;
    MoveRow(from, to);
    ChBSort->setChecked(false);
}

void TFormSortCombine::BtnUpDownClick(QPushButton* button)
{
    // currentRow is -1 when no row is current. Up on row 0 gives -1 and Down on the last row gives
    // the key count, and both are ignored.
    const int row = SGList->currentRow();
    const int to = button == BtnUp ? row - 1 : row + 1;
    if (row < 0 || to < 0 || to >= int(keys_.size()))
        return;
    SGListRowMoved(row, to);
    // Keeps the moved row current so that repeated presses carry it further. The column can be -1,
    // hence the lower bound.
    SGList->setCurrentCell(to, std::max(0, SGList->currentColumn()));
}

bool TFormSortCombine::MergeComments() const { return ChBComment->isChecked(); }

std::vector<TTreeNode*> TFormSortCombine::ShownOrder() const { return keyNodes_; }

void TFormSortCombine::BtnOKClick()
{
    // The order is written before accept ends the dialog, so the caller finds it ready. Cancel
    // goes through reject and leaves the vector alone.
    for (size_t i = 0; i < keyNodes_.size() && i < nodes_.size(); ++i)
        nodes_[i] = keyNodes_[i];
    accept();
}

// Rows move by dragging: pressed on one row, released on another.
bool TFormSortCombine::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == SGList->viewport()) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            // rowAt answers -1 below the last row, and another button also gives -1, so neither
            // starts a drag. The press still goes on to the table, which selects the row.
            dragRow_ = m->button() == Qt::LeftButton ? SGList->rowAt(m->position().toPoint().y()) : -1;
        } else if (e->type() == QEvent::MouseButtonRelease && dragRow_ >= 0) {
            auto* m = static_cast<QMouseEvent*>(e);
            const int to = SGList->rowAt(m->position().toPoint().y());
            const int from = dragRow_;
            dragRow_ = -1;
            // A release on the starting row is a plain click and is left to the table.
            if (to >= 0 && to != from) {
                SGListRowMoved(from, to);
                SGList->setCurrentCell(to, 0);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TFormSortCombine::ArrangeControls()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFont f = SGList->font();
    const int h = FontHeight(f);
    const int rowH = h + 4;
    // Lowered first so that the header's own minimum cannot hold the rows above rowH.
    SGList->verticalHeader()->setMinimumSectionSize(1);
    SGList->verticalHeader()->setDefaultSectionSize(rowH);
    SGList->horizontalHeader()->setFixedHeight(rowH);
    const int titleH = FontHeight(LabelTitle->font()) + 2 + 2;

    // Columns as wide as their widest text (at most a quarter of the work area).
    int gridW = 0;
    for (int c = 0; c < 3; ++c) {
        int w = TextWidth(SGList->horizontalHeader()->font(), SGList->horizontalHeaderItem(c)->text());
        for (int r = 0; r < SGList->rowCount(); ++r)
            if (const QTableWidgetItem* i = SGList->item(r, c))
                w = std::max(w, TextWidth(f, i->text()));
        // The 12 extra pixels leave room around the text. A widest text of 100 gives 112; on a
        // work area 1920 wide no column passes 480.
        w = std::min(w + 4 + 8, area.width() / 4);
        SGList->setColumnWidth(c, w);
        gridW += w;
    }
    const int rows = SGList->rowCount();
    // The grid takes at most half the work area. At a height of 1040 and rows of 20, 26 rows fit:
    // 40 rows show 26 and scroll, 10 rows show all 10.
    const int shown = std::max(1, std::min(rows, (area.height() / 2) / rowH));
    const int frame = 2 * SGList->frameWidth();
    if (shown < rows)
        gridW += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    SGList->setVerticalScrollBarPolicy(shown < rows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The extra row is the heading, which has the same fixed height.
    const int gridH = (shown + 1) * rowH + frame;

    // The buttons: as wide as the widest caption plus their height and 4.
    const int buttonH = 28;
    int buttonW = 0;
    for (QPushButton* b : {BtnUp, BtnDown, BtnCancel, BtnOK})
        buttonW = std::max(buttonW, TextWidth(b->font(), b->text()));
    buttonW += buttonH + 4;
    const int gap = 4, margin = 8;
    ChBSort->adjustSize();
    ChBComment->adjustSize();
    // Four buttons need five gaps. With a widest caption of 50, a button is 50 + 28 + 4 = 82 wide
    // and the row needs 4 * 82 + 5 * 4 = 348. The widest of the four demands sets the width.
    const int clientW = std::max({4 * buttonW + 5 * gap, ChBSort->width() + 2 * margin,
                                  TextWidth(LabelTitle->font(), LabelTitle->text()) + 2 * margin, gridW + frame + 2 * margin});

    LabelTitle->setGeometry(margin, 0, clientW - 2 * margin, titleH);
    SGList->setGeometry(margin, titleH, clientW - 2 * margin, gridH);
    int y = titleH + gridH + gap;
    ChBSort->move(margin, y);
    y += ChBSort->height() + 4;
    ChBComment->move(margin, y);
    y += ChBComment->height() + gap;
    BtnUp->setGeometry(gap, y, buttonW, buttonH);
    BtnDown->setGeometry(2 * gap + buttonW, y, buttonW, buttonH);
    BtnOK->setGeometry(clientW - gap - buttonW, y, buttonW, buttonH);
    BtnCancel->setGeometry(BtnOK->x() - gap - buttonW, y, buttonW, buttonH);
    // The size is fixed before centring, which needs the final measures.
    setFixedSize(clientW, y + buttonH + gap);
    CenterInWorkArea(this);
}

} // namespace ziruvav
