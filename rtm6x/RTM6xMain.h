#pragma once
// TMainForm: RTM6x's main window. It owns the serial port component and the request
// layer with the meter's state, shows the meter's results in eighteen rows, the battery,
// the clock and the weightings, starts and stops measurements, chooses the port (with
// the meter search), opens the memory window, the dialogs, the service window and the
// traffic view, keeps the settings, switches between Polish and English at once, and
// runs alone or as the child of a parent program (ZEL Ziruvav) over the sharing link.
//
// Windows and dialogs fill a slot of Requests() or queue a block and kick the
// scheduler; only the request layer sends.
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

#include "MeterMainForm.h"
#include "RTM6xRequests.h"
#include "RTM6xSettings.h"
#include "RTM6xWindows.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace zel40 {
class TLabelParam;
}

namespace rtm6x {

class TBatteryImage;

using plat::HWND;
using plat::UINT;

using zel40::kLogoClickUrl;
constexpr int kRowCount = 18;

class TMainForm : public zel40::TMeterMainForm, public TRtmHost {
    Q_OBJECT
public:
    // The start-up: the parameters are the command line without the program.
    explicit TMainForm(const QStringList& params, std::unique_ptr<TRtm6xWindows> windows = nullptr,
                       QWidget* parent = nullptr);
    ~TMainForm() override;   // the shut-down

    // ---- what windows and dialogs use ----
    TRequestLayer& Requests() { return *layer_; }
    const TRtmMeter& Meter() const { return layer_->Meter(); }
    TRtm6xSettings& Settings() { return settings_; }
    // The spreadsheet program found at start (empty: none).
    QString SpreadsheetPath() const { return spreadsheet_; }
    // The running meter clock (0 when unknown).
    TDateTime MeterClockNow() const { return layer_->RunningMeterClock(); }
    void KickScheduler() { layer_->KickScheduler(); }
    // The service window went (its owner notification): its blocks leave the queue.
    void ServiceWindowClosed();
    // The memory window went.
    void MemoWindowClosed();
    void SetLanguage(int languageIndex);
    void UpdateControls();

    // ---- the request layer's host ----
    bool CalibrationDialogOpen() const override;
    bool ServiceWindowOpen() const override;
    bool MemoryTaskRunning() const override;
    void AutoModeChanged(bool on) override;
    void MeterStatusChanged() override;
    void ReplyStatus() override;
    void ShowResults(const QByteArray& poll) override;
    void MeterInfoChanged() override;
    void ShowRMSSettings(int freq, int time) override;
    void MeterClock(TDateTime value, bool setConfirmed) override;
    void TickMeterClock(TDateTime value) override;
    void RecordingSetup(const QByteArray& reply) override;
    void RecordingUnavailable() override;
    void CalibrationReply(const QByteArray& reply) override;
    void MemoryReply(const QByteArray& reply) override;
    void MemoryRefusal(uint8_t command) override;
    void ServiceReply(const QByteArray& reply) override;
    void ServiceRequestMissing() override;
    void BatteryAnimation(bool on) override;
    void AnotherMeter() override;
    void Identified(bool changed, const QByteArray& info) override;
    void RequestGaveUp(int slot) override;
    void ShareFrameRead(const QByteArray& frame) override;
    void TrafficReceived(const uint8_t* bytes, int count) override;
    void TrafficFrame(const QByteArray& frame) override;
    void TrafficSent(const uint8_t* bytes, int count) override;

    // ---- handlers (public for the tests) ----
    void MenuMemoClick();
    void MenuHistClick();
    void MenuDateTimeClick();
    void MenuCALClick();
    void BtnServiceClick();
    void BtnAutoClick();
    void BtnMeasClick();
    void RBRMSParamClick();
    void MenuLangClick(int languageIndex);
    void MenuAboutMeterClick();
    void MenuAboutProgramClick();
    // The search run by the search entry (tests put their own answer in): true with
    // the port and the line settings (baud, parity, data bits, stop bits indices).
    using TSearchRun = std::function<bool(TMainForm& main, QString* port, std::array<uint8_t, 4>* line)>;
    void SetSearchRun(TSearchRun run) { searchRun_ = std::move(run); }
    // The port status event of the port component.
    void ComStatus(int code, const QString& text);
    // A message box that arose while a reply was handled, shown afterwards.
    void PostMessageBox(const QString& text, uint32_t flags);

