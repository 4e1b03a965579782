#pragma once
// TFormSetDateTime: shows the connected RTM-6x's clock and sets it, to a date and time
// that the user enters or to the PC's clock. A read goes to the head of the request
// queue, a set to its tail; the meter's answer to a set closes the dialog.
#include <QDialog>

#include <cstdint>

#include "RTM6xWindows.h"

class QLabel;
class QPushButton;
class TQUBDateTimeEdit;

namespace rtm6x {

class TMainForm;

class TFormSetDateTime : public QDialog, public TClockDialog {
    Q_OBJECT
public:
    explicit TFormSetDateTime(TMainForm& main);
    QWidget* Widget() override { return this; }
    void ShowMeterClock(TDateTime value) override;
    void MeterConfirmed() override { accept(); }
    void SetLanguage() override;

    void BtnSyncMeterClick();
    void BtnSyncSystemClick();
    void BtnOKClick();
    // What "Set" sends for the shown value, `elapsed` ms after it was shown: the seconds
    // still follow the clock (the field selected is not the seconds) gets the elapsed time
    // added, and a second more above half a second.
    static TDateTime ValueToSend(TDateTime shown, uint32_t elapsed, bool secondsFollow);

    TQUBDateTimeEdit* Editor() const { return editor_; }
    QPushButton* SetButton() const { return btnOK_; }
    bool PcClock() const { return pcClock_; }

private:
    uint32_t Tick() const;

    TMainForm& main_;
    bool pcClock_ = false;
    uint32_t shownAt_ = 0;
    TQUBDateTimeEdit* editor_ = nullptr;
    QLabel *labelSetDT_ = nullptr, *labelSync_ = nullptr;
    QPushButton *btnSyncMeter_ = nullptr, *btnSyncSystem_ = nullptr, *btnOK_ = nullptr, *btnClose_ = nullptr;
};

} // namespace rtm6x
