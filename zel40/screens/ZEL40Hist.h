#pragma once
// TFormHist: the modeless history recording setup of the connected ZEL-40, docked
// beside the main window: the file name the meter records under, the interval, the
// autostart and the recorded parameters (which depend on the operating mode: meter
// mode, the two octave analysers, Infra G), with Set, Refresh, START and STOP. It lives
// as long as the main window; its close button only hides it. Like every window of
// ZEL40 it only marks its requests in the meter record.
#include <QDialog>
#include <QFont>

#include <array>

#include "MarkupCombo.h"
#include "ZEL40Def.h"
#include "ZEL40Windows.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TMultiRB;

namespace zel40 {

class TMainForm;

// Highest parameter type of a kind: 8 meter mode, 3 both octave analysers, 4 Infra G,
// else 0.
int MaxParameterType(int kind);
// The marked-up name of a parameter type of a kind ("L|AFmx"); the weighting letter is
// the one of the row's channel (meter mode) or of the analyser; type 0 is none.
QString HistParameterName(int kind, int type, const QString& letter, int lang);

class TFormHist : public QDialog, public TMeterWindow {
public:
    explicit TFormHist(TMainForm& main);
    ~TFormHist() override;

    // ---- the main window's hooks ----
    QWidget* Widget() override { return this; }
    void UpdateControls() override;
    void SetLanguage() override;
    void HistorySetupReply(const QByteArray& frame) override { HandleHistSetupReply(frame); }
    void SettingsReply(const QByteArray& /*frame*/) override { RefreshParameterLists(); }

    void HandleHistSetupReply(const QByteArray& frame);
    void RefreshParameterLists() { FillParameterLists(false); }

    // ---- handlers (public for the tests) ----
    void BtnSetClick();
    void BtnRefreshClick();
    void BtnCloseClick() { hide(); }
    void BtnStartClick();
    void BtnStopClick() { SendOnOff(0); }
    // A choice in a parameter list, as the user makes it.
    void ChooseParameter(int row, int position);

    // ---- parts and state, for the tests ----
    QLineEdit* EditFileName() const { return editFileName_; }
    TMarkupCombo* CBInterval() const { return cbInterval_; }
    TMultiRB* AutoStart() const { return autoStart_; }
    TMarkupCombo* ParamList(int row) const { return lists_[size_t(row)]; }
    TMultiRB* Channel(int row) const { return channels_[size_t(row)]; }
    QPushButton* BtnSet() const { return btnSet_; }
    QPushButton* BtnRefresh() const { return btnRefresh_; }
    QPushButton* BtnClose() const { return btnClose_; }
    QPushButton* BtnStart() const { return btnStart_; }
    QPushButton* BtnStop() const { return btnStop_; }
    QLabel* LabelValTimeHist() const { return labelValTimeHist_; }
    QFrame* PanelValues() const { return panelValues_; }
    int RowCount() const { return rowCount_; }
    int KindInUse() const { return kindInUse_; }
    bool Editable() const { return editable_; }
    // The interval code the list shows, -1 without a choice.
    int IntervalCode() const;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void FillParameterLists(bool restore);
    void RefillParameterTexts(int row);
    QString ParameterText(int row, int type) const;
    void AdjustIntervalList();
    void LayoutControls();
    void ParameterSelect(int row, bool fromList);
    void CascadeRows(int row);
    void ChannelChange(int row);
    void SendOnOff(uint8_t on);
    void EditFileNameChange();
    bool HasParameter(int row) const;
    bool AnyListDropped() const;
    void Dock();

    TMainForm& main_;
    THistSetup setup_;
    int kindInUse_ = -1;
    int rowCount_ = 0;
    bool setupKnown_ = false;
    bool editable_ = false;
    int weighting_[2] = {-1, -1};
    int maxType_ = 0;
    QString lastFileName_;
    bool dock_ = true;
    bool building_ = true;
    QFont smallFont_;
    int channelWidth_ = 0;

    QFrame* panelValues_ = nullptr;
    QLabel *labelFileName_ = nullptr, *labelInterval_ = nullptr, *labelAutoStart_ = nullptr, *labelParam_ = nullptr,
           *labelTimeHist_ = nullptr, *labelValTimeHist_ = nullptr;
    QLineEdit* editFileName_ = nullptr;
    TMarkupCombo* cbInterval_ = nullptr;
    TMultiRB* autoStart_ = nullptr;
    std::array<TMarkupCombo*, 6> lists_{};
    std::array<TMultiRB*, 6> channels_{};
    QFrame* bevel_ = nullptr;
    QPushButton *btnSet_ = nullptr, *btnRefresh_ = nullptr, *btnClose_ = nullptr, *btnStop_ = nullptr,
                *btnStart_ = nullptr;
};

} // namespace zel40
