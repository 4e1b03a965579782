// TMainZiruvav: the tree of measurement objects TVOpen with the object records, and the
// open-object list beside it (one entry per object, in the tree's order): "name|" then
// the on-disk, modified and overwritten flags, the creation and modification stamps
// ("yyyy-mm-dd hh:nn:ss.zzz") and the data format version.
#include "ZiruvavMain.h"

#include <QAction>
#include <QCollator>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QTreeWidget>

#include "ConfBox.h"
#include "QUBTabSet.h"
#include "ZiruvavDataFile.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"
#include "ZiruvavPrint.h"
#include "ZiruvavSound.h"
#include "ZiruvavViews.h"

namespace ziruvav {

namespace {

// Offsets into an entry's value, the text after the bar: characters 0 to 2 are the flags, 3 to 25
// the creation stamp, 26 to 48 the modification stamp, and the version starts at 49. Code below
// skips the flags with a plain 3, so a further flag would mean changing those places too.
constexpr int kFlagOnDisk = 0, kFlagModified = 1, kFlagOverwritten = 2;
// Date, blank and time with milliseconds: 10 + 1 + 12 characters. The stamps are cut out by
// position, so both must keep exactly this length.
constexpr int kStampLength = 23;


// Counts the parents: 0 is an object, 1 a category, 2 a group, 3 a data unit. A null item gives
// -1, so a test for a wanted level also rejects null.
int Level(const QTreeWidgetItem* item)
{
    if (!item)
        return -1;
    int level = 0;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        ++level;
    return level;
}

// The item at the level at or above the item.
const QTreeWidgetItem* AtLevel(const QTreeWidgetItem* item, int level)
{
    // A null item has level -1 and ends here as well; an item above the wanted level gives null,
    // since the search goes up and not down.
    int l = Level(item);
    if (l < level)
        return nullptr;
    for (; l > level; --l)
        item = item->parent();
    return item;
}

} // namespace

QString NameWithoutExtension(const QString& fileName)
{
    const QString bare = BareFileName(fileName);
    const int dot = bare.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is not taken for the start of an extension, so the caption cannot
    // become empty that way; "a.b.dat" gives "a.b".
    return dot > 0 ? bare.left(dot) : bare;
}

// ---- Tree -------------------------------------------------------------------------------

TNodeItem* TMainZiruvav::RootItem(TTreeNode* node)
{
    QTreeWidgetItem* i = Item(node);
    if (!i)
        return nullptr;
    while (i->parent())
        i = i->parent();
    // The cast relies on top-level items being created as TNodeItem, as NewObjectItem does.
    return static_cast<TNodeItem*>(i);
}

TTreeNode* TMainZiruvav::GetRootNode(TTreeNode* node) { return Handle(RootItem(node)); }
int TMainZiruvav::GetNodeLevel(TTreeNode* node) { return Level(Item(node)); }

// 0 is input data and 1 processed data, by the order in which NewObjectItem adds them. Null or the
// object's own node gives -1.
int TMainZiruvav::GetCategoryIndex(TTreeNode* node)
{
    const QTreeWidgetItem* c = AtLevel(Item(node), 1);
    return c ? c->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(c)) : -1;
}

// 0 is measures and 1 histories, again by the order in NewObjectItem; a node above the group level
// gives -1.
int TMainZiruvav::GetGroupIndex(TTreeNode* node)
{
    const QTreeWidgetItem* g = AtLevel(Item(node), 2);
    return g ? g->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(g)) : -1;
}

// Any node of an object gives that object's index. The same number indexes entries_, so tree and
// list must change together.
int TMainZiruvav::GetObjectIndex(TTreeNode* node)
{
    TNodeItem* root = RootItem(node);
    return root ? tvOpen_->indexOfTopLevelItem(root) : -1;
}

TTreeNode* TMainZiruvav::ChildNode(TTreeNode* node, int index)
{
    QTreeWidgetItem* i = Item(node);
    if (!i || index < 0 || index >= i->childCount())
        return nullptr;
    return Handle(i->child(index));
}

