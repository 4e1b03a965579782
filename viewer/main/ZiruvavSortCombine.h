#pragma once
// TFormSortCombine: the merge order dialog. It lists the histories to merge, sorted by
// their start (merged ones before plain ones of the same start); the user may reorder
// them by dragging a row or with Up and Down, and choose to merge their comments. OK
// writes the order back into the caller's list of nodes.
#include <QDialog>
#include <QStringList>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ziruvav {

class TTreeNode;

class TFormSortCombine : public QDialog {
    Q_OBJECT
public:
    // nodes: the data unit nodes to merge (not owned), rewritten in the chosen order by OK.
    TFormSortCombine(QWidget* owner, std::vector<TTreeNode*>& nodes, int language);

    // Sorts the keys and refills the grid: "1.", "2." ..., default name, user name.
    void SortByStartTime();
    // A row (0 = the first below the headings) dragged to another place; moves out of
    // range are ignored. Clears "Sort by start time".
    void SGListRowMoved(int from, int to);
    // Up or Down: the current row swaps with its neighbour.
    void BtnUpDownClick(QPushButton* button);
    bool MergeComments() const;

    // The order of the nodes as the grid shows it now.
    std::vector<TTreeNode*> ShownOrder() const;

    QLabel* LabelTitle = nullptr;
    QTableWidget* SGList = nullptr;
    QCheckBox* ChBSort = nullptr;
    QCheckBox* ChBComment = nullptr;
    QPushButton* BtnUp = nullptr;
    QPushButton* BtnDown = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnOK = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ArrangeControls();
    void MoveRow(int from, int to);
    void BtnOKClick();

    std::vector<TTreeNode*>& nodes_;
    // The sort keys with their nodes, in the grid's order.
    QStringList keys_;
    std::vector<TTreeNode*> keyNodes_;
    int dragRow_ = -1;
};

} // namespace ziruvav
