#pragma once
// TFormSetup: the modeless dialog of one operating mode's settings (modes 0 to 3):
// automatic switch-off and its delay, the measurement range, the maximum measurement
// duration, the frequency weightings and the exposure time. It reads and writes them
// through the settings command; like every window of ZEL40 it only marks its requests
// in the meter record. The four dialogs keep one position.
//
// The item codec is free of widgets: a read reply's items (its bytes from byte 8: the
// item count, the first item, the values back to back) go into a settings block as far
// as the reply reaches; a write sends the mode's items, each as its number and value.
#include <QByteArray>
#include <QDialog>

#include <array>
#include <vector>

#include "ZEL40Def.h"
#include "ZEL40Windows.h"

class QFrame;
class QLabel;
class QPushButton;
class TMultiRB;
class TQUBTimeHMSEdit;

namespace zel40 {

class TMainForm;
class TValidMark;

using TSettingsBlock = std::array<uint8_t, kSettingsAreaSize>;

// The items of a read reply into the block; an item number above 11 takes no data, and
// the items stop where the reply ends (an item cut short is not taken). Gives the
// number of items taken.
int ReadSettingsItems(const QByteArray& fromByte8, TSettingsBlock& block);
// The write data of a mode: 1, the mode's item count, then per item its number and
// its value from the block.
QByteArray SettingsWriteData(int mode, const TSettingsBlock& block);
// An item's value (little-endian, its size) and setting it.
uint32_t ItemValue(const TSettingsBlock& block, int offset, int size);
void SetItemValue(TSettingsBlock& block, int offset, int size, uint32_t value);

class TFormSetup : public QDialog, public TMeterWindow {
public:
    TFormSetup(TMainForm& main, int mode);
    ~TFormSetup() override;

    // ---- the main window's hooks ----
    QWidget* Widget() override { return this; }
    void UpdateControls() override;
    void SetLanguage() override;
    // A read reply for this dialog (only while it is the current mode's).
    void SettingsReply(const QByteArray& frame) override;
    void CancelAndClose() override;

    void HandleSettingsReply(const QByteArray& fromByte8);
    void ShowSettings();

    // ---- handlers (public for the tests) ----
    void BtnSetClick();
    void BtnRefreshClick();
    void BtnCloseClick();

    // ---- parts and state, for the tests ----
    int Mode() const { return mode_; }
    bool SettingsKnown() const { return known_; }
    const TSettingsBlock& MeterBlock() const { return meter_; }
    const TSettingsBlock& EditedBlock() const { return edited_; }
    int RowCount() const { return int(rows_.size()); }
    QWidget* ValueControl(int row) const { return rows_[size_t(row)].control; }
    TMultiRB* Selector(int row) const;
    TQUBTimeHMSEdit* TimeEdit(int row) const;
    TValidMark* Mark(int row) const { return rows_[size_t(row)].mark; }
    QLabel* Caption(int row) const { return rows_[size_t(row)].caption; }
    QFrame* PanelValues() const { return panelValues_; }
    QPushButton* BtnSet() const { return btnSet_; }
    QPushButton* BtnRefresh() const { return btnRefresh_; }
    QPushButton* BtnClose() const { return btnClose_; }

protected:
    void showEvent(QShowEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct TRow {
        int def = 0;                 // the row's line of the row table
        int offset = 0, size = 0;    // its value in the settings block
        QLabel* caption = nullptr;
        QWidget* control = nullptr;  // a TMultiRB or a TQUBTimeHMSEdit
        TValidMark* mark = nullptr;
        int choices = 0;             // of a selector; 0 for a time editor
    };
    void ValueChange(QWidget* control);
    void LayoutDialog();
    void FollowSibling(const QPoint& at);
    void KeepFrameOnScreen();

    TMainForm& main_;
    int mode_;
    TSettingsBlock meter_{}, edited_{};
    bool known_ = false;
    bool firstPlacement_ = true;
    bool movingWithSibling_ = false;
    bool building_ = true;
    std::vector<TRow> rows_;
    QFrame* panelValues_ = nullptr;
    QFrame* bevel_ = nullptr;
    QPushButton *btnSet_ = nullptr, *btnRefresh_ = nullptr, *btnClose_ = nullptr;
};

} // namespace zel40