TData* TMainZiruvav::NodeData(TTreeNode* node)
{
    TNodeItem* i = Item(node);
    // Units are looked for at level 3 only. The item keeps ownership, so the pointer is good no
    // longer than the node or its Unit.
    return i && Level(i) == 3 ? i->Unit.get() : nullptr;
}

QString TMainZiruvav::GetNodeCaption(TTreeNode* node)
{
    QTreeWidgetItem* i = Item(node);
    return i ? i->text(0) : QString();
}

// Collects the units in tree order, category by category and group by group, leaving out nodes
// without a unit. The pointers are borrowed from the nodes.
std::vector<TData*> TMainZiruvav::ObjectDataUnits(TTreeNode* node)
{
    std::vector<TData*> out;
    TNodeItem* root = RootItem(node);
    if (!root)
        return out;
    for (int c = 0; c < root->childCount(); ++c)
        for (int g = 0; g < root->child(c)->childCount(); ++g) {
            QTreeWidgetItem* group = root->child(c)->child(g);
            for (int u = 0; u < group->childCount(); ++u)
                if (TData* d = static_cast<TNodeItem*>(group->child(u))->Unit.get())
                    out.push_back(d);
        }
    return out;
}

void TMainZiruvav::DeleteObjectNode(TTreeNode* node)
{
    TNodeItem* root = RootItem(node);
    if (!root)
        return;
    // The node leaves the tree first, quietly: the handlers of the selection never see a
    // node that is being deleted, nor the entries out of step with the nodes.
    const int index = tvOpen_->indexOfTopLevelItem(root);
    {
        const QSignalBlocker quiet(tvOpen_);
        if (index >= 0)
            tvOpen_->takeTopLevelItem(index);
    }
    if (index >= 0 && index < entries_.size())
        entries_.removeAt(index);
    // RootItem climbs the parent links, which still work in the detached branch, so these
    // remembered nodes have to be compared before the delete below.
    if (blinkNode_ && RootItem(blinkNode_) == root) {
        blinkArmed_ = false;
        blinkNode_ = nullptr;
    }
    if (lastSelected_ && RootItem(lastSelected_) == root)
        lastSelected_ = nullptr;
    if (lastHovered_ && RootItem(lastHovered_) == root)
        lastHovered_ = nullptr;
    // Sound users of units deleted from this object that it never saved are forgotten:
    // its file still holds those units.
    TTreeNode* handle = Handle(root);
    pendingSounds_.erase(std::remove_if(pendingSounds_.begin(), pendingSounds_.end(),
                                        [handle](const TWaveCntRec& r) { return r.node == handle; }),
                         pendingSounds_.end());
    lastSelectedValid_ = false;
    // Taking the item out of the tree passed its ownership here; the delete also frees the
    // categories, groups and unit nodes below it.
    delete root;
}

// Removes one data unit and leaves the object's entry alone. Null and nodes of other levels are
// ignored, as their level is not 3.
void TMainZiruvav::DeleteDataNode(TTreeNode* node)
{
    QTreeWidgetItem* item = Item(node);
    if (GetNodeLevel(node) != 3)
        return;
    {
        const QSignalBlocker quiet(tvOpen_);
        // Detaching does not free the item; it is deleted at the end, once no remembered pointer
        // refers to it.
        item->parent()->removeChild(item);
    }
    if (blinkNode_ == node) {
        blinkArmed_ = false;
        blinkNode_ = nullptr;
    }
    if (lastSelected_ == node)
        lastSelected_ = nullptr;
    if (lastHovered_ == node)
        lastHovered_ = nullptr;
    lastSelectedValid_ = false;
    delete item;
}

bool TMainZiruvav::TreeHasObjects() { return tvOpen_->topLevelItemCount() > 0; }
TTreeNode* TMainZiruvav::SelectedNode() { return Handle(tvOpen_ ? tvOpen_->currentItem() : nullptr); }

bool TMainZiruvav::SelectNode(TTreeNode* node)
{
    QTreeWidgetItem* i = Item(node);
    if (!i)
        return false;
    tvOpen_->setCurrentItem(i);
    // The current item is read back because handlers of the change may have moved the selection
    // elsewhere.
    return tvOpen_->currentItem() == i;
}

