#pragma once
// TFormAskDest: the modal dialog that asks which measurement object receives new data:
// a new object, or one of the open objects from its list.
#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace ziruvav {

class TTreeNode;

class TFormAskDest : public QDialog {
public:
    struct TObjectItem {
        QString Caption;
        TTreeNode* Node = nullptr;
    };
    // objects: the open objects in tree order; selected: the position of the selected
    // node's object among them (-1 when nothing is selected).
    TFormAskDest(QWidget* owner, int language, const std::vector<TObjectItem>& objects, int selected);

    // After OK: whether a new object was chosen, else the chosen object (none for none).
    bool NewObjectChosen() const;
    TTreeNode* ChosenObject() const;

    QLabel* LabelTitle() const { return labelTitle_; }
    QRadioButton* RBNew() const { return rbNew_; }
    QRadioButton* RBChoice() const { return rbChoice_; }
    QListWidget* ListBox() const { return listBox_; }
    QPushButton* BtnOK() const { return btnOK_; }
    QPushButton* BtnCancel() const { return btnCancel_; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void RadioClick();
    void SizeRadio(QRadioButton* b);
    void ScrollSelectionIntoView();

    std::vector<TObjectItem> objects_;
    QLabel* labelTitle_ = nullptr;
    QRadioButton* rbNew_ = nullptr;
    QRadioButton* rbChoice_ = nullptr;
    QListWidget* listBox_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

} // namespace ziruvav
