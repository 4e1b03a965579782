#pragma once
// TMeterMainForm: what the main windows of ZEL40 and RTM6x share. Both serve one meter
// on a serial port, alone or as the child of a parent program, and both keep here:
// - the window record and the child's side of the link (the parent's messages, the
//   blocks it asks for, the watchdog on the application timer);
// - the port list with its search entry, the change of port, the meter search and the
//   link status panel;
// - the traffic view (PortTap or the built-in viewer) and its button;
// - the notification-area icon with its menu, the owned windows hidden and shown with
//   the main window, the close rules with a parent, the logo in the menu bar;
// - the program's start: the command line, the window shown or not, the late start-up.
// What differs stays with each program: the hooks below (what a change of port resets,
// how a search runs, which windows it owns, where the focus goes).
//
// Life: the program's constructor builds its widgets, hands the shared ones over
// (SetUpDeviceCombo, BuildLogo, BuildTrayMenu, the status panel and the traffic
// button), creates the port component and ConnectPort()s it, ConnectParentLink()s and
// parses the command line; Start() shows the window and posts the late start-up.
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

#include "ChildLink.h"
#include "Messages.h"
#include "Timing.h"
#include "ZEL40Settings.h"

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QToolButton;
class TDropDownCombo;

namespace meterlink {
class TComm32QB;
class TTrafficView;
}

namespace zel40 {

// The address behind the logo in the menu bar.
extern const char* const kLogoClickUrl;
// The port component's line as indices into its lists.
TLineSettings PortLine(const meterlink::TComm32QB& comm);

// While it lives, closing the component's port does not tell the other programs that the
// port is free: it is closed to be opened again by this program (a new line, a search).
class TPortKeptForUs {
public:
    explicit TPortKeptForUs(meterlink::TComm32QB& comm);
    ~TPortKeptForUs();
    TPortKeptForUs(const TPortKeptForUs&) = delete;
    TPortKeptForUs& operator=(const TPortKeptForUs&) = delete;

private:
    meterlink::TComm32QB& comm_;
    bool announce_;
};

class TMeterMainForm : public QMainWindow {
    Q_OBJECT
public:
    ~TMeterMainForm() override;

    // Shows the window as the command line says (or keeps it hidden or in the tray) and
    // posts the late start-up. A start-up that failed ends the program here.
    void Start();
    bool StartFailed() const { return failed_; }
    plat::HWND Handle() const;
    int Language() const { return language_; }
    const TCommandFlags& Flags() const { return flags_; }
    const sharelink::ChildLink& Link() const { return link_; }
    bool HasParent() const { return link_.HasParent(); }
    // The service functions are offered whenever the program runs without a parent.
    bool ServiceRights() const { return !link_.HasParent(); }

    // ---- the port list ----
    void CBDeviceChange();
    void PortListChanged();
    // Chooses an entry as the user would with the list closed.
    void ChooseDevice(int index);
    QStringList DeviceChoices() const;
    // The device name block's text: the meter once identified, else the port's name.
    QString DeviceNameText() const;
    QString RememberedPort() const { return rememberedPort_; }
    int LastConfirmedIndex() const { return lastConfirmed_; }

    // ---- the traffic view ----
    void BtnSpyCOMClick();
    void MenuSpyCOMClick();
    void TrafficViewerClosed();

    // Every 500 ms: the program's own tick (its battery animation), then the watchdog on
    // the parent.
    void TimerAppTimer();
    // The window's messages: the traffic view's, the link's, then the program's own.
    plat::LRESULT WndProc(const plat::Message& m);

    // ---- tray ----
    // Adds (true) or removes (false) the notification-area icon; tests give their own.
    using TrayIconOp = std::function<bool(bool add)>;
    void SetTrayIconOp(TrayIconOp op) { trayOp_ = std::move(op); }
    void SetupTrayIcon(bool show);
    void MinimizeToTray();
    void RestoreFromTray();
    void ShowTrayMenu();
    bool InTray() const { return inTray_; }
    void AppMinimize();
    void AppRestore();