void TMainZiruvav::FocusTree()
{
    if (tvOpen_->isVisible())
        tvOpen_->setFocus();
}

int TMainZiruvav::ObjectCount() const { return tvOpen_->topLevelItemCount(); }

TTreeNode* TMainZiruvav::ObjectNode(int index) const
{
    return index >= 0 && index < tvOpen_->topLevelItemCount() ? Handle(tvOpen_->topLevelItem(index)) : nullptr;
}

// Builds the fixed skeleton of an object: two categories with two groups each, in the order that
// the index methods and GetPrintTitle count on. It does not touch entries_; the caller must insert
// an entry at the same index.
TNodeItem* TMainZiruvav::NewObjectItem(const QString& name, int index)
{
    auto* root = new TNodeItem(QStringList {name});
    root->setFlags(root->flags() | Qt::ItemIsEditable);
    QFont bold = tvOpen_->font();
    bold.setBold(true);
    root->setFont(0, bold);
    for (const TextPair* category : {&WordInputData, &WordProcessedData}) {
        auto* c = new TNodeItem(QStringList {category->Pick(language_)});
        root->addChild(c);
        for (const TextPair* group : {&WordMeasures, &WordHistories})
            c->addChild(new TNodeItem(QStringList {group->Pick(language_)}));
    }
    tvOpen_->insertTopLevelItem(index, root);
    return root;
}

