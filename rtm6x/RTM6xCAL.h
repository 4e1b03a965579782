#pragma once
// TFormCAL: the acoustic calibration of the connected RTM-6x. The user enters the
// calibrator's level and the microphone's free-field correction and starts; the dialog
// follows the meter's stages with a running bar and the levels REF, AF and ΔL, and at
// the end lets the user confirm or discard a success, or repeat, abort or reset the
// calibration factor after a failure. The entered values are kept only after the meter
// confirmed a result; the results are polled again when the dialog closes.
#include <QByteArray>
#include <QDialog>

#include <array>
#include <cstdint>
#include <deque>

#include "RTM6xWindows.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace zel40 {
class TLabelParam;
}

namespace rtm6x {

class TMainForm;

class TFormCAL : public QDialog, public TCalDialog {
    Q_OBJECT
public:
    explicit TFormCAL(TMainForm& main);
    ~TFormCAL() override;
    QWidget* Widget() override { return this; }
    void HandleCalReply(const QByteArray& frame) override;
    // A refusal shown instead of the dialog (the meter calibrates, measures or serves).
    int exec() override;
    QString Refusal() const { return refusal_; }

    void SendCalRequest(uint8_t type, bool kick);
    void BtnStartClick();
    // An up-down button of a row (0 calibrator, 1 correction; button 0..2) stepped.
    void Step(int row, int button, int direction);
    void EditExit(int row);
    // The text as hundredths ("." and "," both taken as the decimal point); false when it
    // is no number or does not fit 32 bits.
    static bool ParseHundredths(const QString& text, int32_t* out);
    static bool ParseLevel(const QString& text, int16_t* out);

    QLineEdit* Edit(int row) const { return edits_[size_t(row)]; }
    QPushButton* StartButton() const { return btnStart_; }
    QProgressBar* Bar() const { return bar_; }
    // The level rows' values: REF, AF, ΔL.
    QString LevelValue(int row) const;
    // The level rows (REF, AF, delta L): name and value labels.
    const zel40::TLabelParam* LevelName(int row) const { return names_[size_t(row)]; }
    const zel40::TLabelParam* LevelValueLabel(int row) const { return values_[size_t(row)]; }
    int16_t Expected() const { return expected_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void UpdateLevels();
    void UpdateButtons();
    void ProcessNext();
    void Process(const QByteArray& f);
    void ShowResult();

    TMainForm& main_;
    QString refusal_;
    bool inputValid_ = false;
    int16_t calLevel_ = 0, micCorr_ = 0, expected_ = -32768;
    bool replySeen_ = false;
    uint8_t echo_ = 0, stage_ = 0;
    int16_t ref_ = -32768, dl_ = -32768, af_ = -32768;
    std::deque<QByteArray> replies_;
    bool processing_ = false;
    QWidget* panelTop_ = nullptr;
    QLabel *labelCalLevel_ = nullptr, *labelMicCorr_ = nullptr;
    std::array<QLineEdit*, 2> edits_{};
    std::array<std::array<QToolButton*, 6>, 2> steps_{};   // per row: up and down of 3 buttons
    std::array<zel40::TLabelParam*, 3> names_{}, values_{};
    QProgressBar* bar_ = nullptr;
    QPushButton *btnClose_ = nullptr, *btnStart_ = nullptr;
};

} // namespace rtm6x