    // The program ends (a parent said goodbye or is gone); hook for tests.
    std::function<void()> OnQuit;
    // Where the logo goes (tests catch it; else the desktop's browser).
    std::function<void(const QString& url)> OnOpenUrl;

    // ---- parts, for the tests ----
    meterlink::TComm32QB* Comm() const { return comm_.get(); }
    meterlink::TTrafficView* Traffic() const { return traffic_.get(); }
    TDropDownCombo* DeviceCombo() const { return cbDevice_; }
    QLabel* StatusPanel() const { return panelStatus_; }
    QToolButton* Button(const char* name) const;
    QAction* Action(const char* name) const;
    QMenu* TrayMenu() const { return trayMenu_; }
    QLabel* Logo() const { return logo_; }

protected:
    // What each program says of itself.
    struct TProgramTraits {
        QString caption;                 // window title, tray tip, message box caption
        int searchEntryAfter = 1;        // the search entry follows a list of more entries
        bool exitFocusesPanel = false;   // leaving the port list gives the panel the focus
        bool ownedFollowMinimise = true; // minimising alone hides the owned windows too
    };
    explicit TMeterMainForm(TProgramTraits traits, QWidget* parent = nullptr);

    // ---- hooks ----
    virtual QWidget* FocusPanel() const = 0;
    // The meter's name once identified (model, blank, serial/year), else empty.
    virtual QString IdentifiedName() const = 0;
    // The new port's meter is another one: the program's state starts over.
    virtual void PortChangedReset() = 0;
    virtual void DropReceivedBytes() = 0;
    // The port component's events.
    virtual void PortReceive(const uint8_t* bytes, int count) = 0;
    virtual void PortSent(const uint8_t* bytes, int count) = 0;
    virtual void PortStatus(int index, const QString& text) = 0;
    // The search dialog: true with the port and line found.
    virtual bool RunSearchDialog(QString* port, TLineSettings* line) = 0;
    // The line the search starts from, and what the program keeps of the line found.
    virtual TLineSettings SearchStartLine() const = 0;
    virtual void SearchLineTaken() {}
    // The parent's send mask asks for the identification data: the meter is asked again.
    virtual void AskIdentification() = 0;
    // A frame of the parent for the meter, its device byte already set.
    virtual uint8_t DeviceType() const = 0;
    virtual void AddParentFrame(const QByteArray& frame) = 0;
    // A message that is neither the traffic view's nor the link's.
    virtual void ProgramMessage(const plat::Message&) {}
    virtual void AppTimerTick() {}
    // Just before the window shows at start; at the late start-up once the parent has
    // its announcement and device list.
    virtual void BeforeShow() {}
    virtual void LateStartUpForParent() {}
    // The windows of the program that hide and show with the main window (the traffic
    // viewer is the shared part's).
    virtual void HideProgramWindows() {}
    virtual void ShowProgramWindows() {}
    // Whether the window may close now (asked only without a parent).
    virtual bool MayClose() { return true; }
    // The setting PortName as read at start (cleared when the port is not listed).
    virtual QString& PortNameSetting() = 0;

    // ---- for the program's own code ----
    void StartUpFailed();
    void CreateWindowRecord();
    void ConnectPort();
    void ConnectParentLink();
    void SetUpDeviceCombo(TDropDownCombo* combo);
    void BuildLogo();
    void BuildTrayMenu();
    void SetTrayCaptions();
    // An item of a menu, named as its component, with its handler.
    QAction* AddMenuItem(QMenu* menu, const char* name, std::function<void()> handler);
    // The menu drops down below the button.
    static void PopupBelow(QMenu* menu, QWidget* button);
    // The language button drops its menu down.
    void BtnSetLangClick();
    // The language (1 English, else Polish) of the Qt dialogs, the language button's flag
    // and the port component's texts; the program's own captions follow.
    void ApplyLanguage(int languageIndex);
    // The captions both windows have: the Command, View and Help menus with their common
    // items, the language menu, the history, date/time, calibration and language buttons'
    // tips, the tray menu and the confirmation boxes' language.
    void SetCommonCaptions();
    // The port component's texts in the language, its status held back meanwhile.
    void SwitchPortLanguage();
    // A blank and the text, red above index 1, navy otherwise; the parent gets it.
    void ShowLinkStatus(int index, const QString& text);
    void ShareDeviceNameBlock();
    void ShareDeviceListBlock();
    // The selected port (empty for none chosen).
    QString PortText() const;
    // The port name to keep in the settings: the chosen port, never a "none" name.
    QString PortNameToKeep() const;
    void HideOwnedWindows();
    void ShowOwnedWindows();
    // The main window leaves for its parent: to the tray in tray mode, else hidden.
    void HideForParent();
    // Brings an open window forward: as it is when maximised, else restored.
    static void ShowAgain(QWidget* w);
    void OpenUrl(const QString& url);
    // The main window was closed: the program ends, its other windows closed as on a
    // close of each (one that refuses keeps the program).
    void Quit();
    // The parent said goodbye or is gone, or the start failed: the program ends whatever
    // its windows would say to a close (a file transfer running, a question on the
    // screen); they go with the main window.
    void EndProgram();