TTreeNode* TMainZiruvav::NewObject()
{
    // A name no other object has, then its place by the sort options.
    const QString base = WordNewObject.Pick(language_);
    QString name = base;
    // Captions are compared without regard to case. The loop below tries the bare name first, then
    // the name with " 1", " 2" and so on until one is free.
    const auto taken = [this](const QString& n) {
        for (int i = 0; i < tvOpen_->topLevelItemCount(); ++i)
            if (tvOpen_->topLevelItem(i)->text(0).compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (int n = 1; taken(name); ++n)
        name = base + QLatin1Char(' ') + QString::number(n);
    const QString stamp = FileTimeFormat(QDateTime::currentDateTime());
    const bool byName = Command(QStringLiteral("MenuSortByName"))->isChecked();
    const bool byModify = Command(QStringLiteral("MenuSortByModifyDate"))->isChecked();
    const bool unsavedLast = Command(QStringLiteral("MenuSortNotSaveToEnd"))->isChecked();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    int index = tvOpen_->topLevelItemCount();
    for (int i = 0; i < tvOpen_->topLevelItemCount(); ++i) {
        QString left, right;
        if (byName) {
            left = name;
            right = tvOpen_->topLevelItem(i)->text(0);
        } else {
            // A new object is created and modified at the same moment, so the doubled stamp serves
            // for either date order.
            left = stamp + stamp;
            const QString r = EntryValue(i).mid(3);
            // Without the flags, r starts with the creation stamp. For the order by modification
            // the two stamps change places, so that the later change decides and creation breaks
            // ties.
            right = byModify ? r.mid(kStampLength, kStampLength) + r.left(kStampLength) : r;
        }
        if (unsavedLast) {
            // A new object is not on disk and so gets 1; saved objects get 0 and sort before it,
            // whatever the rest of the key says.
            left.prepend(QLatin1Char('1'));
            right.prepend(IsObjectOnDisk(Handle(tvOpen_->topLevelItem(i))) ? QLatin1Char('0') : QLatin1Char('1'));
        }
        // The first object that sorts after the new one marks the place, which presumes a list
        // already in order. Equal keys put the new object behind; with no greater key it goes to
        // the end.
        if (collator.compare(right, left) > 0) {
            index = i;
            break;
        }
    }
    TNodeItem* root = NewObjectItem(name, index);
    // The entry follows at the item's index before the selection changes, so that handlers of the
    // selection find both in step. The three zeros mean not on disk, not modified, not
    // overwritten.
    entries_.insert(index, name + QLatin1Char('|') + QStringLiteral("000") + stamp + stamp
                               + QString::fromLatin1(TData::CurrentFormatVersion));
    tvOpen_->setCurrentItem(root);
    UpdateCommands();
    return Handle(root);
}

// ---- The open-object list -----------------------------------------------------------------

QString TMainZiruvav::EntryValue(int index) const
{
    // A bad index gives an empty value, which callers such as EntryFlag then read as "not set".
    if (index < 0 || index >= entries_.size())
        return {};
    const QString& e = entries_[index];
    const int bar = e.indexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : e.mid(bar + 1);
}

void TMainZiruvav::SetEntryValue(int index, const QString& value)
{
    if (index < 0 || index >= entries_.size())
        return;
    const QString& e = entries_[index];
    const int bar = e.indexOf(QLatin1Char('|'));
    // The name before the first bar stays and the rest is replaced; an entry without a bar gains
    // one.
    entries_[index] = (bar < 0 ? e : e.left(bar)) + QLatin1Char('|') + value;
}

QString TMainZiruvav::GetObjectEntryValue(TTreeNode* node)
{
    // Here a null node stands for the selected one, as in several accessors below, but not in all
    // the setters.
    return EntryValue(GetObjectIndex(node ? node : SelectedNode()));
}

void TMainZiruvav::SetObjectEntryValue(TTreeNode* node, const QString& value)
{
    SetEntryValue(GetObjectIndex(node ? node : SelectedNode()), value);
}

QString TMainZiruvav::GetObjectFileName(TTreeNode* node)
{
    const int index = GetObjectIndex(node ? node : SelectedNode());
    if (index < 0 || index >= entries_.size())
        return {};
    return entries_[index].section(QLatin1Char('|'), 0, 0);
}

QString TMainZiruvav::GetObjectShortFileName(TTreeNode* node) { return BareFileName(GetObjectFileName(node)); }

void TMainZiruvav::SetObjectFileName(TTreeNode* node, const QString& fileName)
{
    node = node ? node : SelectedNode();
    const int index = GetObjectIndex(node);
    if (index < 0 || index >= entries_.size())
        return;
    // Kept before the entry is overwritten, to tell at the end whether the header view shows an
    // outdated name.
    const QString old = GetObjectFileName(node);
    // The old value is read before the assignment, so flags, stamps and version survive the
    // renaming.
    entries_[index] = fileName + QLatin1Char('|') + EntryValue(index);
    RootItem(node)->setText(0, NameWithoutExtension(fileName));
    UpdateSaveCloseCaptions(GetRootNode(SelectedNode()));
    // The header is drawn again only if the name really changed, the object is the selected one
    // and its header tab is in front.
    if (old != fileName && RootItem(SelectedNode()) == RootItem(node) && CurrentViewTab() == TabHeader) {
        TTreeNode* sel = SelectedNode();
        views_->RefreshHeader(sel, NodeData(sel));
    }
}

void TMainZiruvav::SetObjectShortName(TTreeNode* node, const QString& name)
{
    const QString folder = FolderOf(GetObjectFileName(node));
    const int index = GetObjectIndex(node ? node : SelectedNode());
    if (index < 0 || index >= entries_.size())
        return;
    // The folder part of the old file name is put before the new name as it is, with no separator
    // added.
    entries_[index] = folder + name + QLatin1Char('|') + EntryValue(index);
    RootItem(node ? node : SelectedNode())->setText(0, NameWithoutExtension(name));
    UpdateSaveCloseCaptions(GetRootNode(SelectedNode()));
}

bool TMainZiruvav::EntryFlag(TTreeNode* node, int position)
{
    const QString v = EntryValue(GetObjectIndex(node ? node : SelectedNode()));
    // Any digit but 0 counts as set; a value too short to hold the flag reads as not set.
    return v.size() > position && v.at(position).isDigit() && v.at(position) != QLatin1Char('0');
}

void TMainZiruvav::SetEntryFlag(TTreeNode* node, int position, bool on)
{
    // No fallback to the selection here: a null node gives index -1, an empty value and so the
    // early return.
    const int index = GetObjectIndex(node);
    QString v = EntryValue(index);
    if (v.size() <= position)
        return;
    v[position] = on ? QLatin1Char('1') : QLatin1Char('0');
    SetEntryValue(index, v);
}

bool TMainZiruvav::IsObjectOnDisk(TTreeNode* node) { return EntryFlag(node, kFlagOnDisk); }
bool TMainZiruvav::IsObjectModified(TTreeNode* node) { return EntryFlag(node, kFlagModified); }
bool TMainZiruvav::IsObjectFileOverwritten(TTreeNode* node) { return EntryFlag(node, kFlagOverwritten); }

void TMainZiruvav::SetObjectOnDisk(TTreeNode* node, bool onDisk)
{
    SetEntryFlag(node ? node : SelectedNode(), kFlagOnDisk, onDisk);
    tvOpen_->viewport()->update();
}

void TMainZiruvav::SetObjectModified(TTreeNode* node, bool modified)
{
    // Unlike SetObjectOnDisk, null is ignored here and in the next method, so a missing node
    // cannot mark the selected object by mistake.
    if (node)
        SetEntryFlag(node, kFlagModified, modified);
}

void TMainZiruvav::SetObjectFileOverwritten(TTreeNode* node, bool overwritten)
{
    if (node)
        SetEntryFlag(node, kFlagOverwritten, overwritten);
}

QString TMainZiruvav::GetObjectFormatVersion(TTreeNode* node)
{
    // Everything from character 3 + 2 * 23 = 49 on is the version, whatever its length.
    return EntryValue(GetObjectIndex(node ? node : SelectedNode())).mid(3 + 2 * kStampLength);
}

void TMainZiruvav::SetObjectFormatVersion(TTreeNode* node, const QString& version)
{
    if (!node)
        return;
    const int index = GetObjectIndex(node);
    SetEntryValue(index, EntryValue(index).left(3 + 2 * kStampLength) + version);
}

// Finds the first entry with this full file name, ignoring case. The object given as except is
// passed over, so it does not match itself; null excludes none.
int TMainZiruvav::IndexOfFile(const QString& fileName, TNodeItem* except) const
{
    for (int i = 0; i < entries_.size(); ++i)
        if (tvOpen_->topLevelItem(i) != except
            && entries_[i].section(QLatin1Char('|'), 0, 0).compare(fileName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TMainZiruvav::SortObjects()
{
    const int n = ObjectCount();
    // An empty list has nothing to order, and during destruction or while sorting is suspended the
    // tree is left as it is.
    if (destroying_ || sortSuspended_ || n == 0 || entries_.isEmpty())
        return;
    QTreeWidgetItem* selected = tvOpen_->currentItem();
    const bool byName = Command(QStringLiteral("MenuSortByName"))->isChecked();
    const bool byCreate = Command(QStringLiteral("MenuSortByCreateDate"))->isChecked();
    const bool unsavedLast = Command(QStringLiteral("MenuSortNotSaveToEnd"))->isChecked();
    // The widest base name and extension. Padding to these widths makes the parts of every key
    // start at the same column.
    int baseLen = 0, extLen = 0;
    const auto parts = [this](int i, QString& b, QString& e) {
        const QString name = BareFileName(entries_[i].section(QLatin1Char('|'), 0, 0));
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        b = dot >= 0 ? name.left(dot) : name;
        e = dot >= 0 ? name.mid(dot) : QString();
    };
    for (int i = 0; i < n; ++i) {
        QString b, e;
        parts(i, b, e);
        baseLen = std::max(baseLen, int(b.size()));
        extLen = std::max(extLen, int(e.size()));
    }
    const auto key = [&](int p) {
        QString b, e;
        parts(p, b, e);
        // The current position, as eight hex digits (10 gives 0000000A), ends the name part. It
        // tells objects of the same name apart and keeps them in their present order.
        const QString namePart = b.leftJustified(baseLen, QLatin1Char(' '))
                                 + e.leftJustified(extLen, QLatin1Char(' '))
                                 + QStringLiteral("%1").arg(uint(p), 8, 16, QLatin1Char('0')).toUpper();
        const QString r = EntryValue(p).mid(3);
        QString k;
        if (byName)
            k = namePart + r;
        else if (byCreate)
            k = r + namePart;
        else
            k = r.mid(kStampLength, kStampLength) + r.left(kStampLength) + namePart;
        if (unsavedLast)
            k.prepend(IsObjectOnDisk(ObjectNode(p)) ? QLatin1Char('0') : QLatin1Char('1'));
        return k;
    };
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Moves keep the branches' expansion; the selection is put back at the end.
    const QSignalBlocker quiet(tvOpen_);
    // Takes out item and entry together and puts both back at "to", an index counted after the
    // removal. Removal loses the expanded state, so the branch is walked with a stack first and
    // its open nodes are opened again.
    const auto move = [this](int from, int to) {
        QTreeWidgetItem* item = tvOpen_->topLevelItem(from);
        std::vector<QTreeWidgetItem*> expanded;
        QList<QTreeWidgetItem*> stack {item};
        while (!stack.isEmpty()) {
            QTreeWidgetItem* i = stack.takeLast();
            if (i->isExpanded())
                expanded.push_back(i);
            for (int c = 0; c < i->childCount(); ++c)
                stack << i->child(c);
        }
        tvOpen_->takeTopLevelItem(from);
        const QString entry = entries_.takeAt(from);
        tvOpen_->insertTopLevelItem(to, item);
        entries_.insert(to, entry);
        for (QTreeWidgetItem* i : expanded)
            i->setExpanded(true);
    };
    // k counts the places at the end that are done with; the walk goes from the last object
    // towards the first.
    int k = 0;
    QTreeWidgetItem* c = tvOpen_->topLevelItem(n - 1 - k);
    while (c) {
        const int p = tvOpen_->indexOfTopLevelItem(c);
        // Keys contain the position, so they are built anew for each comparison instead of being
        // stored: every move changes some of them.
        const QString kc = key(p);
        int t = -1;
        for (int i = 0; i < n; ++i)
            if (collator.compare(key(i), kc) > 0) {
                t = i;
                break;
            }
        if (t >= 0) {
            // The object goes directly before the first greater one. From 5 with t = 2 it goes to
            // 2; from 2 with t = 5 it goes to 4, because taking it out shifts the greater one down
            // by one.
            move(p, p > t ? t : t - 1);
            if (p <= t)
                ++k;
        } else if (p != n - 1) {
            move(p, n - 1);
        }
        if (n - 1 - k < 0)
            break;
        // If the object is still in the examined place, the walk steps on. Otherwise a move has
        // brought another object there, and that one is examined next.
        if (tvOpen_->topLevelItem(n - 1 - k) == c) {
            c = n - 2 - k >= 0 ? tvOpen_->topLevelItem(n - 2 - k) : nullptr;
            ++k;
        } else {
            c = tvOpen_->topLevelItem(n - 1 - k);
        }
    }
    // Signals are still blocked, so handlers do not run for this. It must precede the menu, which
    // ticks the selected object.
    if (selected)
        tvOpen_->setCurrentItem(selected);
    BuildOpenObjectsMenu();
}

void TMainZiruvav::BuildOpenObjectsMenu()
{
    QMenu* menu = Menu(QStringLiteral("MenuOpenedFiles"));
    if (!menu)
        return;
    menu->clear();
    TNodeItem* selected = RootItem(SelectedNode());
    for (int i = 0; i < ObjectCount(); ++i) {
        QTreeWidgetItem* root = tvOpen_->topLevelItem(i);
        // A single ampersand in a menu text marks a shortcut letter; doubled, it is shown as
        // written.
        QAction* a = menu->addAction(DoubleAmpersands(root->text(0)));
        a->setCheckable(true);
        a->setChecked(root == selected);
        connect(a, &QAction::triggered, this, [this, root] {
            if (RootItem(SelectedNode()) == root)
                return;
            // The action keeps only a pointer to the node, so the node is looked up among the
            // top-level items before it is selected.
            if (tvOpen_->indexOfTopLevelItem(root) >= 0) {
                tvOpen_->setCurrentItem(root);
                FocusTree();
            }
        });
    }
}

// ---- Object records: comment and pictures -------------------------------------------------

QString TMainZiruvav::GetObjectComment(TTreeNode* node)
{
    TNodeItem* root = RootItem(node);
    return root && root->Record ? root->Record->Comment : QString();
}

void TMainZiruvav::SetObjectComment(TTreeNode* node, const QString& comment)
{
    TNodeItem* root = RootItem(node);
    if (!root)
        return;
    // Records are created on first need; an object without one reads as having an empty comment
    // and no pictures.
    if (!root->Record)
        root->Record = std::make_unique<TObjectRecord>();
    root->Record->Comment = comment;
    SetObjectModified(Handle(root), true);
}

// Drops the comment, the pictures and the current picture at once, without marking the object as
// modified.
void TMainZiruvav::FreeObjectRecord(TTreeNode* node)
{
    if (TNodeItem* root = RootItem(node))
        root->Record.reset();
}

const TDataPictures* TMainZiruvav::GetPictures(TTreeNode* node)
{
    TNodeItem* root = RootItem(node);
    // Null means that the object has no picture list; a list that exists may still be empty. The
    // pointer leads into the record and ends with it.
    return root && root->Record && root->Record->HasPictures ? &root->Record->Pictures : nullptr;
}

int TMainZiruvav::GetCurrentPicture(TTreeNode* node)
{
    TNodeItem* root = RootItem(node);
    return root && root->Record ? root->Record->CurrentPicture : -1;
}

void TMainZiruvav::SetCurrentPicture(TTreeNode* node, int index)
{
    TNodeItem* root = RootItem(node);
    if (!root || !root->Record)
        return;
    TObjectRecord& r = *root->Record;
    const int count = r.HasPictures ? int(r.Pictures.size()) : 0;
    // Keeps the index inside the list: with 4 pictures, 9 becomes 3. A negative index or an empty
    // list gives -1, for no current picture.
    r.CurrentPicture = !r.HasPictures || index < 0 ? -1 : std::min(index, count - 1);
}

bool TMainZiruvav::AddPicture(TTreeNode* node, const TDataPicture& picture, bool checkName)
{
    TNodeItem* root = RootItem(node);
    if (!root)
        return false;
    // The question comes before anything is created, so a refusal leaves the object as it was.
    if (checkName && !ConfirmPictureAgain(GetPictures(node), picture.Name, this, language_))
        return false;
    if (!root->Record)
        root->Record = std::make_unique<TObjectRecord>();
    TObjectRecord& r = *root->Record;
    if (!r.HasPictures) {
        r.HasPictures = true;
        r.CurrentPicture = -1;
    }
    try {
        r.Pictures.push_back(picture);
    } catch (const std::bad_alloc&) {
        // When memory runs out, the modified flag stays untouched and the caller learns of it by
        // the result.
        return false;
    }
    r.CurrentPicture = int(r.Pictures.size()) - 1;
    // During LoadPictures the view is not refreshed for each picture; that method does it once at
    // the end.
    if (CurrentViewTab() == TabComment && !loadingPictures_)
        views_->RefreshCommentPictures(false);
    SetObjectModified(Handle(root), true);
    return true;
}

// The meaning of the positions depends on the node: for a data unit they count in the unit's own
// list of picture indexes, for other nodes in the object's pictures.
void TMainZiruvav::DeletePictures(TTreeNode* node, const std::vector<int>& positions)
{
    TNodeItem* root = RootItem(node);
    if (positions.empty() || !root || !root->Record || !root->Record->HasPictures
        || root->Record->Pictures.empty())
        return;
    TObjectRecord& r = *root->Record;
    if (TData* unit = NodeData(node)) {
        TPictureIndexes idx = unit->PictureIndexes();
        if (idx.empty())
            return;
        // Only the unit's references go; the pictures stay in the object. With indexes 4, 7, 9 and
        // position 1, the unit keeps 4 and 9.
        TPictureIndexes kept;
        for (size_t i = 0; i < idx.size(); ++i)
            if (std::find(positions.begin(), positions.end(), int(i)) == positions.end())
                kept.push_back(idx[i]);
        unit->SetPictureIndexes(kept);
    } else {
        // Marking the positions first makes duplicates harmless and drops those outside the list.
        std::vector<bool> gone(r.Pictures.size(), false);
        for (int p : positions)
            if (p >= 0 && p < int(r.Pictures.size()))
                gone[size_t(p)] = true;
        const std::vector<TData*> units = ObjectDataUnits(node);
        // From the highest position down, so that closing a gap in a unit's indexes cannot disturb
        // the lower positions still to come.
        for (int p = int(r.Pictures.size()) - 1; p >= 0; --p)
            if (gone[size_t(p)])
                for (TData* u : units)
                    u->RemovePicture(p);
        TDataPictures kept;
        for (size_t p = 0; p < r.Pictures.size(); ++p)
            if (!gone[p])
                kept.push_back(std::move(r.Pictures[p]));
        r.Pictures = std::move(kept);
        // If the current picture now lies past the end, the last one takes its place; an emptied
        // list gives -1.
        if (r.CurrentPicture >= int(r.Pictures.size()))
            r.CurrentPicture = int(r.Pictures.size()) - 1;
    }
    if (CurrentViewTab() == TabComment)
        views_->RefreshCommentPictures(true);
    SetObjectModified(Handle(root), true);
}

void TMainZiruvav::LoadPictures(TTreeNode* node, const QByteArray& block)
{
    TDataPictures read;
    ParsePictures(block, read);
    loadingPictures_ = true;
    // Pictures are added to those already there, without the question about names. AddPicture
    // marks the object as modified, so a caller that wants that flag clear after loading must
    // clear it afterwards.
    for (const TDataPicture& p : read)
        AddPicture(node, p, false);
    loadingPictures_ = false;
    TNodeItem* root = RootItem(node);
    // AddPicture left the last picture current; after loading, the first one is.
    if (root && root->Record)
        root->Record->CurrentPicture = root->Record->Pictures.empty() ? -1 : 0;
    if (CurrentViewTab() == TabComment)
        views_->RefreshComment(SelectedNode(), NodeData(SelectedNode()));
}

// ---- The rest of what the data layer asks -------------------------------------------------


QString TMainZiruvav::GetPrintTitle(int viewKind)
{
    TTreeNode* node = SelectedNode();
    TData* unit = GetNodeLevel(node) == 3 ? NodeData(node) : nullptr;
    // Kinds 0 and 1 are tab numbers themselves, 2 is the table, 3 to 5 are charts, and higher ones
    // belong to the statistics tab.
    const int tab = viewKind <= 1 ? viewKind : viewKind == 2 ? TabTable : viewKind <= 5 ? TabChart : TabStatistics;
    if (!unit || !views_->Exists(tab))
        return {};
    QString title;
    // All kinds but 0 start with a line holding the file name; then come object, category, group
    // and unit, parted by slashes, and an empty line.
    if (viewKind != 0)
        title = GetObjectFileName(node) + QStringLiteral("\r\n");
    const QString sep = QStringLiteral("/");
    title += RootItem(node)->text(0) + sep
             + (GetCategoryIndex(node) == 0 ? WordInputData : WordProcessedData).Pick(language_) + sep
             + (GetGroupIndex(node) == 0 ? WordMeasures : WordHistories).Pick(language_) + sep
             + (unit->UserName().isEmpty() ? unit->InternalName() : unit->UserName()) + QStringLiteral("\r\n\r\n");
    return title;
}

bool TMainZiruvav::CheckPrinter()
{
    // The member, when set, answers instead of the function of the same name. Inside the class the
    // member hides that function, hence the namespace prefix.
    const bool printer = HasDefaultPrinter ? HasDefaultPrinter() : ziruvav::HasDefaultPrinter();
    return ziruvav::CheckPrinter(this, language_, printer, PrintInProgress || ziruvav::PrintInProgress());
}

void TMainZiruvav::MenuPrintClick()
{
    TTreeNode* node = SelectedNode();
    const int kind = views_->PrintKind(CurrentViewTab());
    // The printer is checked last, so the user hears about it only if there is a unit and a view
    // to print.
    if (kind < 0 || GetNodeLevel(node) != 3 || !NodeData(node) || !CheckPrinter())
        return;
    PrintView(kind, Options.AddDataName ? GetPrintTitle(kind) : QString(), views_->PrintViews());
}

void TMainZiruvav::MenuPrintSetupClick()
{
    if (CheckPrinter())
        PrinterSetup(this, language_);
}

} // namespace ziruvav
