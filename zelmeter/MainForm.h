#pragma once
// TMainForm: ZEL_Meter's main window. It shows the ZEL-20 display enlarged and the
// analyser's keys, owns one USB and one serial port component and uses the one of the
// chosen port type, takes the replies out of the receive buffer and dispatches them,
// drives the background requests, and serves a parent program over the sharing link.
#include <QComboBox>
#include <QImage>
#include <QPointer>
#include "Timing.h"
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "ChildLink.h"
#include "Messages.h"
#include "MeterChild.h"
#include "MeterDisplay.h"
#include "MeterBATtoCAL.h"  // MeterService.h keeps a QPointer to its dialog
#include "MeterService.h"
#include "MeterSettings.h"
#include "TavBusFun.h"
#include "ZelRequests.h"

class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QToolButton;
class QFrame;
class QSystemTrayIcon;

namespace meterlink {
class TFtdiUSB;
class TComm32QB;
class TTrafficView;
}

namespace zelmeter {

using plat::HWND;
using plat::UINT;

// The registered numbers of the messages ZEL_Meter sends and handles.
struct TMeterMessages : sharelink::ShareMessages {
    UINT tray;
};
// Registers the eighteen sharing names and the tray message (once).
const TMeterMessages& RegisterMeterMessages();
inline const char* const kTrayMessage = "TAVORIX_ZEL-20_NOTIFYMSGTASKBAR";

// The device choice: knows whether its list is dropped down. The list stays open until
// an entry is chosen (activated), Esc, F4 or Alt+Down, or a click elsewhere; every way
// of closing it without a choice reports OnListLeft.
class TDeviceCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    bool DroppedDown() const { return dropped_; }
    void showPopup() override;
    void hidePopup() override;
    void CloseUp();                      // closes the list without OnListLeft
    // The list closed; when an entry was chosen, activated follows.
    std::function<void()> OnListLeft;
protected:
    bool eventFilter(QObject* o, QEvent* e) override;
private:
    void ListClosed();
    bool dropped_ = false;
    bool silentClose_ = false;
};

class TMainForm : public QWidget, public TServiceHost {
public:
    // FormCreate: the parameters are the program's command line without the program.
    explicit TMainForm(const QStringList& params, QWidget* parent = nullptr);
    ~TMainForm() override;              // FormDestroy

    // Shows the window, or runs the first activation at once when it starts hidden.
    void Start();

    plat::HWND Handle() const;
    // TServiceHost
    TZel20Requests& Requests() override { return requests_; }
    meterlink::TFtdiUSB* UsbComponent() override { return usb_.get(); }
    bool SerialPortOpen() const override;
    void ServiceWindowDestroyed(TFormService* window) override;

