#pragma once
// TFormSetDateTime: the modal dialog that shows the connected ZEL-40's clock and sets
// it, to a date and time the user types or to the PC's clock. It follows the meter's
// running clock (or, after "with PC", the PC's); a field the user changes stops
// following, together with the fields above it, until the next synchronise button.
// It sends nothing itself: it marks the clock request in the meter record, and the
// main window closes it with OK when the meter confirms a set.
#include <QDialog>

#include <functional>

#include "ZEL40Windows.h"

class QLabel;
class QPushButton;
class TQUBDateTimeEdit;

namespace zel40 {

class TMainForm;

class TFormSetDateTime : public QDialog, public TMeterWindow {
public:
    explicit TFormSetDateTime(TMainForm& main);
    ~TFormSetDateTime() override;

    // ---- the main window's hooks ----
    QWidget* Widget() override { return this; }
    void ShowMeterClock(TDateTime value) override;
    void TickMeterClock(TDateTime value) override { ShowMeterClock(value); }
    void ClockReply(const QByteArray& frame, bool setConfirmed) override;

    // ---- handlers (public for the tests) ----
    void BtnSyncMeterClick();
    void BtnSyncSystemClick();
    void BtnOKClick();

    // The millisecond tick and the PC's clock (tests put their own in).
    std::function<uint32_t()> Tick;
    std::function<TDateTime()> PcClock;

    // ---- parts, for the tests ----
    TQUBDateTimeEdit* Editor() const { return editor_; }
    QPushButton* BtnOK() const { return btnOK_; }
    QPushButton* BtnClose() const { return btnClose_; }
    QPushButton* BtnSyncMeter() const { return btnSyncMeter_; }
    QPushButton* BtnSyncSystem() const { return btnSyncSystem_; }
    QLabel* LabelSetDT() const { return labelSetDT_; }
    QLabel* LabelSync() const { return labelSync_; }
    bool PcClockMode() const { return pcClock_; }

private:
    void FormCreate();
    void SetLanguage() override;
    void Layout();
    void ShowValue(TDateTime value);

    TMainForm& main_;
    bool pcClock_ = false;
    uint32_t shownAt_ = 0;
    TQUBDateTimeEdit* editor_ = nullptr;
    QLabel *labelSetDT_ = nullptr, *labelSync_ = nullptr;
    QPushButton *btnSyncMeter_ = nullptr, *btnSyncSystem_ = nullptr, *btnOK_ = nullptr, *btnClose_ = nullptr;
};

} // namespace zel40
