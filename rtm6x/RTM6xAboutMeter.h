#pragma once
// TFormAboutMeter: the modal box that shows what the connected RTM-6x told about
// itself (identification, the maker's or distributor's lines, serial number, year and
// firmware) and the reference level and calibration factor of its last poll. It sends
// nothing; the main window fills it again while it shows when those data change.
#include <QDialog>

#include "RTM6xWindows.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace rtm6x {

class TMainForm;

class TFormAboutMeter : public QDialog, public TAboutMeterBox {
    Q_OBJECT
public:
    explicit TFormAboutMeter(TMainForm& main);
    QWidget* Widget() override { return this; }
    void ShowMeterInfo() override;

    QLabel* MeterType() const { return labelMeterType_; }
    QLabel* ProducerCaption() const { return labelStrProducer_; }
    QPlainTextEdit* Producer() const { return memoProducer_; }
    // The rows: serial number, year, firmware, reference level, calibration factor.
    QLabel* Row(int i) const { return rows_[i]; }
    // A row's value (the text behind its TAB).
    QString RowValue(int i) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    TMainForm& main_;
    QStringList captions_;   // the seven padded captions with ": "
    QFrame* bevel_ = nullptr;
    QLabel* labelMeterType_ = nullptr;
    QLabel* labelStrProducer_ = nullptr;
    QPlainTextEdit* memoProducer_ = nullptr;
    QLabel* rows_[5] = {};
    QPushButton* btnOK_ = nullptr;
};

} // namespace rtm6x