    const TMeterIdent& Ident() const { return requests_.Ident; }
    const sharelink::TChildState& Child() const { return link_.State(); }
    const TCommandSwitches& Switches() const { return switches_; }
    int PortType() const { return portType_; }
    int Language() const { return language_; }
    bool ServiceFunctions() const { return service_; }
    bool FirstActivationDone() const { return !firstActivation_; }
    const QImage& DisplayImage() const { return decoder_.Image(); }
    TDisplayDecoder& Decoder() { return decoder_; }
    const QByteArray& KeptDisplayFrame() const { return keptDisplay_; }
    meterlink::TFtdiUSB* Usb() const { return usb_.get(); }
    meterlink::TComm32QB* Com() const { return com_.get(); }
    TFormService* ServiceWindow() const { return serviceWindow_; }
    meterlink::TTrafficView* Traffic() const { return traffic_.get(); }
    const QStringList& UsbList() const { return usbList_; }
    const QStringList& Rs232List() const { return rsList_; }
    TDeviceCombo* DeviceCombo() const { return cbDevice_; }
    QLabel* StatusLabel() const { return labelStatus_; }
    QPushButton* MeterKey(int i) const { return keys_[i - 1]; }   // 1..12
    QMenu* LanguageMenu() const { return menuLang_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    bool InTray() const { return inTray_; }
    QString HelpFileName() const { return helpFile_; }
    int WindowWidthFixed() const { return fixedWidth_; }

    // Requests and frames.
    void WritePortFrame(const QByteArray& frame);
    void WriteParentFrame(QByteArray frame);
    bool IsPortChosen() const;
    bool IsPortOpen() const;

    // Port type, lists, device choice.
    void ApplyPortType(int type, bool forced);
    void SwitchPortType(int type) { ApplyPortType(type, false); }
    void DeviceListChanged(QObject* sender);
    void CBDeviceChange();
    // Chooses an entry as the user would (drop-down closed).
    void ChooseDevice(int index);

    // Receive path, sent bytes, status.
    void ComReceive(QObject* sender, const uint8_t* bytes, int size);
    void PortDataSent(QObject* sender, const uint8_t* bytes, int size);
    void PortStatusChanged(QObject* sender, int code, const QString& text);

    // Sharing.
    void ShareFrameRead(const uint8_t* frame, int length);
    void SharePortType();
    void ShareDeviceName();
    void ShareDeviceList();
    void ShareDeviceInfo(const QByteArray& info);
    void ShareBmpLCD();
    void ShareStatus(int index, const QString& text);
    QString DeviceNameText() const;
    QStringList DeviceChoices() const;   // the items of the device choice
    plat::LRESULT WndProc(const plat::Message& m);

    // Language, help, layout.
    void ApplyLanguage();
    void LanguageItemClick(int language);
    void ApplyViewMode();
    void BtnHelpClick();
    QString HelpTarget() const;       // the file BtnHelp opens

    // Buttons and keys.
    void BtnMeterClick(int index);    // 1..12
    void BtnServiceModeClick();
    void BtnKeyboardClick();
    void BtnPortTypeClick();
    void BtnSetLangClick();
    void BtnInfoClick();
    void BtnAboutClick();
    void TypedCharacter(QChar c);
    void OpenTrafficView();
    void CloseTrafficView();
    bool TrafficViewShown() const;
    void SwitchServiceFunctionsOn();

    // Tray and side windows.
    // Adds (true) or removes (false) the tray icon; tests give their own.
    using TrayIconOp = std::function<bool(bool add)>;
    void SetTrayIconOp(TrayIconOp op) { trayOp_ = std::move(op); }
    void HideToTray();
    void RestoreFromTray();
    void ShowTrayMenu();
    void HideSideWindows();
    void ShowSideWindows();
    void TrayMessage(plat::WPARAM w, plat::LPARAM l);

    // Timers (public for tests).
    void TimerTick();
    void TimerBATTick();
    void TimerAppTick();

    // A parent program is gone or said goodbye: the program ends (hook for tests).
    std::function<void()> OnQuit;

    // An unexpected exception reached the application: it is shown; with a parent, the
    // parent is forgotten (no DestroyChild) and the program ends.
    void AppException(const QString& text);

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void BuildWidgets();
    void SetCaptions();
    void LayoutKeyHeights();
    void LayoutKeyWidths();
    void LayoutDeviceRow();
    int SmallButtonWidth(const QToolButton* b) const;
    int BottomRowNeed() const;
    void DrawLogo();
    void FormActivate();
    void HandleFrame(QObject* sender, const uint8_t* f, int length);
    void ResetForDeviceChange();
    void ClearDisplay();
    void UpdateDisplayContext();
    void ShowDisplay();
    void FreeReceiveBuffer();
    // The main window was closed: the program ends, its other windows closed as on a
    // close of each.
    void Quit();
    // The parent said goodbye or is gone: the program ends whatever its windows would say
    // to a close (a question on the screen).
    void EndProgram();
    void ConnectParentLink();
    QObject* CurrentComponent() const;
    void IncBusy();
    void DecBusy();
    QString ChosenText() const;
    QString RememberedDevice() const { return portType_ == 0 ? settings_.deviceName : settings_.portName; }
    void SetRememberedDevice(const QString& t) { (portType_ == 0 ? settings_.deviceName : settings_.portName) = t; }
    void UpdateTrafficDevice();
    void WriteAllSettings();

    // state
    std::unique_ptr<plat::TopWindow> window_;
    TMeterSettings settings_;
    sharelink::ChildLink link_;
    TCommandSwitches switches_;
    TZel20Requests requests_;
    int portType_ = 0;
    int language_ = 0;
    bool service_ = false;
    bool trayMode_ = false;
    bool inTray_ = false;
    bool firstActivation_ = true;
    bool destroying_ = false;
    bool holdStatus_ = false;
    // The port status last reported (code -1: none yet), for a parent that was not yet
    // listening when it came.
    int lastStatus_ = -1;
    QString lastStatusText_;
    bool quitting_ = false;
    bool ended_ = false;
    bool redrawingKept_ = false;   // the kept display frame is drawn again
    QStringList usbList_, rsList_;
    int lastChoice_ = 0;
    // The port of the chosen device could not be opened (busy, access denied, not found,
    // port error) and has not been connected since.
    bool portUnavailable_ = false;
    meterlink::TFrameBuffer rx_;
    QByteArray keptDisplay_;
    uint32_t displayDeadline_ = 0;
    uint32_t clockBase_ = 0;
    uint32_t displayArrived_ = 0;
    QString typed_;
    uint32_t lastTyped_ = 0;
    QString helpFile_;
    int fixedWidth_ = 0;
    TrayIconOp trayOp_;

    std::unique_ptr<meterlink::TFtdiUSB> usb_;
    std::unique_ptr<meterlink::TComm32QB> com_;
    std::unique_ptr<meterlink::TTrafficView> traffic_;
    QPointer<TFormService> serviceWindow_;
    bool viewerWasVisible_ = false, serviceWasVisible_ = false;
    Qt::WindowStates viewerState_, serviceState_;

    // widgets
    TDisplayDecoder decoder_;
    QFrame* panelDisp_ = nullptr;
    QLabel* imLcd_ = nullptr;
    QFrame* panelKeys_ = nullptr;
    std::array<QPushButton*, 12> keys_{};
    QFrame* panelBottom_ = nullptr;
    QLabel* labelMeter_ = nullptr;
    QLabel* imagePort_ = nullptr;
    TDeviceCombo* cbDevice_ = nullptr;
    QToolButton *btnService_ = nullptr, *btnKeyboard_ = nullptr, *btnPortType_ = nullptr,
                *btnSetLang_ = nullptr, *btnInfo_ = nullptr, *btnAbout_ = nullptr, *btnHelp_ = nullptr;
    QLabel* imLogo_ = nullptr;   // the logo, one click opens the maker's page
    QLabel* pStatus_ = nullptr;
    QLabel* labelStatus_ = nullptr;
    QLabel* pHint_ = nullptr;
    QMenu* menuLang_ = nullptr;
    std::array<QAction*, 2> langItems_{};
    QMenu* trayMenu_ = nullptr;
    QAction* trayRestore_ = nullptr;
    QAction* trayClose_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    plat::PreciseTimer timer_, timerBat_, timerApp_;
};

// Key codes of Btn1..Btn12.
extern const std::array<uint8_t, 12> kMeterKeyCodes;

} // namespace zelmeter
