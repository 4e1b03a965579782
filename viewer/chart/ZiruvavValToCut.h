#pragma once
// TFormValToCut: the dialog of the rules that skip samples below or above a value. The
// user types the threshold in dB or takes the measurement range's minimum or maximum or
// the time history's constant limit; the main window shows it modally and reads Value
// after OK.
#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ziruvav {

class TFormValToCut : public QDialog {
    Q_OBJECT
public:
    // Range ends in dB; the constant limit in tenths of a dB (-32768 none).
    TFormValToCut(QWidget* owner, uint8_t language, bool above, double rangeMin, double rangeMax,
                  int16_t constLimit);

    double Value = 0;
    double RangeMinValue = 0;
    double RangeMaxValue = 0;
    int16_t ConstLimit = -32768;

    // The edit's text as the user types it (see CleanNumberText: a leading sign, no
    // separator right after it, an exponent allowed).
    static QString CleanThresholdText(const QString& text, int* caret);

    QLabel* LCaption = nullptr;
    QLabel* LabeldB = nullptr;
    QLineEdit* EditdB = nullptr;
    QPushButton* BtnSetMin = nullptr;
    QPushButton* BtnSetMax = nullptr;
    QPushButton* BtnSetLimit = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EditdBChange();
    void EditdBExit();
    void BtnSetClick(QPushButton* button);
    void ShowValue(double x);

    uint8_t language_;
};

} // namespace ziruvav
