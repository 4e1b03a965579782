#pragma once
// TFormLimitList, the dialog in which the user picks, names, adds, renames, deletes,
// edits, exports and imports the named band limits (their store in the settings,
// LoadLimitList and SaveLimitList, and the ".zll" files are ZiruvavLimitFile.h's).
#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

#include "ZiruvavLimitFile.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ziruvav {

// "Domyślny" / "Default".
QString DefaultLimitName(int language);
// Whether a name is one of the two default names, without regard to case.
bool IsDefaultLimitName(const QString& name);
// The list holds at most this many limits.
constexpr int MaxLimitCount = 20;

class TFormLimitList : public QDialog {
    Q_OBJECT
public:
    enum Mode : uint8_t { ModeOpen = 0, ModeSave = 1, ModeManage = 2, ModeExport = 3, ModeImport = 4 };
    // The list is edited in place; maxCount outside 0..20 means 20.
    TFormLimitList(QWidget* owner, uint8_t language, uint8_t mode, TNamedLimitList& limits,
                   const QString& selectedName, int maxCount);

    // After OK: the chosen entry (modes 0 and 1, -1 none) and the selected entries
    // (modes 3 and 4), as indexes into the list.
    int ItemIndex() const;
    std::vector<int> SelectedIndexes() const;
    bool Changed() const { return changed_; }
    int MaxCount() const { return maxCount_; }

    QLabel* LabelChoice = nullptr;
    QListWidget* ListBox = nullptr;
    QPushButton* BtnDelSelect = nullptr;
    QPushButton* BtnDelAll = nullptr;
    QWidget* PanelNew = nullptr;
    QLabel* LabelNew = nullptr;
    QLineEdit* EditName = nullptr;
    QPushButton* BtnNew = nullptr;
    QPushButton* BtnAdd = nullptr;
    QPushButton* BtnEdit = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnOK = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetMode();
    void ArrangeControls();
    void UpdateButtons();
    void ShowTooManyLimits();
    void FillList();
    void SelectRow(int row);
    void ListBoxClick();
    void BtnDelClick(QPushButton* button);
    void EditNameChange();
    void BtnNewClick();
    void BtnAddClick();
    void BtnEditClick();
    void RemoveBlockless();
    int IndexOfName(const QString& name) const;
    QString Tr(const char* polish, const char* english) const;

    uint8_t language_;
    uint8_t mode_;
    TNamedLimitList& limits_;
    QString selectedName_;
    int maxCount_ = MaxLimitCount;
    bool changed_ = false;
    bool truncated_ = false;
    bool firstActivate_ = true;
    bool filling_ = false;
};

} // namespace ziruvav
