#pragma once
// The windows of ZEL40 that live outside this library (the live screens, the settings,
// history, clock and calibration dialogs, the service window and the about boxes) as the
// main window sees them. The screens library implements them and the program's main()
// hands the main window a TZel40Windows that creates them; without one the main window
// runs with an empty client area and those menu items are disabled.
#include <QByteArray>
#include <QString>

#include "ZEL40Def.h"
#include "ZEL40Screen.h"

class QDialog;
class QWidget;

namespace zel40 {

class TMainForm;

// The common measurement panel below the reading screen (it takes every poll reply).
class TCommonPanel : public TLiveScreen {
public:
    virtual void SetMode(int mode) = 0;
    virtual void SetMeasButton(int state) = 0;       // 0 Start, 1 Stop
    virtual void ShowHistoryState() = 0;
    virtual void DrawBattery(uint8_t state) = 0;
    virtual void AnimateBattery() = 0;               // every 500 ms while the power step runs
    virtual void ShowMeterClock(TDateTime value) = 0;
    virtual void TickMeterClock(TDateTime value) = 0;
    // How high the panel needs to be (its settings panel).
    virtual int NeededHeight() const = 0;
};

// A dialog or window of the meter that follows what the main window learns of the
// meter. Every hook has a neutral default.
class TMeterWindow {
public:
    virtual ~TMeterWindow() = default;
    virtual QWidget* Widget() = 0;
    virtual void UpdateControls() {}
    virtual void SetLanguage() {}
    virtual void SettingsReply(const QByteArray& /*frame*/) {}
    virtual void HistorySetupReply(const QByteArray& /*frame*/) {}
    virtual void HistoryRecordingEnded() {}
    virtual void CalibrationReply(const QByteArray& /*frame*/) {}
    virtual void CalibrationEnded() {}
    // The calibration dialog waits for the meter to end a calibration.
    virtual bool CalibrationWaiting() const { return false; }
    virtual void ClockReply(const QByteArray& /*frame*/, bool /*setConfirmed*/) {}
    virtual void ServiceReply(const QByteArray& /*frame*/) {}
    virtual void ServiceStartOver() {}
    virtual void AboutMeterRefresh() {}
    virtual void ShowMeterClock(TDateTime /*value*/) {}
    virtual void TickMeterClock(TDateTime /*value*/) {}
    virtual void LinkStatus(int /*index*/, const QString& /*text*/) {}
    // A settings window of another mode than the meter's: closed without its changes.
    virtual void CancelAndClose() {}
};

enum class TWindowKind {
    Screens,        // the common panel and the four reading screens
    Setup,          // the four mode settings windows
    History,
    Clock,
    Calibration,
    Service,
    AboutMeter,
    AboutProgram,
};

class TZel40Windows {
public:
    virtual ~TZel40Windows() = default;
    virtual bool Offers(TWindowKind /*kind*/) const { return false; }
    // Created once at start-up, parented to the client panel (screens) or owned by the
    // main window (windows of their own). Screen modes: 0 meter, 1 octave, 2 third-octave,
    // 3 Infra G.
    virtual TCommonPanel* CreateCommonPanel(TMainForm& /*main*/, QWidget* /*parent*/) { return nullptr; }
    virtual TLiveScreen* CreateScreen(TMainForm& /*main*/, int /*mode*/, QWidget* /*parent*/) { return nullptr; }
    virtual TMeterWindow* CreateSetupWindow(TMainForm& /*main*/, int /*kind*/) { return nullptr; }
    virtual TMeterWindow* CreateHistoryWindow(TMainForm& /*main*/) { return nullptr; }
    // Created on demand, one at a time. The clock, calibration and about boxes are
    // modal (the main window runs and deletes them); the service window is modeless
    // and deletes itself when it closes.
    virtual TMeterWindow* CreateClockDialog(TMainForm& /*main*/) { return nullptr; }
    virtual TMeterWindow* CreateCalibrationDialog(TMainForm& /*main*/) { return nullptr; }
    virtual TMeterWindow* CreateServiceWindow(TMainForm& /*main*/) { return nullptr; }
    virtual TMeterWindow* CreateAboutMeterBox(TMainForm& /*main*/) { return nullptr; }
    virtual QDialog* CreateAboutProgramBox(TMainForm& /*main*/) { return nullptr; }
};

} // namespace zel40
