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
#include <QMainWindow>
#include <QPointer>
#include "Timing.h"

#include <array>
#include <functional>
#include <memory>

#include "ChildLink.h"
#include "Messages.h"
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
class QSystemTrayIcon;
class QToolButton;
class TDropDownCombo;

namespace meterlink {
class TComm32QB;
class TTrafficView;
}
namespace zel40 {
class TLabelParam;
}

namespace rtm6x {

class TBatteryImage;

using plat::HWND;
using plat::UINT;

// The address behind the logo in the menu bar.
extern const char* const kLogoClickUrl;
constexpr int kRowCount = 18;

class TMainForm : public QMainWindow, public TRtmHost {
    Q_OBJECT
public:
    // The start-up: the parameters are the command line without the program.
    explicit TMainForm(const QStringList& params, std::unique_ptr<TRtm6xWindows> windows = nullptr,
                       QWidget* parent = nullptr);
    ~TMainForm() override;   // the shut-down
    // Shows the window as the command line says (or keeps it hidden) and posts the late
    // start-up. A start-up that failed ends the program here.
    void Start();
    bool StartFailed() const { return failed_; }
    plat::HWND Handle() const;

    // ---- what windows and dialogs use ----
    TRequestLayer& Requests() { return *layer_; }
    const TRtmMeter& Meter() const { return layer_->Meter(); }
    int Language() const { return language_; }
    TRtm6xSettings& Settings() { return settings_; }
    const TCommandFlags& Flags() const { return flags_; }
    const sharelink::ChildLink& Link() const { return link_; }
    bool HasParent() const { return link_.HasParent(); }
    // The service functions are offered whenever RTM6x runs without a parent.
    bool ServiceRights() const { return !link_.HasParent(); }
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
    void MenuSpyCOMClick();
    void BtnSpyCOMClick();
    void BtnAutoClick();
    void BtnMeasClick();
    void RBRMSParamClick();
    void MenuLangClick(int languageIndex);
    void BtnSetLangClick();
    void MenuAboutMeterClick();
    void MenuAboutProgramClick();
    void TimerAppTimer();
    void TrafficViewerClosed();
    // The port list.
    void CBDeviceChange();
    void PortListChanged();
    // Chooses an entry as the user would with the list closed.
    void ChooseDevice(int index);
    // The search run by the search entry (tests put their own answer in): true with
    // the port and the line settings (baud, parity, data bits, stop bits indices).
    using TSearchRun = std::function<bool(TMainForm& main, QString* port, std::array<uint8_t, 4>* line)>;
    void SetSearchRun(TSearchRun run) { searchRun_ = std::move(run); }
    // The port status event of the port component.
    void ComStatus(int code, const QString& text);
    // The device name block's text: model, blank and serial/year once identified, else
    // the port's name.
    QString DeviceNameText() const;
    QStringList DeviceChoices() const;
    plat::LRESULT WndProc(const plat::Message& m);
    // A message box that arose while a reply was handled, shown afterwards.
    void PostMessageBox(const QString& text, uint32_t flags);

    // ---- tray ----
    using TrayIconOp = std::function<bool(bool add)>;
    void SetTrayIconOp(TrayIconOp op) { trayOp_ = std::move(op); }
    void SetupTrayIcon(bool show);
    void MinimizeToTray();
    void RestoreFromTray();
    void ShowTrayMenu();
    bool InTray() const { return inTray_; }
    void AppMinimize();

    // The program ends (a parent said goodbye or is gone); hook for tests.
    std::function<void()> OnQuit;
    // Where the logo goes (tests catch it).
    std::function<void(const QString& url)> OnOpenUrl;