    // A window hidden with the main window and shown again with it.
    struct TKept {
        bool visible = false;
        Qt::WindowStates state;
        void Hide(QWidget* w);
        void Show(QWidget* w);
    };

    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

    const TProgramTraits traits_;
    std::unique_ptr<plat::TopWindow> window_;
    sharelink::ChildLink link_;
    TCommandFlags flags_;
    int language_ = 0;
    bool creating_ = false;
    bool destroying_ = false;
    bool failed_ = false;
    int lastConfirmed_ = -1;
    QString rememberedPort_;

    std::unique_ptr<meterlink::TComm32QB> comm_;
    std::unique_ptr<meterlink::TTrafficView> traffic_;
    TDropDownCombo* cbDevice_ = nullptr;
    QLabel* panelStatus_ = nullptr;
    QToolButton* btnSpyCOM_ = nullptr;
    QAction* menuSpyCOM_ = nullptr;
    // The menus and buttons both windows have (each builds them in its own places).
    QMenu *menuCmd_ = nullptr, *menuShow_ = nullptr, *menuSetLang_ = nullptr, *menuHelp_ = nullptr,
          *pMenuSetLang_ = nullptr;
    QAction *menuDateTime_ = nullptr, *menuCAL_ = nullptr, *menuQuit_ = nullptr, *menuService_ = nullptr,
            *menuAboutMeter_ = nullptr, *menuAboutProgram_ = nullptr;
    QToolButton *btnHist_ = nullptr, *btnDateTime_ = nullptr, *btnCAL_ = nullptr, *btnSetLang_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction *trayRestore_ = nullptr, *trayClose_ = nullptr;
    QLabel* logo_ = nullptr;
    plat::PreciseTimer timerApp_;

private:
    void LateStartUp();
    void EscapeDeviceList(bool focusPanel);
    void RunSearch();
    // The search dialog and, when it found a meter, its port opened with its line.
    void TakeSearchResult();

    bool quitting_ = false;
    bool ended_ = false;
    bool lateStartDone_ = false;
    bool holdStatus_ = false;
    bool holdChange_ = false;
    bool logoPressed_ = false;
    bool inTray_ = false;
    TrayIconOp trayOp_;
    QSystemTrayIcon* tray_ = nullptr;
    TKept viewerKept_;
};

// The program's body: the check for a display (without one the program says so and ends
// with plat::kNoDisplayExit), the application (an exception that escapes an event handler ends
// nothing but that handler), the program's icon for every window and box it shows (from
// `icon`, with its desktop entry), the check of the runtime folder (in the language index
// that `language` gives, under the caption; without the folder the program ends with
// kNoRuntimeFolderExit), the end on SIGTERM, SIGINT and SIGHUP, the main window from
// `make` (its parameters: the command line without the program), its start and the
// message loop. The main window decides when the program ends.
int RunMeterProgram(int argc, char** argv, const QString& caption, const std::function<int()>& language,
                    const std::function<QIcon()>& icon, const char* desktopEntry,
                    const std::function<std::unique_ptr<TMeterMainForm>(const QStringList& params)>& make);

} // namespace zel40
