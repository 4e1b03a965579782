#pragma once
// TFormSetZoomVal: the dialog in which the user types the chart's zoom in pixels per
// sample, between the fit zoom and the largest zoom (both shown; a click on one takes
// it). OK with a number beyond a limit shows the limit first; a second OK accepts it.
#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ziruvav {

class TFormSetZoomVal : public QDialog {
    Q_OBJECT
public:
    TFormSetZoomVal(QWidget* owner, uint8_t language);

    // Limits: negative means none.
    void SetMinimum(double x);
    void SetMaximum(double x);
    void SetValue(double x);
    double Value() const { return value_; }
    double Minimum() const { return minimum_; }
    double Maximum() const { return maximum_; }

    // The edit's text after cleaning (the steps of typing), with the caret moved back
    // by the characters removed before it.
    static QString CleanZoomText(const QString& text, int* caret);

    QLabel* LabelTitle = nullptr;
    QLabel* LCaptionMin = nullptr;
    QLabel* LCaptionMax = nullptr;
    QLabel* LMinValue = nullptr;
    QLabel* LMaxValue = nullptr;
    QLabel* LCaptionVal = nullptr;
    QLineEdit* Edit = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EditChange();
    bool ConvertText(const QString& text, double* out) const;

    uint8_t language_;
    double value_ = 1;
    double minimum_ = -1;
    double maximum_ = -1;
    QString lastGoodText_;
};

} // namespace ziruvav
