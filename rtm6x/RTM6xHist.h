#pragma once
// TFormHist: starts and stops the connected RTM-6x's history recording. It reads the
// meter's setup when it opens (taking it from the first reply only), shows the history
// number, and lets the user choose the interval, the autostart and up to four recorded
// parameters; START sends the setup with the start in one request, STOP stops.
#include <QDialog>
#include <QFont>

#include <array>

#include "MarkupCombo.h"
#include "RTM6xWindows.h"

class QLabel;
class QPushButton;

namespace rtm6x {

class TMainForm;

using zel40::TMarkupCombo;

class TFormHist : public QDialog, public THistDialog {
    Q_OBJECT
public:
    explicit TFormHist(TMainForm& main);
    QWidget* Widget() override { return this; }
    void HandleRecordingReply(const QByteArray& frame) override;
    void StatusChanged() override;

    void BtnStartClick() { SendRecording(1); }
    void BtnStopClick() { SendRecording(0); }
    void CascadeParameters(int list);

    QComboBox* Interval() const { return cbInt_; }
    QComboBox* AutoStart() const { return cbAuto_; }
    QComboBox* Param(int i) const { return cbParam_[size_t(i)]; }
    QLabel* HistoryNumber() const { return labelValHistNum_; }
    QPushButton* StartButton() const { return btnStart_; }
    QPushButton* StopButton() const { return btnStop_; }
    QPushButton* CancelButton() const { return btnCancel_; }
    bool Waiting() const { return waiting_; }

private:
    void UpdateControls();
    void SendRecording(uint8_t request);

    TMainForm& main_;
    int lastStatus_ = -1;
    bool waiting_ = true;
    bool recording_ = false;
    bool controlsDisabled_ = false;
    QFont small_;
    QLabel *labelHistNum_ = nullptr, *labelValHistNum_ = nullptr, *labelInt_ = nullptr, *labelAuto_ = nullptr,
           *labelParam_ = nullptr;
    TMarkupCombo *cbInt_ = nullptr, *cbAuto_ = nullptr;
    std::array<TMarkupCombo*, 4> cbParam_{};
    QPushButton *btnCancel_ = nullptr, *btnStop_ = nullptr, *btnStart_ = nullptr;
};

} // namespace rtm6x
