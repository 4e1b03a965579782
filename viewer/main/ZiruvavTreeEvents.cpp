// TMainZiruvav: the events of the object tree TVOpen: selection, in-place renaming with
// its name checks, colours and the lock and new-data marks of the nodes, status hints,
// the context menu, the keys, and the View menu's sorting, expanding and finding of the
// copies or the source of a data unit.
#include "ZiruvavMain.h"
#include "ZiruvavObjectTree.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>

#include "ConfBox.h"
#include "QUBTabSet.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"
#include "ZiruvavResources.h"
#include "ZiruvavViews.h"

namespace ziruvav {

namespace {

const TextPair kIllegalObjectName = {"Nazwa obiektu:\r\n%1\r\nzawierała niewłaściwe znaki i została zmieniona.",
                                     "Object name:\r\n%1\r\ncontained illegal characters and was changed."};
const TextPair kSameObjectName = {
    "Jest już otwarty obiekt o nazwie '%1'.\r\nNie zaleca się stosowania takich samych nazw.\r\nCzy mimo to kontynuować?",
    "Object: '%1' already open.\r\nThe same name is not recommended.\r\nContinue?"};
const TextPair kDataNotFound = {"Nie znaleziono wymaganych Danych", "Data not found"};

QString Caption() { return QString::fromUtf8(ProgramCaption); }

// The data key of a unit: the key of its meter and description for INPUT DATA, the key
// of its source for PROCESSED DATA.
QString DataKey(const TData* u) { return u->UnitKey(); }

// Colours and fonts of the nodes, and the lock and new-data marks before a unit's name.
class TTreeDelegate : public QStyledItemDelegate {
public:
    // The tree becomes the delegate's parent and deletes it.
    TTreeDelegate(TMainZiruvav* window, TObjectTree* tree) : QStyledItemDelegate(tree), w_(window), tree_(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // Returning no editor is how an edit is refused. The call also notes the Shift key for the
        // later TVOpenEdited, so it must come before each edit.
        if (!w_->TVOpenEditing(Node(index)))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // Nothing is written to the model here. TVOpenEdited checks the text and sets the item
        // itself, since the accepted name may differ from the typed one.
        if (auto* e = qobject_cast<QLineEdit*>(editor))
            w_->TVOpenEdited(Node(index), e->text());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        TTreeNode* node = Node(index);
        // The levels are 0 for an object, 1 for a category, 2 for a group and 3 for a data unit.
        // Only units carry marks.
        TData* unit = w_->GetNodeLevel(node) == 3 ? w_->NodeData(node) : nullptr;
        if (!unit || tree_->topLevelItemCount() == 0)
            return;
        // The option passed in does not yet hold this item's text and font, and without them the
        // style cannot place the text rectangle.
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QRect text = tree_->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, tree_);
        // The new-data lamp, then the lock over it.
        if (unit->NewMark() == 255)
            DrawIcon(painter, text, NewDataIconPixmap());
        if (unit->Locked())
            DrawIcon(painter, text, LockedIconPixmap());
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the model first, so the colours and font set below
        // are not overwritten.
        QStyledItemDelegate::initStyleOption(option, index);
        TTreeNode* node = Node(index);
        const int level = w_->GetNodeLevel(node);
        TData* unit = level == 3 ? w_->NodeData(node) : nullptr;
        option->font.setBold(level == 0);
        QPalette& p = option->palette;
        // All three colour groups are set, so a node keeps its colour when the window loses the
        // focus or is disabled.
        const auto set = [&p](QPalette::ColorRole role, const QColor& c) {
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                p.setColor(g, role, c);
        };
        if (unit && unit->Locked()) {
            const QColor red(255, 0, 0);
            set(QPalette::Text, red);
            // With the focus, a selected locked unit is light text on red; without it, red text on
            // the muted bar, so the lock stays visible either way.
            if (tree_->hasFocus()) {
                set(QPalette::Highlight, red);
                set(QPalette::HighlightedText, tree_->palette().color(QPalette::Base));
            } else {
                set(QPalette::Highlight, tree_->palette().color(QPalette::Inactive, QPalette::Mid));
                set(QPalette::HighlightedText, red);
            }
        } else if (level == 0 && !w_->IsObjectOnDisk(node)) {
            set(QPalette::Text, QColor(0, 0, 255));
            set(QPalette::HighlightedText, QColor(255, 255, 0));
        }
    }

private:
    TTreeNode* Node(const QModelIndex& index) const { return TMainZiruvav::Handle(tree_->itemFromIndex(index)); }

