#pragma once
// TDataInfoForm: the small window beside the main window that lists the bookkeeping
// properties of the selected data unit (TData::InfoText) and the files it was imported
// from. It follows the selection while it is open, keeps the place the user gave it,
// cannot be resized, and frees itself when closed.
#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ziruvav {

class TData;

class TDataInfoForm : public QDialog {
public:
    TDataInfoForm(QWidget* owner, int language);

    // Fills and lays the window out for the unit (none: "nothing to presentation").
    void ShowData(TData* unit);
    TData* Unit() const { return unit_; }

    QLabel* ImageIcon() const { return imageIcon_; }
    QLabel* LabelTxt1() const { return labelTxt1_; }
    QLabel* LabelTxt2() const { return labelTxt2_; }
    QPlainTextEdit* MemoFileList() const { return memo_; }
    QPushButton* BtnOK() const { return btnOK_; }

private:
    int language_;
    TData* unit_ = nullptr;
    bool firstShow_ = true;
    QLabel* imageIcon_ = nullptr;
    QLabel* labelTxt1_ = nullptr;
    QLabel* labelTxt2_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QPushButton* btnOK_ = nullptr;
};

} // namespace ziruvav
