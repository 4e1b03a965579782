#pragma once
// TFormSetShowRange: the dialog in which the user sets the viewing range of a data unit
// (the span of levels in whole dB that the chart and the statistics charts show): a
// typed minimum and maximum, the unit's default range, or a fit to the smallest and
// largest level in the data (all samples and bands, or those in use). The main window
// shows it modally and reads RangeMin and RangeMax after OK.
#include <QDialog>

#include <cstdint>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class TIntEdit2;

namespace ziruvav {

class TData;

class TFormSetShowRange : public QDialog {
    Q_OBJECT
public:
    // A unit that cannot be ranged (not a history nor a spectrum measurement) leaves a
    // dialog in which only Cancel works.
    TFormSetShowRange(QWidget* owner, uint8_t language, TData* data);
    ~TFormSetShowRange() override;

    int16_t RangeMin = 10;
    int16_t RangeMax = 100;
    TData* Data() const { return data_; }

    QLabel* LabelMin = nullptr;
    QLabel* LabelMax = nullptr;
    QLabel* LabeldB1 = nullptr;
    QLabel* LabeldB2 = nullptr;
    QLabel* LabelData = nullptr;
    QLabel* LabelName = nullptr;
    QLabel* LabelDefaultName = nullptr;
    QLabel* LabelUserName = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QRadioButton* RBDefault = nullptr;
    QRadioButton* RBAutoAll = nullptr;
    QRadioButton* RBAutoUse = nullptr;
    TIntEdit2* MinEdit = nullptr;
    TIntEdit2* MaxEdit = nullptr;

private:
    void EditChange(TIntEdit2* edit);
    void EditDownEnter(TIntEdit2* edit);
    void RBRangeClick(QRadioButton* button);
    void ClearRadios();
    void PlaceControls();

    uint8_t language_;
    TData* data_ = nullptr;
    QButtonGroup* radios_ = nullptr;
};

} // namespace ziruvav