    // ---- parts, for the tests ----
    zel40::TLabelParam* RowName(int i) const { return names_[size_t(i)]; }
    zel40::TLabelParam* RowValue(int i) const { return values_[size_t(i)]; }
    TBatteryImage* Battery() const { return battery_; }
    int BatteryStep() const { return batteryStep_; }
    QLabel* AcLabel() const { return labelAC_; }
    QPushButton* MeasButton() const { return btnMeas_; }
    QCheckBox* ResetPrevMeas() const { return chbResetPrevMeas_; }
    QRadioButton* Radio(int i) const { return radios_[size_t(i)]; }   // A, C, FAST, SLOW
    QMenu* LanguageMenu() const { return menuSetLang_; }
    QFrame* PanelResults() const { return panelResults_; }
    TMemoWindow* MemoWindow() const;
    TServiceWindow* ServiceWindowPtr() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    // the shared main window's hooks
    QWidget* FocusPanel() const override;
    QString IdentifiedName() const override;
    void PortChangedReset() override;
    void DropReceivedBytes() override { layer_->DropReceivedBytes(); }
    void PortReceive(const uint8_t* bytes, int count) override;
    void PortSent(const uint8_t* bytes, int count) override;
    void PortStatus(int index, const QString& text) override { ComStatus(index, text); }
    bool RunSearchDialog(QString* port, zel40::TLineSettings* line) override;
    zel40::TLineSettings SearchStartLine() const override;
    void AskIdentification() override;
    uint8_t DeviceType() const override { return kDeviceRtm; }
    void AddParentFrame(const QByteArray& frame) override;
    void AppTimerTick() override;
    void BeforeShow() override;
    void HideProgramWindows() override;
    void ShowProgramWindows() override;
    QString& PortNameSetting() override { return settings_.PortName; }

private:
    void FormCreate(const QStringList& params);
    void BuildWidgets();
    void BuildMenus();
    void BuildResults();
    void BuildMeterPanel();
    void BuildBottomBar();
    void SetCaptions();
    void LayoutResults();
    void LayoutBottomBar();
    void WriteAllSettings();
    void ShowRecordingUnavailable();
    void DrawBattery(int code);
    void AnimateBattery();
    void StopBatteryAnimation();
    void SetRowNames();
    QString LevelValue(const QByteArray& poll, int at, int limitAt) const;
    template <class T> void RunModal(T* dialog, QPointer<QWidget>& slot, TRtmWindow*& keep);

    // state
    std::unique_ptr<TRtm6xWindows> windows_;
    TRtm6xSettings settings_;
    QString spreadsheet_;
    uint16_t shownStatus_ = 0x00FF;
    int batteryStep_ = 0;
    bool recordingUnavailable_ = false;
    TSearchRun searchRun_;
    TKept memoKept_, serviceKept_;

    std::unique_ptr<TCommRtmPort> port_;
    std::unique_ptr<TRequestLayer> layer_;

    // windows of their own units
    QPointer<QWidget> memoWidget_, serviceWidget_, modalWidget_;
    TMemoWindow* memo_ = nullptr;
    TServiceWindow* service_ = nullptr;
    TRtmWindow* modal_ = nullptr;        // the dialog or box shown modally
    THistDialog* hist_ = nullptr;
    TClockDialog* clock_ = nullptr;
    TCalDialog* cal_ = nullptr;
    TAboutMeterBox* aboutMeter_ = nullptr;

    // widgets
    QWidget* central_ = nullptr;
    QWidget* toolBar_ = nullptr;
    QFrame* panelResults_ = nullptr;
    std::array<zel40::TLabelParam*, kRowCount> names_{};
    std::array<zel40::TLabelParam*, kRowCount> values_{};
    TBatteryImage* battery_ = nullptr;
    QLabel* labelAC_ = nullptr;
    QFrame* panelMeter_ = nullptr;
    QLabel *labelFreq_ = nullptr, *labelTime_ = nullptr;
    QFrame *panelFreq_ = nullptr, *panelTime_ = nullptr;
    std::array<QRadioButton*, 4> radios_{};
    QPushButton* btnMeas_ = nullptr;
    QCheckBox* chbResetPrevMeas_ = nullptr;
    QFrame* bevel_ = nullptr;
    QFrame* panelBottom_ = nullptr;
    QLabel* labelDevice_ = nullptr;
    QToolButton *btnService_ = nullptr, *btnAuto_ = nullptr;
    QToolButton* btnMem_ = nullptr;
    QAction *menuMemo_ = nullptr, *menuHist_ = nullptr;
    std::array<QAction*, 2> langItems_{}, pLangItems_{};
};

} // namespace rtm6x
