/*
 * Serves the folders from / downwards as a one-column Qt tree model that reads a folder only when
 * it is needed. Views ask through canFetchMore and fetchMore, while Index follows a path and reads
 * or adds what is missing on the way. Each index carries a raw pointer to a node owned by its
 * parent, so Refresh, which frees them all, works inside a model reset. A node's row must equal
 * its place among its siblings, as indexes are built from it.
 */
#include "ZiruvavFolderTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>

#include <algorithm>
#include <vector>

namespace ziruvav {

struct TFolderTreeModel::TNode {
    QString name;
    TNode* parent = nullptr;
    int row = 0;
    // Tells an empty folder from one not listed yet; both have no children.
    bool read = false;
    bool iconKnown = false;
    QIcon icon;
    // Held by pointer so that a node keeps its address when the vector grows or gets an insertion;
    // indexes in use depend on it.
    std::vector<std::unique_ptr<TNode>> children;
};

TFolderTreeModel::TFolderTreeModel(QObject* parent) : QAbstractItemModel(parent)
{
    // As a file manager sorts names: "f9" before "f10", case aside.
    order_.setNumericMode(true);
    order_.setCaseSensitivity(Qt::CaseInsensitive);
    // Comes after the collator is set up, since reading the root already sorts with it.
    Refresh();
}

// Defined here because deleting root_ needs the full TNode, which the header does not have.
TFolderTreeModel::~TFolderTreeModel() = default;

void TFolderTreeModel::Refresh()
{
    beginResetModel();
    root_ = std::make_unique<TNode>();
    // No row signals: the reset around it already tells the views that everything changed.
    Read(root_.get(), false);
    endResetModel();
}

TFolderTreeModel::TNode* TFolderTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : root_.get();
}

QModelIndex TFolderTreeModel::IndexOf(TNode* node) const
{
    return node == root_.get() ? QModelIndex() : createIndex(node->row, 0, node);
}

QString TFolderTreeModel::PathOf(const TNode* node) const
{
    QStringList names;
    for (; node != root_.get(); node = node->parent)
        names.prepend(node->name);
    return QLatin1Char('/') + names.join(QLatin1Char('/'));
}

QString TFolderTreeModel::FilePath(const QModelIndex& index) const { return PathOf(NodeOf(index)); }

void TFolderTreeModel::Read(TNode* node, bool signal)
{
    // Set even if the listing turns out empty or fails, else views would ask for the folder again
    // and again.
    node->read = true;
    // Sorted by keys made once for each name: thousands of names sort in a moment.
    std::vector<std::pair<QCollatorSortKey, QString>> keyed;
    QDirIterator it(PathOf(node), QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        keyed.emplace_back(order_.sortKey(it.fileName()), it.fileName());
    }
    if (keyed.empty())
        return;
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const int c = a.first.compare(b.first);
        // Names equal for the collator, such as Docs and docs, are ordered by plain comparison, so
        // their order is fixed.
        return c != 0 ? c < 0 : a.second < b.second;
    });
    // Must precede the change of children. The last row is inclusive, so five names give 0 to 4;
    // an empty list has returned above.
    if (signal)
        beginInsertRows(IndexOf(node), 0, int(keyed.size()) - 1);
    node->children.reserve(keyed.size());
    for (auto& [key, name] : keyed) {
        auto child = std::make_unique<TNode>();
        child->name = std::move(name);
        child->parent = node;
        child->row = int(node->children.size());
        node->children.push_back(std::move(child));
    }
    if (signal)
        endInsertRows();
}

TFolderTreeModel::TNode* TFolderTreeModel::Child(TNode* node, const QString& name)
{
    if (!node->read)
        Read(node, true);
    for (const auto& c : node->children)
        if (c->name == name)
            return c.get();
    // Not in the listing: a folder that may not be listed can still hold folders that we
    // may open. Such a folder is put in its place all the same.
    const QString path = node == root_.get() ? QLatin1Char('/') + name : PathOf(node) + QLatin1Char('/') + name;
    if (!QFileInfo(path).isDir())
        return nullptr;
    const auto at = std::find_if(node->children.begin(), node->children.end(),
                                 [&](const auto& c) { return order_.compare(name, c->name) < 0; });
    const int row = int(at - node->children.begin());
    beginInsertRows(IndexOf(node), row, row);
    auto child = std::make_unique<TNode>();
    child->name = name;
    child->parent = node;
    TNode* added = child.get();
    node->children.insert(node->children.begin() + row, std::move(child));
    // The new node and all behind it get their numbers before endInsertRows, when views may ask
    // again.
    for (int r = row; r < int(node->children.size()); ++r)
        node->children[r]->row = r;
    endInsertRows();
    return added;
}

// Returns an invalid index for a relative path, for a missing folder and also for "/", which is
// the hidden root. "/home/./user//" is cleaned first and walks home, then user.
QModelIndex TFolderTreeModel::Index(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(QLatin1Char('/')))
        return {};
    TNode* node = root_.get();
    for (const QString& name : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        node = Child(node, name);
        if (!node)
            return {};
    }
    return IndexOf(node);
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Checks row and column against the counts, which keeps the access to children in range.
    if (!hasIndex(row, column, parent))
        return {};
    return createIndex(row, column, NodeOf(parent)->children[size_t(row)].get());
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return IndexOf(NodeOf(child)->parent);
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const
{
    return parent.column() > 0 ? 0 : int(NodeOf(parent)->children.size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    // A folder not read yet may hold folders: it can be expanded to see.
    const TNode* node = NodeOf(parent);
    return parent.column() <= 0 && (!node->read || !node->children.empty());
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const { return !NodeOf(parent)->read; }

void TFolderTreeModel::fetchMore(const QModelIndex& parent)
{
    TNode* node = NodeOf(parent);
    if (!node->read)
        Read(node, true);
}

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    TNode* node = NodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->name;
    case Qt::DecorationRole:
        // The platform's folder image, looked up only for the folders that are painted.
        if (!node->iconKnown) {
            node->icon = icons_.icon(QFileInfo(PathOf(node)));
            node->iconKnown = true;
        }
        return node->icon;
    default:
        return {};
    }
}

} // namespace ziruvav