    void DrawIcon(QPainter* painter, const QRect& text, const QPixmap& icon) const
    {
        // The mark stands left of the text, in the indentation. With the text at 60, an
        // indentation of 20 and an icon 16 wide, x is 60 - 20 - 16 + 5 = 29.
        const int x = text.left() - tree_->indentation() - icon.width() + 5;
        const int y = text.top() + (text.height() - icon.height()) / 2;
        painter->drawPixmap(x, y, icon);
    }

    TMainZiruvav* w_;
    TObjectTree* tree_;
};

} // namespace

// ---- The tree widget --------------------------------------------------------------------

TObjectTree::TObjectTree(QWidget* parent) : QTreeWidget(parent) { setMouseTracking(true); }

void TObjectTree::mousePressEvent(QMouseEvent* e)
{
    // The handler runs before the tree here, and a true answer keeps the press from it altogether.
    if (OnMousePress && OnMousePress(e))
        return;
    QTreeWidget::mousePressEvent(e);
}

void TObjectTree::mouseReleaseEvent(QMouseEvent* e)
{
    // The tree goes first, so the handler sees the selection as the release leaves it.
    QTreeWidget::mouseReleaseEvent(e);
    if (OnMouseRelease)
        OnMouseRelease(e);
}

void TObjectTree::mouseMoveEvent(QMouseEvent* e)
{
    QTreeWidget::mouseMoveEvent(e);
    if (OnMouseMove)
        OnMouseMove(e);
}

void TObjectTree::keyPressEvent(QKeyEvent* e)
{
    // A handled key does not reach QTreeWidget, which would otherwise act on it too, for example
    // by moving the current item or expanding it.
    if (OnKeyDown && OnKeyDown(e)) {
        e->accept();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

// ---- Binding ----------------------------------------------------------------------------

void TMainZiruvav::BuildTreeEvents()
{
    // The cast is unchecked: tvOpen_ must have been created as a TObjectTree.
    auto* tree = static_cast<TObjectTree*>(tvOpen_);
    tree->setItemDelegate(new TTreeDelegate(this, tree));
    // Clicks do not start an edit, only the platform's edit key or a call from code. TVOpenEditing
    // then decides for the node.
    tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // TVOpenChange; detached while a unit is inserted.
        if (destroying_ || insertingUnit_)
            return;
        UpdateCommands();
        ArmNewDataBlink(Handle(item));
    });
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { TreeSelectionChanged(); });
    connect(tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // A right click outside the selection moves to the node under the mouse. On a selected
        // node it changes nothing, so a group of selected units stays together for the menu.
        if (QTreeWidgetItem* item = tvOpen_->itemAt(p); item && !item->isSelected())
            tvOpen_->setCurrentItem(item);
        if (tvOpen_->itemAt(p))
            OpenTreeMenu(tvOpen_->viewport()->mapToGlobal(p));
    });
    tree->OnMouseMove = [this](QMouseEvent* e) { TVOpenMouseMove(e->position().toPoint()); };
    tree->OnMousePress = [this](QMouseEvent* e) {
        // A press on a unit repaints the selected nodes.
        if (e->button() == Qt::LeftButton && GetNodeLevel(Handle(tvOpen_->itemAt(e->position().toPoint()))) == 3)
            tvOpen_->viewport()->update();
        // False lets the tree handle the press as usual.
        return false;
    };
    tree->OnMouseRelease = [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            TVOpenMouseUp(e->position().toPoint());
    };
    tree->OnKeyDown = [this](QKeyEvent* e) { return TVOpenKeyDown(e->key(), e->modifiers()); };
    connect(popupObject_, &QMenu::aboutToShow, this, [this] { PopupMenuObjectPopup(); });

    // Wired from now on: the command state decides, and the commands it leaves alone
    // are on.
    const auto on = [this](const char* name, auto&& f) {
        QAction* a = Command(QLatin1String(name));
        connect(a, &QAction::triggered, this, f);
        a->setEnabled(true);
        wired_ << QLatin1String(name);
    };
    on("BtnNew", [this] { BtnNewClick(); });
    on("MenuNew", [this] { BtnNewClick(); });
    on("BtnSave", [this] { BtnSaveClick(); });
    on("MenuSave", [this] { BtnSaveClick(); });
    on("MenuSaveAs", [this] { MenuSaveAsClick(); });
    on("MenuMoveTo", [this] { MenuMoveToClick(); });
    on("BtnSaveAll", [this] { BtnSaveAllClick(); });
    on("MenuSaveAll", [this] { BtnSaveAllClick(); });
    on("BtnCloseFile", [this] { BtnCloseFileClick(); });
    on("MenuCloseFile", [this] { BtnCloseFileClick(); });
    on("MenuCloseAll", [this] { MenuCloseAllClick(); });
    on("MenuDelFromDisk", [this] { MenuDelFromDiskClick(); });
    on("MenuEditName", [this] { MenuEditNameClick(); });
    on("PMenuEditName", [this] { MenuEditNameClick(); });
    on("MenuUndoName", [this] { MenuUndoNameClick(false); });
    on("PMenuUndoName", [this] { MenuUndoNameClick(false); });
    on("MenuUndoUserName", [this] { MenuUndoNameClick(true); });
    on("PMenuUndoUserName", [this] { MenuUndoNameClick(true); });
    for (const char* n : {"MenuSortByName", "MenuSortByCreateDate", "MenuSortByModifyDate"}) {
        QAction* a = Command(QLatin1String(n));
        on(n, [this, a] { MenuSortByClick(a); });
        a->setEnabled(true);
    }
    on("MenuSortNotSaveToEnd", [this] { MenuSortNotSaveToEndClick(); });
    Command(QStringLiteral("MenuSortNotSaveToEnd"))->setEnabled(true);
    on("MenuExpand", [this] { MenuExpandClick(); });
    on("MenuCollapse", [this] { MenuCollapseClick(); });
    for (const char* n : {"MenuSelectOut", "MenuSelectIn", "MenuSelectSiblings"}) {
        // Copied into a QString so that the lambdas keep their own text.
        const QString name = QLatin1String(n);
        on(n, [this, name] { MenuSelectData(name); });
        // The context menu's command has the same name with a P in front, such as PMenuSelectOut,
        // but its handler passes the plain name. MenuSelectData therefore treats both alike.
        on(("P" + QByteArray(n)).constData(), [this, name] { MenuSelectData(name); });
    }
}

