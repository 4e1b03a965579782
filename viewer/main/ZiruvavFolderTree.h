#pragma once
// TFolderTreeModel: the folders of the file system as a tree, for the folder panel of the
// configuration dialog. Only folders, hidden ones included, in the order a file manager
// gives (case aside, numbers by their value). A folder is read when it is first needed,
// at once and in full: when a view expands it, or on the way to a folder asked for with
// Index, so that the asked folder stands in its final place among all its siblings
// before the view is painted. Nothing is watched; Refresh reads everything again.
#include <QAbstractFileIconProvider>
#include <QAbstractItemModel>
#include <QCollator>

#include <memory>

namespace ziruvav {

class TFolderTreeModel : public QAbstractItemModel {
public:
    explicit TFolderTreeModel(QObject* parent = nullptr);
    ~TFolderTreeModel() override;

    // The node of an existing folder (an absolute path, the trailing delimiter optional),
    // every folder above it read first. The root "/" is the invisible root: an invalid
    // index, as for a path that is no folder.
    QModelIndex Index(const QString& path);
    // The path of a node without a trailing delimiter ("/" for the root).
    QString FilePath(const QModelIndex& index) const;
    // Forgets what was read: the next look at a folder reads it again.
    void Refresh();

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct TNode;
    TNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(TNode* node) const;
    QString PathOf(const TNode* node) const;
    void Read(TNode* node, bool signal);
    TNode* Child(TNode* node, const QString& name);

    std::unique_ptr<TNode> root_;
    QAbstractFileIconProvider icons_;
    QCollator order_;
};

} // namespace ziruvav
