#pragma once
// TMainForm: ZEL40's main window. It owns the serial port component and the request
// scheduler with its meter record, carries the live screens above the tab set of the
// operating modes, chooses the port (with the meter search), shows the link status and
// the lamp, opens the meter's dialogs and the port traffic view, keeps the settings,
// switches between Polish and English at once, and runs alone or as the child of a
// parent program (ZEL Ziruvav) over the sharing link.
//
// Screens and dialogs mark their requests in Meter() between HoldSending() and
// ReleaseSending(); only the scheduler sends.
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

#include "MeterMainForm.h"
#include "ZEL40FatRequest.h"
#include "ZEL40Scheduler.h"
#include "ZEL40Settings.h"
#include "ZEL40Windows.h"

class QAction;
class QActionGroup;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;
class TCheckUSBStorageDevice;
class TDiodeLED2;
class TQUBTabSet;

namespace zel40 {

class TCommMeterPort;
class TFormExplorer;
class TMemoHost;

using plat::HWND;
using plat::UINT;

// The registered numbers of the messages ZEL40 handles: the link's and those of the file
// transfer to the parent.
struct TZel40Messages : sharelink::ShareMessages {
    UINT fatGetFiles, fatSaveFiles, fatSaveFilesOK, fatBeginRead, fatEndRead, fatClose, fatCommand, fatResult,
        fatBreak, fatResume;
};
const TZel40Messages& RegisterZel40Messages();

// The title and the name filters of the save dialog of the text export, and whether the
// dialog may close with the name it gives (with the filter's extension, in *fileName):
// not without a name; an existing file only after "Overwrite?" (No first) and when it
// may be written.
QString ExportDialogTitle(int lang);
QStringList ExportDialogFilters(int lang);
bool SaveDialogCanClose(QFileDialog& dialog, QString* fileName = nullptr);

class TMainForm : public TMeterMainForm, public TSchedulerHost {
    Q_OBJECT
public:
    // The start-up: the parameters are the command line without the program.
    explicit TMainForm(const QStringList& params, std::unique_ptr<TZel40Windows> windows = nullptr,
                       QWidget* parent = nullptr);
    ~TMainForm() override;   // the shut-down

    // ---- what screens and dialogs use ----
    TMeterScheduler& Scheduler() { return *sched_; }
    TMeterData& Meter() { return sched_->Meter(); }
    const TMeterData& Meter() const { return sched_->Meter(); }
    void HoldSending() { sched_->HoldSending(); }
    void ReleaseSending() { sched_->ReleaseSending(); }
    // 2 while the measurement resolution button is down, else 1.
    int LevelDecimals() const;
    TZel40Settings& Settings() { return settings_; }
    void SetLanguage(int languageIndex);
    void UpdateControls() override;
    // Shows the kept poll reply again (after a language or resolution change).
    void ShowLastPoll();
    // Opens the meter file browser for a receiver (the parent's window or this one; kind
    // 1), or brings up the one that exists.
    void OpenExplorer(HWND target, int kind, bool closeAfter);
    TFormExplorer* Explorer() const;
    // The file-system requests of the browser, with the close-after setting.
    TFatDriver& FatDriver() { return *fat_; }
    // What the text export needs of the main window (its save dialog, ExportDir).
    TMemoHost& MemoHost() { return *memo_; }
    // A file is being read from the meter (the browser's file-data request is pending).
    bool FileReading() const { return fat_ && fat_->FileReading(); }