QList<QTreeWidgetItem*> TMainZiruvav::SelectedItems() const
{
    // With nothing selected the current node stands in, so commands still have a target. The list
    // is empty only when there is neither, or no tree yet.
    QList<QTreeWidgetItem*> items = tvOpen_ ? tvOpen_->selectedItems() : QList<QTreeWidgetItem*>();
    if (items.isEmpty() && tvOpen_ && tvOpen_->currentItem())
        items << tvOpen_->currentItem();
    return items;
}

// The selection watch: selection stays among sibling units; the add and delete captions
// follow the number of selected nodes, and so does the merge.
void TMainZiruvav::TreeSelectionChanged()
{
    // Deselecting below raises the selection signal again; the flag stops that from running this
    // method inside itself.
    if (destroying_ || fixingSelection_)
        return;
    // Only sibling units stay selected together. The others are deselected once the
    // change that selected them is complete (an item notes its own state after it).
    QTreeWidgetItem* current = tvOpen_->currentItem();
    // The current node is never a stray. With a unit of one group current, a unit of another group
    // is one, and so is a selected group or object.
    const auto stray = [this, current](QTreeWidgetItem* i) {
        return i != current && (i->parent() != current->parent() || GetNodeLevel(Handle(i)) != 3);
    };
    const QList<QTreeWidgetItem*> selection = tvOpen_->selectedItems();
    // `current` is tested first because stray reads its parent.
    if (current && selection.size() > 1 && std::any_of(selection.begin(), selection.end(), stray)) {
        QMetaObject::invokeMethod(this, [this] {
            // The current node is read again, as it may have changed before the queued call runs.
            QTreeWidgetItem* now = tvOpen_->currentItem();
            if (!now)
                return;
            fixingSelection_ = true;
            for (QTreeWidgetItem* i : tvOpen_->selectedItems())
                if (i != now && (i->parent() != now->parent() || GetNodeLevel(Handle(i)) != 3))
                    i->setSelected(false);
            fixingSelection_ = false;
            // The signals were ignored while the flag was set, so the captions and commands are
            // brought up to date by this call.
            TreeSelectionChanged();
        }, Qt::QueuedConnection);
        return;
    }
    // InsertDataUnit updates the merge controls itself once the unit is in place.
    if (insertingUnit_)
        return;
    const int count = int(SelectedItems().size());
    // Must come before the captions, which depend on whether the commands are enabled.
    if (count != lastSelectionCount_)
        UpdateCommands();
    if (count >= 2) {
        const bool pl = language_ != LangIndexEnglish;
        const bool add = Command(QStringLiteral("BtnAddItem"))->isEnabled();
        // For several units in English this gives "Add selected to PROCESSED DATA" while adding is
        // possible, and "Add to PROCESSED DATA" while it is not.
        const QString t = (add ? (pl ? QStringLiteral("zaznaczone ") : QStringLiteral("selected ")) : QString())
                          + (pl ? QStringLiteral("do ZESTAWIENIA") : QStringLiteral("to PROCESSED DATA"));
        const QString addText = (pl ? QStringLiteral("Dodaj ") : QStringLiteral("Add ")) + t;
        SetHint(QStringLiteral("BtnAddItem"), addText);
        SetCaption(QStringLiteral("MenuAddItem"), addText);
        // English tells removing from category 1 apart from deleting elsewhere; Polish has one
        // word for both.
        const QString d = pl ? QStringLiteral("Usuń")
                             : GetCategoryIndex(Handle(current)) == 1 ? QStringLiteral("Remove") : QStringLiteral("Delete");
        const QString delText = Command(QStringLiteral("BtnDeleteItem"))->isEnabled()
                                    ? d + (pl ? QStringLiteral(" zaznaczone") : QStringLiteral(" selected"))
                                    : d;
        SetHint(QStringLiteral("BtnDeleteItem"), delText);
        SetCaption(QStringLiteral("MenuDeleteItem"), delText);
    }
    lastSelectionCount_ = count;
    UpdateCombineCommands();
}

