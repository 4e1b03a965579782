#pragma once
// TFormConfig: the configuration dialog of ZEL Ziruvav. The data, export and backup
// folders (each chosen in a folder panel that takes the dialog's place) and the stored
// switches: backups, confirmations, the meter window, the reopening of the last files,
// the fitting of the object list, hints, synchronised editing. OK takes them into the
// main window's settings; the caller writes the settings afterwards in any case.
#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace ziruvav {

class TFolderTreeModel;
class TMainZiruvav;

class TFormConfig : public QDialog {
public:
    TFormConfig(TMainZiruvav* owner, int language);

    // A typed folder made into a folder name: trailing delimiters removed, one put back;
    // an empty text (or delimiters alone) is the root.
    static QString NormalizeFolder(const QString& text);

    // The folder row being chosen (0 data, 1 export, 2 backup), -1 in the main panel.
    int FolderRow() const { return row_; }
    QString PendingFolder(int row) const { return pending_[row]; }
    // BtnDirClick: the folder panel for a row.
    void BtnDirClick(int row);
    // OK and Cancel (Esc) as the buttons do.
    void BtnOKClick();
    void BtnCancelClick();

    QFrame* PanelConfig() const { return panelConfig_; }
    QFrame* PanelDir() const { return panelDir_; }
    QLabel* PanelTitle() const { return panelTitle_; }
    QLineEdit* EditDir() const { return editDir_; }
    QTreeView* ShellTreeView() const { return tree_; }
    TFolderTreeModel* FolderModel() const { return model_; }
    QLabel* DirLabel(int row) const { return dirLabels_[row]; }
    QPushButton* DirButton(int row) const { return dirButtons_[row]; }
    QCheckBox* Check(const QString& name) const;
    QPushButton* BtnOK() const { return btnOK_; }
    QPushButton* BtnCancel() const { return btnCancel_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void done(int r) override;

private:
    void ShowFolder(int row);
    void TreeChanged();
    void SelectInTree(const QString& folder);

    TMainZiruvav* owner_;
    int language_;
    int row_ = -1;
    QString pending_[3];
    bool treeSilent_ = false;
    QFrame* panelConfig_ = nullptr;
    QFrame* panelDir_ = nullptr;
    QLabel* panelTitle_ = nullptr;
    QLabel* titles_[3] = {};
    QLabel* dirLabels_[3] = {};
    QPushButton* dirButtons_[3] = {};
    QTreeView* tree_ = nullptr;
    TFolderTreeModel* model_ = nullptr;
    QLineEdit* editDir_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

} // namespace ziruvav
