/*
 * Holds measurement objects in memory as trees of four levels: object, category, group and data
 * leaf. Callers see nodes only as TTreeNode handles, which are Node addresses cast back and forth,
 * so a handle is good only while its node exists. A call that concerns an object climbs from the
 * node it gets to the root and looks that root up in objects_, which is why a leaf can stand for
 * its object. New objects enter objects_ first and are named afterwards, leaves go under groups
 * only, and deleting an object also deletes the units its leaves point to.
 */
#include "MemoryViewer.h"

#include "ZiruvavDisk.h"

#include <QDateTime>

#include <algorithm>

#include "ZiruvavData.h"

namespace ziruvav {

// Children are held by unique_ptr, so a node keeps its address when siblings are inserted and the
// vector moves its elements; handles and Parent pointers rely on that. Level is 0 for the object,
// 1 for a category, 2 for a group and 3 for a data leaf.
struct TMemoryViewer::Node {
    Node* Parent = nullptr;
    int Level = 0;
    QString Caption;
    // A raw pointer: destroying the Node does not delete the unit, so FreeUnits has to run before
    // the nodes go.
    TData* Unit = nullptr;
    std::vector<std::unique_ptr<Node>> Children;
};

// The root node is a member, so its address identifies the object too; ObjectOf finds the object
// by comparing that address.
struct TMemoryViewer::Object {
    Node Root;
    QString FileName;
    // Read by position: character 0 is '1' for an object on disk, and the format version starts at
    // index 49.
    QString EntryValue;
    QString Comment;
    TDataPictures Pictures;
    // An index into Pictures, or -1 when there is no current picture.
    int CurrentPicture = -1;
    bool Modified = false;
    bool Overwritten = false;
};

namespace {

TTreeNode* Handle(void* n) { return reinterpret_cast<TTreeNode*>(n); }

void FreeUnits(std::vector<std::unique_ptr<TMemoryViewer::Node>>&);

} // namespace

TMemoryViewer::TMemoryViewer() : pending_(std::make_unique<TWaveCntArray>()) {}

TMemoryViewer::~TMemoryViewer()
{
    // Each pass removes the last object by the normal delete path, which frees its units as well;
    // clearing objects_ alone would leave them allocated.
    while (!objects_.empty())
        DeleteObjectNode(Handle(&objects_.back()->Root));
}

TMemoryViewer::Node* TMemoryViewer::ToNode(TTreeNode* node) const
{
    return reinterpret_cast<Node*>(node);
}

// Accepts a node of any level. The result is null for a null node and for a root that is not in
// objects_.
TMemoryViewer::Object* TMemoryViewer::ObjectOf(TTreeNode* node)
{
    Node* n = ToNode(GetRootNode(node));
    if (!n)
        return nullptr;
    for (auto& o : objects_)
        if (&o->Root == n)
            return o.get();
    return nullptr;
}

TTreeNode* TMemoryViewer::NewObject(const QString& fileName)
{
    auto o = std::make_unique<Object>();
    o->Root.Level = 0;
    const QString now = FileTimeFormat(QDateTime::currentDateTime());
    // The leading '0' marks the object as not yet on disk.
    o->EntryValue = "000" + now + now;
    for (int c = 0; c < 2; ++c) {
        auto cat = std::make_unique<Node>();
        cat->Parent = &o->Root;
        cat->Level = 1;
        cat->Caption = c == 0 ? "INPUT DATA" : "PROCESSED DATA";
        for (int k = 0; k < 2; ++k) {
            auto g = std::make_unique<Node>();
            g->Parent = cat.get();
            g->Level = 2;
            g->Caption = k == 0 ? "MEASURES" : "HISTORIES";
            cat->Children.push_back(std::move(g));
        }
        o->Root.Children.push_back(std::move(cat));
    }
    objects_.push_back(std::move(o));
    TTreeNode* node = Handle(&objects_.back()->Root);
    // The name can be set only after the push_back, because SetObjectFileName finds the object
    // through objects_.
    SetObjectFileName(node, fileName);
    return node;
}

TTreeNode* TMemoryViewer::NewObject()
{
    if (NewObjectFails)
        return nullptr;
    // Counting starts one above the number of objects and goes on until the name is free: with a
    // single object called Object2.zel, the first try is taken and the new one becomes
    // Object3.zel.
    int n = int(objects_.size()) + 1;
    QString name;
    for (;; ++n) {
        name = QStringLiteral("Object%1.zel").arg(n);
        bool used = false;
        for (auto& o : objects_)
            used = used || o->FileName == name;
        if (!used)
            break;
    }
    TTreeNode* node = NewObject(name);
    Selected = node;
    return node;
}

bool TMemoryViewer::SelectNode(TTreeNode* node)
{
    Selected = node;
    return true;
}

// The answer comes from the Destination callback if one is set, else from the object of the
// selected node, else from a new object. The failure flag is cleared first, so without a callback
// it is true only when making that new object failed.
TTreeNode* TMemoryViewer::AskDestination(bool* newObjectFailed, int)
{
    ++Destinations;
    if (newObjectFailed)
        *newObjectFailed = false;
    if (Destination)
        return Destination(newObjectFailed);
    if (TTreeNode* root = GetRootNode(Selected))
        return root;
    TTreeNode* made = NewObject();
    if (!made && newObjectFailed)
        *newObjectFailed = true;
    return made;
}

bool TMemoryViewer::InsertDataUnit(const TInsertDataArgs& args, bool* duplicateNoticeOff,
                                   TInsertDataResult* result)
{
    return InsertDataUnitInto(*this, args, duplicateNoticeOff, result);
}

int TMemoryViewer::ObjectCount() const { return int(objects_.size()); }

TTreeNode* TMemoryViewer::ObjectNode(int index)
{
    if (index < 0 || index >= int(objects_.size()))
        return nullptr;
    return Handle(&objects_[size_t(index)]->Root);
}

TTreeNode* TMemoryViewer::GroupNode(TTreeNode* node, int category, int kind)
{
    return ChildNode(ChildNode(GetRootNode(node), category), kind);
}

int TMemoryViewer::ChildCount(TTreeNode* node)
{
    Node* n = ToNode(node);
    return n ? int(n->Children.size()) : 0;
}

QString TMemoryViewer::NodeCaption(TTreeNode* node)
{
    Node* n = ToNode(node);
    return n ? n->Caption : QString();
}

int TMemoryViewer::GetNodeLevel(TTreeNode* node)
{
    Node* n = ToNode(node);
    return n ? n->Level : -1;
}

// Climbs to the category and returns its place among the root's children: a leaf under PROCESSED
// DATA gives 1. The object node itself lies above that level and gives -1.
int TMemoryViewer::GetCategoryIndex(TTreeNode* node)
{
    Node* n = ToNode(node);
    while (n && n->Level > 1)
        n = n->Parent;
    if (!n || n->Level != 1 || !n->Parent)
        return -1;
    for (size_t i = 0; i < n->Parent->Children.size(); ++i)
        if (n->Parent->Children[i].get() == n)
            return int(i);
    return -1;
}

// Works like GetCategoryIndex one level lower, so an object or a category node gives -1.
int TMemoryViewer::GetGroupIndex(TTreeNode* node)
{
    Node* n = ToNode(node);
    while (n && n->Level > 2)
        n = n->Parent;
    if (!n || n->Level != 2 || !n->Parent)
        return -1;
    for (size_t i = 0; i < n->Parent->Children.size(); ++i)
        if (n->Parent->Children[i].get() == n)
            return int(i);
    return -1;
}

bool TMemoryViewer::IsObjectModified(TTreeNode* node)
{
    Object* o = ObjectOf(node);
    return o && o->Modified;
}

bool TMemoryViewer::IsObjectFileOverwritten(TTreeNode* node)
{
    Object* o = ObjectOf(node);
    return o && o->Overwritten;
}

int TMemoryViewer::CurrentPicture(TTreeNode* node)
{
    Object* o = ObjectOf(node);
    return o ? o->CurrentPicture : -1;
}

TDataPictures& TMemoryViewer::Pictures(TTreeNode* node)
{
    // The reference needs something to refer to when the node has no object; the same static list
    // is returned for each such call.
    static TDataPictures none;
    Object* o = ObjectOf(node);
    return o ? o->Pictures : none;
}

TTreeNode* TMemoryViewer::GetRootNode(TTreeNode* node)
{
    Node* n = ToNode(node);
    while (n && n->Parent)
        n = n->Parent;
    return Handle(n);
}

TTreeNode* TMemoryViewer::ChildNode(TTreeNode* node, int index)
{
    Node* n = ToNode(node);
    if (!n || index < 0 || index >= int(n->Children.size()))
        return nullptr;
    return Handle(n->Children[size_t(index)].get());
}

TTreeNode* TMemoryViewer::AddDataNode(TTreeNode* group, const QString& caption, TData* unit)
{
    return InsertDataNode(group, -1, caption, unit);
}

// Takes over the unit only when it returns a node. On null, or if an allocation throws, no leaf
// holds the unit and the caller still owns it; InsertDataUnitInto depends on this.
TTreeNode* TMemoryViewer::InsertDataNode(TTreeNode* group, int index, const QString& caption, TData* unit)
{
    Node* g = ToNode(group);
    if (!g || g->Level != 2)
        return nullptr;
    auto n = std::make_unique<Node>();
    n->Parent = g;
    n->Level = 3;
    n->Caption = caption;
    n->Unit = unit;
    Node* raw = n.get();
    // An index below zero or past the last child means append, which is how AddDataNode uses -1.
    if (index < 0 || index >= int(g->Children.size()))
        g->Children.push_back(std::move(n));
    else
        g->Children.insert(g->Children.begin() + index, std::move(n));
    return Handle(raw);
}

void TMemoryViewer::DeleteObjectNode(TTreeNode* node)
{
    Node* root = ToNode(GetRootNode(node));
    for (auto it = objects_.begin(); it != objects_.end(); ++it) {
        if (&(*it)->Root == root) {
            // The units go first, while the leaves that point to them still exist.
            FreeUnits((*it)->Root.Children);
            // This test climbs the parents of Selected, so it must come before the erase destroys
            // those nodes. Without it Selected could be left pointing into the deleted object.
            if (GetRootNode(Selected) == Handle(&(*it)->Root))
                Selected = nullptr;
            objects_.erase(it);
            return;
        }
    }
}

TData* TMemoryViewer::NodeData(TTreeNode* node)
{
    Node* n = ToNode(node);
    return n && n->Level == 3 ? n->Unit : nullptr;
}

// Lists the units in tree order, input before processed data and measures before histories within
// each. The pointers remain owned by the tree and end with the object.
std::vector<TData*> TMemoryViewer::ObjectDataUnits(TTreeNode* node)
{
    std::vector<TData*> units;
    Node* root = ToNode(GetRootNode(node));
    if (!root)
        return units;
    for (auto& cat : root->Children)
        for (auto& group : cat->Children)
            for (auto& leaf : group->Children)
                if (leaf->Unit)
                    units.push_back(leaf->Unit);
    return units;
}

void TMemoryViewer::RefreshWindow() { ++Refreshes; }

QString TMemoryViewer::GetObjectEntryValue(TTreeNode* node)
{
    Object* o = ObjectOf(node);
    return o ? o->EntryValue : QString();
}

void TMemoryViewer::SetObjectEntryValue(TTreeNode* node, const QString& value)
{
    if (Object* o = ObjectOf(node))
        o->EntryValue = value;
}

QString TMemoryViewer::GetObjectFileName(TTreeNode* node)
{
    Object* o = ObjectOf(node);
    return o ? o->FileName : QString();
}

void TMemoryViewer::SetObjectFileName(TTreeNode* node, const QString& fileName)
{
    if (Object* o = ObjectOf(node)) {
        o->FileName = fileName;
        QString caption = BareFileName(fileName);
        const int dot = caption.lastIndexOf('.');
        // Only the last extension is cut, so "a.b.zel" shows as "a.b". A dot in first place is
        // kept, as cutting there would leave an empty caption.
        if (dot > 0)
            caption.truncate(dot);
        o->Root.Caption = caption;
    }
}

bool TMemoryViewer::IsObjectOnDisk(TTreeNode* node)
{
    Object* o = ObjectOf(node);
    return o && o->EntryValue.startsWith('1');
}

void TMemoryViewer::SetObjectOnDisk(TTreeNode* node, bool onDisk)
{
    if (Object* o = ObjectOf(node)) {
        // An empty value has no character 0 to overwrite, so it gets the three-character start
        // first.
        if (o->EntryValue.isEmpty())
            o->EntryValue = "000";
        o->EntryValue[0] = onDisk ? '1' : '0';
    }
}

void TMemoryViewer::SetObjectModified(TTreeNode* node, bool modified)
{
    if (Object* o = ObjectOf(node))
        o->Modified = modified;
}

void TMemoryViewer::SetObjectFileOverwritten(TTreeNode* node, bool overwritten)
{
    if (Object* o = ObjectOf(node))
        o->Overwritten = overwritten;
}

void TMemoryViewer::SetObjectFormatVersion(TTreeNode* node, const QString& version)
{
    // Keeps the first 49 characters and replaces what follows, so a longer old version leaves no
    // tail. The value must already be at least 49 characters long for the version to land where
    // GetObjectFormatVersion reads it.
    if (Object* o = ObjectOf(node))
        o->EntryValue = o->EntryValue.left(49) + version;
}

QString TMemoryViewer::GetObjectComment(TTreeNode* node)
{
    Object* o = ObjectOf(node);
    if (!o)
        return QString();
    // The text ends at the first null character, if there is one; whatever follows it stays stored
    // but is not returned.
    const int nul = o->Comment.indexOf(QChar(0));
    return nul < 0 ? o->Comment : o->Comment.left(nul);
}

void TMemoryViewer::SetObjectComment(TTreeNode* node, const QString& comment)
{
    if (Object* o = ObjectOf(node)) {
        o->Comment = comment;
        o->Modified = true;
    }
}

const TDataPictures* TMemoryViewer::GetPictures(TTreeNode* node)
{
    Object* o = ObjectOf(node);
    return o && !o->Pictures.empty() ? &o->Pictures : nullptr;
}

void TMemoryViewer::LoadPictures(TTreeNode* node, const QByteArray& block)
{
    if (Object* o = ObjectOf(node)) {
        // ParsePictures appends, so pictures already held by the object stay in front of the
        // loaded ones. Loading does not mark the object as modified.
        ParsePictures(block, o->Pictures);
        o->CurrentPicture = o->Pictures.empty() ? -1 : 0;
    }
}

void TMemoryViewer::SetCurrentPicture(TTreeNode* node, int index)
{
    // With three pictures an index of 5 becomes 2; with no pictures both bounds are -1, so the
    // result is -1.
    if (Object* o = ObjectOf(node))
        o->CurrentPicture = std::clamp(index, -1, int(o->Pictures.size()) - 1);
}

bool TMemoryViewer::AddPicture(TTreeNode* node, const TDataPicture& picture, bool checkName)
{
    Object* o = ObjectOf(node);
    if (!o)
        return false;
    // The question comes before any change, so a refusal leaves the list, the current picture and
    // the modified flag as they were.
    if (checkName && !ConfirmPictureAgain(&o->Pictures, picture.Name, Parent, Language))
        return false;
    o->Pictures.push_back(picture);
    o->CurrentPicture = int(o->Pictures.size()) - 1;
    o->Modified = true;
    if (PicturesChanged)
        PicturesChanged(false);
    return true;
}

void TMemoryViewer::DeletePictures(TTreeNode* node, const std::vector<int>& positions)
{
    Object* o = ObjectOf(node);
    if (!o || positions.empty())
        return;
    // Sorted without duplicates and then walked from the highest position down, so a removal does
    // not shift the positions still to come: {2, 0, 2} removes 2 and then 0.
    std::vector<int> gone(positions);
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    // For a leaf with a unit the positions refer to the unit's own pictures, and the object's list
    // is left alone.
    if (TData* unit = NodeData(node)) {
        for (auto it = gone.rbegin(); it != gone.rend(); ++it)
            unit->RemovePictureAt(*it);
    } else {
        // Otherwise the positions refer to the object's list, and each unit of the object is told
        // of each removed position in the same order, as its picture numbers refer to that list.
        const std::vector<TData*> units = ObjectDataUnits(node);
        for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
            if (*it < 0 || *it >= int(o->Pictures.size()))
                continue;
            o->Pictures.erase(o->Pictures.begin() + *it);
            for (TData* u : units)
                u->RemovePicture(*it);
        }
        // The index changes only if it now lies past the end: current 4 of five pictures becomes 2
        // after two are removed, and -1 once the list is empty.
        o->CurrentPicture = std::min(o->CurrentPicture, int(o->Pictures.size()) - 1);
    }
    o->Modified = true;
    if (PicturesChanged)
        PicturesChanged(true);
}

QString TMemoryViewer::GetObjectFormatVersion(TTreeNode* node)
{
    Object* o = ObjectOf(node);
    return o ? o->EntryValue.mid(49) : QString();
}

TWaveCntArray& TMemoryViewer::PendingSoundUsers() { return *pending_; }

QString TMemoryViewer::TempSoundFolder() { return WithDelimiter(TempSound); }

void TMemoryViewer::DataUnitChanged(TData* unit) { ChangedUnits.push_back(unit); }

namespace {

// Recurses to the leaves and deletes their units but keeps the nodes, so parent links can still be
// followed afterwards.
void FreeUnits(std::vector<std::unique_ptr<TMemoryViewer::Node>>& children)
{
    for (auto& c : children) {
        FreeUnits(c->Children);
        delete c->Unit;
        c->Unit = nullptr;
    }
}

} // namespace

} // namespace ziruvav