// ---- Inserting nodes ------------------------------------------------------------------

TTreeNode* TMainZiruvav::AddDataNode(TTreeNode* group, const QString& caption, TData* unit)
{
    // An index of -1 appends.
    return InsertDataNode(group, -1, caption, unit);
}

// Puts a unit under a group node and makes the new node its owner. When the group is missing or
// not of level 2, or the unit is null, the answer is null and the unit is not taken over, so it
// remains the caller's.
TTreeNode* TMainZiruvav::InsertDataNode(TTreeNode* group, int index, const QString& caption, TData* unit)
{
    QTreeWidgetItem* g = Item(group);
    if (!g || GetNodeLevel(group) != 2 || !unit)
        return nullptr;
    auto* item = new TNodeItem(QStringList {caption});
    // Without this flag the tree would not ask the delegate for an editor at all; whether a rename
    // is allowed is decided later, for each node.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->Unit.reset(unit);
    // In a group of three, -1 and 7 both become 3, the place after the last child.
    if (index < 0 || index > g->childCount())
        index = g->childCount();
    g->insertChild(index, item);
    // TVOpenAddition.
    if (settings_.AutoSizeDataList)
        FitObjectListToNode(item);
    return Handle(item);
}

bool TMainZiruvav::InsertDataUnit(const TInsertDataArgs& args, bool* duplicateNoticeOff,
                                  TInsertDataResult* result)
{
    // Stands in when the caller wants no result, so the code below can use `r` freely.
    TInsertDataResult local;
    TInsertDataResult& r = result ? *result : local;
    // Inserting and selecting run without the selection's command update.
    insertingUnit_ = true;
    bool ok = false;
    // An exception counts as a failed insertion. Catching it here also makes sure that
    // insertingUnit_ is cleared; left set, it would keep the tree's selection handlers switched
    // off.
    try {
        ok = InsertDataUnitInto(*this, args, duplicateNoticeOff, &r);
    } catch (...) {
        ok = false;
    }
    insertingUnit_ = false;
    if (ok && settings_.AutoSizeDataList && r.Node)
        FitObjectListToNode(Item(r.Node));
    // The new unit may have taken the selection: the merge controls follow it.
    UpdateCombineCommands();
    return ok;
}

// ---- Renaming in place ----------------------------------------------------------------

bool TMainZiruvav::TVOpenEditing(TTreeNode* node)
{
    const int level = GetNodeLevel(node);
    bool allowed = false;
    // An object can be renamed here only while it is not on disk, and a unit only while it is not
    // locked. Categories and groups keep their names.
    if (level == 0)
        allowed = !IsObjectOnDisk(node);
    else if (level == 3)
        allowed = NodeData(node) && !NodeData(node)->Locked();
    // The key state is taken when the edit begins, because Shift may be up or down for other
    // reasons by the time the text is confirmed.
    if (allowed)
        renameShift_ = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    return allowed;
}