    // ---- the scheduler's host ----
    bool Destroying() const override { return destroying_; }
    int LanguageIndex() const override { return language_; }
    int ScreenMode() const override { return screenMode_; }
    bool ModeHasData(int mode) const override;
    bool ModeHasResults(int mode) const;
    bool CalibrationDialogOpen() const override;
    bool CalibrationDialogWaiting() const override;
    bool HasParent() const override { return link_.HasParent(); }
    bool WantsDeviceInfo() const override { return link_.Send(sharelink::swDeviceInfo); }
    bool BuildFatRequest(QByteArray& data) override;
    void FatReply(const QByteArray& data) override;
    void FatRefused() override;
    void AutoModeChanged(bool on) override;
    void LinkStatus(int index, const QString& text) override;
    void BatteryRedraw() override;
    void FlashLed(TLedFlash colour) override;
    void TrafficReceived(const QByteArray& bytes) override;
    void TrafficFrame(const QByteArray& frame) override;
    void TrafficSent(const QByteArray& bytes) override;
    void ShowResults(const QByteArray& poll) override;
    void ChangeMode(int mode) override;
    void ShowMeterClock(TDateTime value) override;
    void TickMeterClock(TDateTime value) override;
    void SettingsReply(const QByteArray& frame) override;
    void HistorySetupReply(const QByteArray& frame) override;
    void HistoryRecordingEnded() override;
    void CalibrationReply(const QByteArray& frame) override;
    void CalibrationEnded() override;
    void ClockReply(const QByteArray& frame, bool setConfirmed) override;
    void ServiceReply(const QByteArray& frame) override;
    void ServiceStartOver() override;
    void AboutMeterRefresh() override;
    void ShareDeviceName() override;
    void ShareDeviceInfo(const QByteArray& texts) override;
    void ShareFrameRead(const QByteArray& frame) override;
    void FatReset() override;
    void ShowMessageBox(const QString& text, uint32_t flags) override;

    // ---- handlers (public for the tests) ----
    void MenuMemoPortUSBClick();
    void MenuMemoPortRS232Click();
    void MenuHistClick();
    void MenuDateTimeClick();
    void MenuCALClick();
    void MenuPortParamClick();
    void MenuLangClick(int languageIndex);
    void BtnMeasResClick();
    void MenuAboutMeterClick();
    void MenuAboutProgramClick();
    void BtnServiceClick();
    void BtnAutoClick();
    void BtnNextCmdClick();
    void TabSetModeChange(int newTab, bool& allow);
    void ModeMenuClick(int position);
    void FitHeightToMode(int mode);
    // The lower edge of the mode's screen in the client panel (0 for a mode without one).
    int ScreenEdge(int mode) const;
    // Centred in the work area as the window will stand with the meter's readings.
    void CenterForReadings();
    // The search dialog of the port list (tests put their own answer in).
    using TSearchRun = std::function<bool(TMainForm& main, QString* port, TLineSettings* line)>;
    void SetSearchRun(TSearchRun run) { searchRun_ = std::move(run); }

    // The chosen meter files go to the text export (ExportFileList unless replaced).
    std::function<void(const QStringList& files)> OnExportFiles;

