#pragma once
// TFormCAL: the modal dialog that runs the acoustic calibration of the connected
// ZEL-40. The user enters the calibrator level and the free-field correction, picks the
// RMS weighting and starts; the dialog follows the meter's stages with a running
// progress bar and three levels (L_REF, L_AF, ΔL) and at the end lets the user
// confirm or discard a success, or repeat, abort or reset the factor after a failure.
// It marks the calibration request in the meter record; the main window hands it every
// calibration reply and closes it when the meter stops calibrating on its own.
#include <QDialog>

#include <array>
#include <functional>

#include "ZEL40Windows.h"

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class TConfirmForm;

namespace zel40 {

class TLabelParam;
class TMainForm;

// A pair of arrow buttons, up over down; each click asks OnChangingEx (up or down)
// whether the step may go on.
class TUpDown : public QWidget {
public:
    explicit TUpDown(QWidget* owner);
    std::function<void(TUpDown*, bool up)> OnChangingEx;
    QToolButton* Up() const { return up_; }
    QToolButton* Down() const { return down_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QToolButton *up_ = nullptr, *down_ = nullptr;
};

// A text as hundredths ("." and "," both decimal separators): false when it is no
// number or its hundredths do not fit 32 bits.
bool ParseHundredths(const QString& text, int32_t* out);
// The same, and only a level (-32767 .. 32766).
bool ParseLevel(const QString& text, int16_t* out);

class TFormCAL : public QDialog, public TMeterWindow {
public:
    explicit TFormCAL(TMainForm& main);
    ~TFormCAL() override;

    // ---- the main window's hooks ----
    QWidget* Widget() override { return this; }
    void UpdateControls() override { UpdateButtons(); }
    void CalibrationReply(const QByteArray& frame) override { HandleCalReply(frame); }
    void CalibrationEnded() override { CancelByMeter(); }
    bool CalibrationWaiting() const override { return replySeen_ && stage_ != 0; }

    void HandleCalReply(const QByteArray& frame);
    void CancelByMeter();
    void SendCalRequest(int type);

    // ---- handlers (public for the tests) ----
    void BtnStartClick();
    void BtnStopClick();
    void EditExit(QLineEdit* edit);

    // ---- parts and state, for the tests ----
    QLineEdit* EditCalLevel() const { return editCalLevel_; }
    QLineEdit* EditMicCorr() const { return editMicCorr_; }
    // Row 0 the calibrator level, 1 the correction; button 0 steps 1 dB, 1 0.1 dB, 2 0.01 dB.
    TUpDown* UpDown(int row, int k) const { return upDowns_[size_t(row * 3 + k)]; }
    QRadioButton* Weighting(int i) const { return rbWeight_[size_t(i)]; }
    QProgressBar* Progress() const { return progress_; }
    QFrame* PanelTop() const { return panelTop_; }
    TLabelParam* NameLabel(int row) const { return names_[size_t(row)]; }
    TLabelParam* ValueLabel(int row) const { return values_[size_t(row)]; }
    QPushButton* BtnStart() const { return btnStart_; }
    QPushButton* BtnStop() const { return btnStop_; }
    QPushButton* BtnClose() const { return btnClose_; }
    TConfirmForm* ChoiceBox() const { return choiceBox_; }
    bool ChoiceShown() const { return choiceShown_; }
    int Stage() const { return stage_; }
    bool InputValid() const { return inputValid_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormCreate();
    void SetLanguage() override;
    void Layout();
    void UpdateLevels();
    void UpdateButtons();
    void EditChange();
    void Step(TUpDown* button, bool up);
    void ShowChoice(int stage);
    void ShowLevels(int ref, int af, int delta);

    TMainForm& main_;
    bool inputValid_ = false;
    int16_t calLevel_ = -32768, micCorr_ = -32768;
    int expectedRef_ = -32768;
    bool replySeen_ = false;
    uint8_t echo_ = 0, stage_ = 0;
    std::array<int16_t, 3> levels_{};
    bool choiceShown_ = false, abortRequested_ = false, started_ = false, closedByMeter_ = false;
    TConfirmForm* choiceBox_ = nullptr;
    int choiceSent_ = -1;   // the request type of the choice the meter has not answered yet

    QFrame* panelTop_ = nullptr;
    QLabel *labelCalLevel_ = nullptr, *labelMicCorr_ = nullptr, *labelFreqWeight_ = nullptr;
    QLineEdit *editCalLevel_ = nullptr, *editMicCorr_ = nullptr;
    std::array<TUpDown*, 6> upDowns_{};
    std::array<QFrame*, 2> dots_{};
    std::array<QRadioButton*, 3> rbWeight_{};
    std::array<TLabelParam*, 3> names_{}, values_{};
    QProgressBar* progress_ = nullptr;
    QPushButton *btnClose_ = nullptr, *btnStop_ = nullptr, *btnStart_ = nullptr;
};

} // namespace zel40