// Takes over the text of a finished edit. An object's name is checked as a file name and against
// the other open objects; a unit's becomes its user name without such checks.
void TMainZiruvav::TVOpenEdited(TTreeNode* node, const QString& typed)
{
    QTreeWidgetItem* item = Item(node);
    if (!item)
        return;
    const int level = GetNodeLevel(node);
    const QString old = item->text(0);
    QString s = typed;
    if (level == 0) {
        // An unchanged name, or one that differs only in case, skips the checks but is still set
        // below.
        if (!s.isEmpty() && s.compare(old, Qt::CaseInsensitive) != 0) {
            QString cleaned = s;
            // False means that characters were removed, and `cleaned` then holds what is left. The
            // message quotes the name as typed.
            if (!StripInvalidFileNameChars(cleaned)) {
                ConfirmOK(this, kIllegalObjectName.Pick(language_).arg(s), Caption(), MB_ICONINFORMATION);
                s = cleaned;
            } else {
                bool taken = false;
                // The object itself is left out, or it could be reported as its own double.
                // Extensions are dropped and case is ignored, so "Test" collides with an open
                // "test.abc".
                for (int i = 0; i < ObjectCount(); ++i)
                    if (ObjectNode(i) != GetRootNode(node)
                        && NameWithoutExtension(GetObjectFileName(ObjectNode(i))).compare(s, Qt::CaseInsensitive) == 0)
                        taken = true;
                if (taken) {
                    // The tree shows the new name while the question is open; a No puts the old
                    // one back and ends the rename.
                    item->setText(0, s);
                    if (!ConfirmYesNo(this, kSameObjectName.Pick(language_).arg(s), CaptionWarning.Pick(language_),
                                      MB_ICONQUESTION)) {
                        item->setText(0, old);
                        return;
                    }
                }
            }
        }
        // An empty entry keeps the old name.
        if (s.isEmpty())
            s = old;
        SetObjectShortName(node, s);
        // The new name may give the object another place in the list.
        SortObjects();
    } else if (level == 3) {
        TData* unit = NodeData(node);
        // Compared exactly, so for a unit a change of case alone counts as a new name.
        if (unit && s != old) {
            unit->SetUserName(s);
            // Clearing the user name is allowed; the node then falls back to the unit's internal
            // name.
            item->setText(0, s.isEmpty() ? unit->InternalName() : s);
            UpdateCommands();
            views_->UpdateStatisticsTitles();
            if (CurrentViewTab() == TabHeader)
                views_->RefreshHeader(node, unit);
            SetObjectModified(GetRootNode(node), true);
            // Set in TVOpenEditing when the edit began with Shift held; the new name then goes on
            // to the linked units.
            if (renameShift_)
                RenameLinkedUnits(node);
        }
    }
    if (settings_.AutoSizeDataList)
        FitObjectListToText(item, s);
}

// ---- Hints ------------------------------------------------------------------------------

QString TMainZiruvav::CopyNoun(int count) const
{
    // Picks the form of the noun that fits the number. English uses the singular below 2, so 0
    // gives "no copy".
    int m = std::abs(count);
    if (language_ == LangIndexEnglish)
        return m < 2 ? QStringLiteral("copy") : QStringLiteral("copies");
    // Tested before the number is reduced, so only 1 itself gives this form; 21 and 101 fall
    // through to "kopii".
    if (m == 1)
        return QStringLiteral("kopia");
    while (m > 100)
        m %= 100;
    // The teens are settled before the last digit counts: 12 gives "kopii", while 22 is reduced to
    // 2 and gives "kopie".
    if (m >= 11 && m <= 20)
        return QStringLiteral("kopii");
    while (m > 10)
        m %= 10;
    // Last digits 2 to 4 take "kopie", the rest "kopii". So 3 and 104 give "kopie", 5 and 25
    // "kopii".
    return m >= 2 && m <= 4 ? QStringLiteral("kopie") : QStringLiteral("kopii");
}