    // ---- parts, for the tests ----
    TDiodeLED2* Lamp() const { return lamp_; }
    TMeterWindow* HistoryWindow() const { return hist_; }
    TQUBTabSet* TabSetMode() const { return tabSetMode_; }
    QWidget* PanelClient() const { return panelClient_; }
    QMenu* LanguageMenu() const { return menuSetLang_; }
    QFileDialog* OpenDialog() const { return openDialog_; }
    // The poll replies shown so far.
    int PollsShown() const { return pollsShown_; }
    TMeterWindow* ServiceWindow() const;
    // The settings window of a mode (0 to 3), or none.
    TMeterWindow* SetupWindow(int kind) const { return kind >= 0 && kind < 4 ? setups_[size_t(kind)] : nullptr; }
    // The live screen of a mode (0 to 3) and the common panel, or none.
    TLiveScreen* Screen(int mode) const { return mode >= 0 && mode < 4 ? screens_[size_t(mode)] : nullptr; }
    TCommonPanel* CommonPanel() const { return common_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    // the shared main window's hooks
    QWidget* FocusPanel() const override { return panelClient_; }
    QString IdentifiedName() const override;
    void PortChangedReset() override;
    void DropReceivedBytes() override { sched_->DropReceivedBytes(); }
    void PortReceive(const uint8_t* bytes, int count) override;
    void PortSent(const uint8_t* bytes, int count) override;
    void PortStatus(int index, const QString& text) override;
    bool RunSearchDialog(QString* port, TLineSettings* line) override;
    TLineSettings SearchStartLine() const override { return kDefaultLine; }
    void SearchLineTaken() override;
    void AskIdentification() override;
    uint8_t DeviceType() const override;
    void AddParentFrame(const QByteArray& frame) override;
    void ProgramMessage(const plat::Message& m) override;
    void AppTimerTick() override;
    void BeforeShow() override;
    void LateStartUpForParent() override;
    void HideProgramWindows() override;
    void ShowProgramWindows() override;
    bool MayClose() override;
    QString& PortNameSetting() override { return settings_.PortName; }

private:
    void FormCreate(const QStringList& params);
    void BuildWidgets();
    void BuildMenus();
    void BuildBottomBar();
    void CreateScreens();
    void SetCaptions();
    void LayoutScreens();
    void LayoutBottomBar();
    void WriteAllSettings();
    void SetLineSettings(const TLineSettings& line);
    void ForEachWindow(const std::function<void(TMeterWindow*)>& f);
    void ShowModalWindow(TMeterWindow* w, TWindowKind kind);
    void CreateFileSystem();
    bool FatMessage(const plat::Message& m);
    void SaveFileOfBrowser(const plat::Message& m);

    // state
    std::unique_ptr<TZel40Windows> windows_;
    TZel40Settings settings_;
    int pollsShown_ = 0;
    QString lastFolder_;            // of the meter files opened in this run
    int screenMode_ = kModeNone;
    std::array<bool, kModeCount> modeHasData_{};
    std::array<bool, kModeCount> modeHasResults_{};
    bool ownedHidden_ = false;
    struct Kept {
        bool visible = false;
        Qt::WindowStates state;
        bool hideAgain = false;
    };
    std::array<Kept, 4> setupKept_{};
    TKept histKept_, serviceKept_;
    TSearchRun searchRun_;

    std::unique_ptr<TCommMeterPort> port_;
    std::unique_ptr<TMeterScheduler> sched_;
    std::unique_ptr<TCheckUSBStorageDevice> drives_;
    std::unique_ptr<TFatDriver> fat_;
    std::unique_ptr<TMemoHost> memo_;
    QPointer<TFormExplorer> explorer_;

    // screens and windows of the screens library
    TCommonPanel* common_ = nullptr;
    std::array<TLiveScreen*, 4> screens_{};
    std::array<TMeterWindow*, 4> setups_{};
    TMeterWindow* hist_ = nullptr;
    TMeterWindow* modal_ = nullptr;        // the clock, calibration or about-the-meter box shown
    QPointer<QWidget> modalWidget_;
    TWindowKind modalKind_ = TWindowKind::Clock;
    QPointer<QWidget> serviceWidget_;
    TMeterWindow* service_ = nullptr;

    // widgets
    QWidget* central_ = nullptr;
    QWidget* panelClient_ = nullptr;
    QFrame* bevel_ = nullptr;
    TQUBTabSet* tabSetMode_ = nullptr;
    QFrame* panelBottom_ = nullptr;
    QLabel* labelDevice_ = nullptr;
    TDiodeLED2* lamp_ = nullptr;
    QToolButton *btnPortParam_ = nullptr, *btnAuto_ = nullptr, *btnNextCmd_ = nullptr, *btnService_ = nullptr;
    QToolButton *btnMemo_ = nullptr, *btnMeasRes_ = nullptr;
    QMenu *menuMemo_ = nullptr, *pMenuMemoPort_ = nullptr;
    QAction *menuMemoPortUSB_ = nullptr, *menuMemoPortRS232_ = nullptr, *pMemoUSB_ = nullptr,
            *pMemoRS232_ = nullptr, *menuHist_ = nullptr, *menuPortParam_ = nullptr, *menuMeasRes_ = nullptr,
            *menuMemoAction_ = nullptr, *menuShowSeparator_ = nullptr;
    std::array<QAction*, 2> langItems_{}, pLangItems_{};
    std::vector<QAction*> modeItems_;
    QActionGroup* modeGroup_ = nullptr;
    QFileDialog* openDialog_ = nullptr;
};

} // namespace zel40