    // ---- parts, for the tests ----
    meterlink::TComm32QB* Comm() const { return comm_.get(); }
    meterlink::TTrafficView* Traffic() const { return traffic_.get(); }
    TDropDownCombo* DeviceCombo() const { return cbDevice_; }
    QLabel* StatusPanel() const { return panelStatus_; }
    zel40::TLabelParam* RowName(int i) const { return names_[size_t(i)]; }
    zel40::TLabelParam* RowValue(int i) const { return values_[size_t(i)]; }
    TBatteryImage* Battery() const { return battery_; }
    int BatteryStep() const { return batteryStep_; }
    QLabel* AcLabel() const { return labelAC_; }
    QPushButton* MeasButton() const { return btnMeas_; }
    QCheckBox* ResetPrevMeas() const { return chbResetPrevMeas_; }
    QRadioButton* Radio(int i) const { return radios_[size_t(i)]; }   // A, C, FAST, SLOW
    QToolButton* Button(const char* name) const;
    QAction* Action(const char* name) const;
    QMenu* LanguageMenu() const { return menuSetLang_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    QLabel* Logo() const { return logo_; }
    QFrame* PanelResults() const { return panelResults_; }
    int LastConfirmedIndex() const { return lastConfirmed_; }
    QString RememberedPort() const { return settings_.PortName; }
    TMemoWindow* MemoWindow() const;
    TServiceWindow* ServiceWindowPtr() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormCreate(const QStringList& params);
    void BuildWidgets();
    void BuildMenus();
    void BuildResults();
    void BuildMeterPanel();
    void BuildBottomBar();
    void LateStartUp();
    void SetCaptions();
    void LayoutResults();
    void LayoutBottomBar();
    void WriteAllSettings();
    void Quit();
    void ConnectParentLink();
    void ConnectPort();
    void EscapeDeviceList();
    void PortChangedReset();
    void RunSearch();
    void ShowAgain(QWidget* w);
    void HideOwnedWindows();
    void ShowOwnedWindows();
    void OpenUrl(const QString& url);
    void ShowRecordingUnavailable();
    void DrawBattery(int code);
    void AnimateBattery();
    void StopBatteryAnimation();
    void SetRowNames();
    QString LevelValue(const QByteArray& poll, int at, int limitAt) const;
    QString PortText() const;
    void ShareDeviceName();
    void ShareDeviceList();
    template <class T> void RunModal(T* dialog, QPointer<QWidget>& slot, TRtmWindow*& keep);

    // state
    std::unique_ptr<plat::TopWindow> window_;
    std::unique_ptr<TRtm6xWindows> windows_;
    sharelink::ChildLink link_;
    TRtm6xSettings settings_;
    TCommandFlags flags_;
    QString spreadsheet_;
    int language_ = 0;
    bool creating_ = false;
    bool destroying_ = false;
    bool failed_ = false;
    bool quitting_ = false;
    bool holdStatus_ = false;
    bool lateStartDone_ = false;
    int lastConfirmed_ = 0;
    uint16_t shownStatus_ = 0x00FF;
    int batteryStep_ = 0;
    bool recordingUnavailable_ = false;
    TSearchRun searchRun_;
    TrayIconOp trayOp_;
    bool inTray_ = false;
    bool logoPressed_ = false;
    struct Kept {
        bool visible = false;
        Qt::WindowStates state;
    };
    Kept memoKept_, serviceKept_, viewerKept_;

    std::unique_ptr<meterlink::TComm32QB> comm_;
    std::unique_ptr<TCommRtmPort> port_;
    std::unique_ptr<TRequestLayer> layer_;
    std::unique_ptr<meterlink::TTrafficView> traffic_;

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
    TDropDownCombo* cbDevice_ = nullptr;
    QLabel* panelStatus_ = nullptr;
    QToolButton *btnSpyCOM_ = nullptr, *btnService_ = nullptr, *btnAuto_ = nullptr;
    QToolButton *btnMem_ = nullptr, *btnHist_ = nullptr, *btnDateTime_ = nullptr, *btnCAL_ = nullptr,
                *btnSetLang_ = nullptr;
    QMenu *menuCmd_ = nullptr, *menuSetLang_ = nullptr, *menuShow_ = nullptr, *menuHelp_ = nullptr,
          *pMenuSetLang_ = nullptr, *trayMenu_ = nullptr;
    QAction *menuMemo_ = nullptr, *menuHist_ = nullptr, *menuDateTime_ = nullptr, *menuCAL_ = nullptr,
            *menuSetLangAction_ = nullptr, *menuQuit_ = nullptr, *menuShowAction_ = nullptr, *menuService_ = nullptr,
            *menuSpyCOM_ = nullptr, *menuHelpAction_ = nullptr, *menuAboutMeter_ = nullptr,
            *menuAboutProgram_ = nullptr, *trayRestore_ = nullptr, *trayClose_ = nullptr;
    std::array<QAction*, 2> langItems_{}, pLangItems_{};
    QLabel* logo_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    plat::PreciseTimer timerApp_;
};

} // namespace rtm6x