QString TMainZiruvav::NodeHint(TTreeNode* node)
{
    QTreeWidgetItem* item = Item(node);
    if (!item)
        return {};
    const bool pl = language_ != LangIndexEnglish;
    const QString m = GetMeasureNoun(false, QLatin1Char('D'), 5, language_) + QStringLiteral(": ");
    const QString y = GetMeasureNoun(true, QLatin1Char('D'), 5, language_) + QStringLiteral(": ");
    // Counts the units in one group of one category, with 0 for a branch that does not exist, so
    // the caller needs no checks.
    const auto units = [](QTreeWidgetItem* i, int c, int g) {
        QTreeWidgetItem* cat = i ? i->child(c) : nullptr;
        QTreeWidgetItem* grp = cat ? cat->child(g) : nullptr;
        return QString::number(grp ? grp->childCount() : 0);
    };
    const QString inProcessed = (pl ? QStringLiteral(" w ") : QStringLiteral(" in ")) + WordProcessedDataLoc.Pick(language_);
    switch (GetNodeLevel(node)) {
    case 0:
        // The number before the slash is category 0, the one after it category 1, for each of the
        // two groups. Three units in the first and two in the second read "3/2".
        return m + units(item, 0, 0) + QLatin1Char('/') + units(item, 1, 0) + QStringLiteral(",  ") + y
               + units(item, 0, 1) + QLatin1Char('/') + units(item, 1, 1);
    case 1:
        return m + QString::number(item->child(0) ? item->child(0)->childCount() : 0) + QStringLiteral(",  ") + y
               + QString::number(item->child(1) ? item->child(1)->childCount() : 0);
    case 2:
        return (GetGroupIndex(node) == 0 ? m : y) + QString::number(item->childCount());
    case 3: {
        TData* unit = NodeData(node);
        QTreeWidgetItem* root = Item(GetRootNode(node));
        // Copies are looked for in category 1 of the same object, in the group with the same index
        // as the node's own.
        QTreeWidgetItem* processed = root && root->child(1) ? root->child(1)->child(GetGroupIndex(node)) : nullptr;
        if (!unit || !processed)
            return {};
        int n = 0;
        // Counts the units with the same data key. When the node is itself in category 1, it is
        // among them.
        for (int i = 0; i < processed->childCount(); ++i)
            if (TData* u = static_cast<TNodeItem*>(processed->child(i))->Unit.get(); u && SameDataKey(DataKey(u), DataKey(unit)))
                ++n;
        // For a unit of category 0 the number is that of its copies: 0 reads "no copy in ...", 2
        // reads "2 copies in ...".
        if (GetCategoryIndex(node) == 0)
            return (n == 0 ? (pl ? QStringLiteral("brak") : QStringLiteral("no")) : QString::number(n)) + QLatin1Char(' ')
                   + CopyNoun(n) + inProcessed;
        // Here the unit counts itself, so 1 means that there is no other copy.
        if (n == 1)
            return (pl ? QStringLiteral("jedyna kopia") : QStringLiteral("single copy")) + inProcessed;
        return (pl ? QStringLiteral("jedna z %1 kopii") : QStringLiteral("one of %1 copies")).arg(n) + inProcessed;
    }
    default:
        return {};
    }
}

namespace {

// The text rectangle of an item: its name, not the whole row.
QRect ItemTextRect(const QTreeWidget* tree, QTreeWidgetItem* item)
{
    if (!item)
        return {};
    const QRect r = tree->visualItemRect(item);
    QFont f = tree->font();
    // Top-level names are drawn bold by the delegate and are wider; measured in the plain font,
    // the end of the name would not react to the mouse.
    if (!item->parent())
        f.setBold(true);
    return QRect(r.left(), r.top(), QFontMetrics(f).horizontalAdvance(item->text(0)) + 8, r.height());
}

} // namespace

void TMainZiruvav::TVOpenMouseMove(const QPoint& pos)
{
    QTreeWidgetItem* item = tvOpen_->itemAt(pos);
    // Beside the name the mouse counts as being over no node, which clears the hint.
    if (item && !ItemTextRect(tvOpen_, item).contains(pos))
        item = nullptr;
    TTreeNode* node = Handle(item);
    // The move event comes for every few pixels, and a unit's hint walks through a whole group. It
    // is worked out again only when the node under the mouse changes.
    if (node == lastHovered_)
        return;
    lastHovered_ = node;
    QString hint;
    // A hint is not worth an error while the mouse moves, so a failure just shows none.
    try {
        hint = NodeHint(node);
    } catch (...) {
        hint.clear();
    }
    if (pStatusHint_->text() != hint)
        SetStatusHint(hint);
}

