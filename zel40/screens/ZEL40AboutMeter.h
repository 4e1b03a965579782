#pragma once
// TFormAboutMeter: ZEL40's modal box of what the connected ZEL-40 reported about
// itself: its type, the maker's (or distributor's) lines, serial number, production
// year, firmware version, its additional functions and its last calibration. It shows
// only what the main window keeps of the meter and sends nothing; the main window fills
// it again while it shows when the identification or the calibration values change.
#include <QDialog>

#include <vector>

#include "ZEL40Windows.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zel40 {

class TMainForm;

class TFormAboutMeter : public QDialog, public TMeterWindow {
public:
    explicit TFormAboutMeter(TMainForm& main);

    QWidget* Widget() override { return this; }
    void AboutMeterRefresh() override { ShowMeterInfo(); }
    void ShowMeterInfo();

    // ---- parts, for the tests ----
    QLabel* TypeLabel() const { return type_; }
    QLabel* MakerCaption() const { return makerCaption_; }
    QPlainTextEdit* MakerMemo() const { return memo_; }
    // Row i (serial number, year, firmware, the functions heading, functions 0 to 6, the
    // calibration heading, calibrator level, correction, weighting, date, factor): its
    // caption and its value.
    QLabel* RowCaption(int i) const { return captions_[size_t(i)]; }
    QLabel* RowValue(int i) const { return values_[size_t(i)]; }
    static constexpr int kRows = 17;
    QPushButton* BtnOK() const { return btnOK_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormCreate();

    TMainForm& main_;
    QLabel* type_ = nullptr;
    QLabel* makerCaption_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    std::vector<QLabel*> captions_, values_;
    QPushButton* btnOK_ = nullptr;
    QString makerText_, distributorText_;
    int captionWidth_ = 0;
};

} // namespace zel40