// ---- The context menu -----------------------------------------------------------------

bool TMainZiruvav::TVOpenMouseUp(const QPoint& pos)
{
    // A left click on a node's name opens the context menu as well. A click beside the name does
    // not, nor does one on an object that is on disk.
    QTreeWidgetItem* item = tvOpen_->itemAt(pos);
    if (!item || !ItemTextRect(tvOpen_, item).contains(pos))
        return false;
    TTreeNode* node = Handle(item);
    const int level = GetNodeLevel(node);
    if (level < 0 || (level == 0 && IsObjectOnDisk(node)))
        return false;
    // The node must be selected or current after the release, which the tree has already handled
    // by now.
    if (!item->isSelected() && item != tvOpen_->currentItem())
        return false;
    OpenTreeMenu(tvOpen_->viewport()->mapToGlobal(pos));
    return true;
}

// Brings the context menu's commands in line with their counterparts in the main menu and shows
// it. The state is copied at each opening, so nothing else has to keep the two menus in step.
void TMainZiruvav::OpenTreeMenu(const QPoint& globalPos)
{
    SetCaption(QStringLiteral("PMenuAdd"), Command(QStringLiteral("MenuAddItem"))->text());
    SetCaption(QStringLiteral("PMenuDeleteItem"), Command(QStringLiteral("MenuDeleteItem"))->text());
    // Each pair names the context command and then the one it follows. The names do not all differ
    // by the P alone, as with PMenuAdd and MenuAddItem, so a new command needs its own pair here.
    static const char* const twins[][2] = {
        {"PMenuEditName", "MenuEditName"},       {"PMenuUndoName", "MenuUndoName"},
        {"PMenuUndoUserName", "MenuUndoUserName"}, {"PMenuAdd", "MenuAddItem"},
        {"PMenuDeleteItem", "MenuDeleteItem"},   {"PMenuSelectOut", "MenuSelectOut"},
        {"PMenuSelectIn", "MenuSelectIn"},       {"PMenuSelectSiblings", "MenuSelectSiblings"},
        {"PMenuExport", "MenuExport"}};
    for (const auto& t : twins)
        Command(QLatin1String(t[0]))->setEnabled(Command(QLatin1String(t[1]))->isEnabled());
    QAction* exportItem = Command(QStringLiteral("PMenuExport"));
    QAction* exportMenu = Command(QStringLiteral("MenuExport"));
    exportItem->setText(exportMenu->text());
    exportItem->setToolTip(exportMenu->toolTip());
    exportItem->setStatusTip(exportMenu->statusTip());
    popupObject_->popup(globalPos);
}

void TMainZiruvav::PopupMenuObjectPopup()
{
    SetStatusHint(QString());
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    TTreeNode* node = SelectedNode();
    const bool unit = GetNodeLevel(node) == 3 && NodeData(node);
    // The entry appears only for a data unit and only while Shift and Ctrl are both held as the
    // menu opens.
    Command(QStringLiteral("PMenuInfoData"))
        ->setVisible(unit && (mods & Qt::ShiftModifier) && (mods & Qt::ControlModifier));
}

// ---- Keys -------------------------------------------------------------------------------

bool TMainZiruvav::TVOpenKeyDown(int key, Qt::KeyboardModifiers mods)
{
    // Keys of the number pad carry an extra modifier; without it, the arrows there work like the
    // others.
    const Qt::KeyboardModifiers plain = mods & ~Qt::KeypadModifier;
    // Shift with Left or Right moves the border of the tree panel by 1 pixel, with Ctrl by 8. When
    // the panel sizes itself the width stays, but the key is still used up.
    if ((plain & Qt::ShiftModifier) && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        if (!settings_.AutoSizeDataList) {
            const int step = (plain & Qt::ControlModifier) ? 8 : 1;
            int w = panelLeft_->width() + (key == Qt::Key_Left ? -step : step);
            const int handle = splitter_->handleWidth();
            // The upper limit keeps the minimum width of the view beside the tree. In a splitter
            // 800 wide with a handle of 4 and a minimum of 300, the panel stops at 496. The lower
            // limit comes second, so it wins when there is no room for both.
            w = std::min(w, splitter_->width() - handle - panelViewParent_->minimumWidth());
            w = std::max(w, leftMin_);
            splitter_->setSizes({w, std::max(0, splitter_->width() - handle - w)});
        }
        return true;
    }
    const bool numPlus = key == Qt::Key_Plus && (mods & Qt::KeypadModifier)
                         && !(plain & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    // On layouts where plus is Shift with the equals key, the key may be reported as either, so
    // both are accepted. The number pad is left to the test above.
    const bool shiftEquals = (key == Qt::Key_Equal || key == Qt::Key_Plus) && (plain & Qt::ShiftModifier)
                             && !(mods & Qt::KeypadModifier);
    if (numPlus || shiftEquals) {
        QAction* combine = Command(QStringLiteral("MenuCombine"));
        // The key counts as handled even when merging is not possible; otherwise the tree would
        // take the plus as its own command to expand the node.
        if (combine->isEnabled())
            combine->trigger();
        return true;
    }
    return false;
}

// ---- View menu: sorting, expanding, copies and source ------------------------------------

void TMainZiruvav::MenuSortByClick(QAction* item)
{
    for (const char* n : {"MenuSortByName", "MenuSortByCreateDate", "MenuSortByModifyDate"}) {
        QAction* a = Command(QLatin1String(n));
        // Makes the three entries exclude each other. Clicking the ticked one again leaves it
        // ticked, though the click itself had just cleared it.
        a->setChecked(a == item);
    }
    SortObjects();
}

void TMainZiruvav::MenuSortNotSaveToEndClick()
{
    // The item ticks itself on the click.
    SortObjects();
}

void TMainZiruvav::MenuExpandClick()
{
    if (QTreeWidgetItem* i = tvOpen_->currentItem()) {
        i->setExpanded(true);
        tvOpen_->expandRecursively(tvOpen_->currentIndex());
    }
}

void TMainZiruvav::MenuCollapseClick()
{
    QTreeWidgetItem* i = tvOpen_->currentItem();
    if (!i)
        return;
    // Walks through the whole branch with a list of nodes still to do, so the levels below are
    // closed too and do not reappear open when the node is next expanded.
    QList<QTreeWidgetItem*> stack {i};
    while (!stack.isEmpty()) {
        QTreeWidgetItem* n = stack.takeLast();
        n->setExpanded(false);
        for (int c = 0; c < n->childCount(); ++c)
            stack << n->child(c);
    }
}

void TMainZiruvav::MenuSelectData(const QString& itemName)
{
    // Selects the units in the same object and group that share the selected unit's data key:
    // copies, source or siblings, depending on the command.
    TTreeNode* node = SelectedNode();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    if (!unit)
        return;
    const int category = GetCategoryIndex(node);
    const bool siblings = itemName.endsWith(QLatin1String("MenuSelectSiblings"));
    // Siblings of a category 1 unit are looked for in category 1 itself. Otherwise the search goes
    // to the opposite side: from 0 to the copies in 1, from 1 to the source in 0.
    const int searched = siblings && category == 1 ? 1 : category == 0 ? 1 : 0;
    QTreeWidgetItem* root = Item(GetRootNode(node));
    QTreeWidgetItem* folder = root && root->child(searched) ? root->child(searched)->child(GetGroupIndex(node)) : nullptr;
    QList<QTreeWidgetItem*> found;
    for (int i = 0; folder && i < folder->childCount(); ++i)
        if (TData* u = static_cast<TNodeItem*>(folder->child(i))->Unit.get(); u && SameDataKey(DataKey(u), DataKey(unit)))
            found << folder->child(i);
    // Among its siblings a category 1 unit finds itself, so one match would mean that there are no
    // others. For copies and source a single match is enough.
    if (found.size() >= (siblings ? 2 : 1)) {
        // Single selection would keep only the last of the matches.
        tvOpen_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        fixingSelection_ = true;
        // Making a node current also selects it, so this comes before clearing and selecting. The
        // first match stays current, and as all matches share its parent, the selection watch
        // treats none as a stray.
        tvOpen_->setCurrentItem(found.first());
        tvOpen_->clearSelection();
        for (QTreeWidgetItem* i : found)
            i->setSelected(true);
        fixingSelection_ = false;
        tvOpen_->scrollToItem(found.first());
        // The watch ignored the changes made under the flag, so it is run once now for the
        // finished selection.
        TreeSelectionChanged();
    } else {
        ConfirmOK(this, kDataNotFound.Pick(language_), Caption(), MB_ICONINFORMATION);
    }
    UpdateCommands();
}

} // namespace ziruvav
