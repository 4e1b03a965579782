#pragma once
// The windows of RTM6x that the main window opens but that live in their own units
// (the memory window, the history, clock and calibration dialogs, the service window
// and the about boxes), as the main window sees them. The program's main() hands the
// main window a TRtm6xWindows that creates them; without one (or for a window it does
// not offer) the menu item does nothing.
//
// The memory window and the service window are modeless and delete themselves when
// they close (the main window keeps a guarded pointer); the dialogs and about boxes are
// modal: the main window shows them with exec() and deletes them.
#include <QByteArray>

#include "ZiruvavTime.h"

class QDialog;
class QWidget;

namespace rtm6x {

using ziruvav::TDateTime;
class TMainForm;

class TRtmWindow {
public:
    virtual ~TRtmWindow() = default;
    virtual QWidget* Widget() = 0;
    // The program's language changed.
    virtual void SetLanguage() {}
};

class TMemoWindow : public TRtmWindow {
public:
    // A memory task runs: the periodic requests and the time-out recovery wait.
    virtual bool TaskRunning() const { return false; }
    // The replies 0x87, 0x88, 0x8A and 0x8B, after their slot was cleared.
    virtual void HandleMemoryReply(const QByteArray& /*frame*/) {}
    // A refusal of command 7, 8, 10 or 11, after its slot was cleared.
    virtual void HandleMemoryRefusal(const QByteArray& /*frame*/) {}
    // After the status word of every reply was taken.
    virtual void CheckMeterStatus() {}
    // The status word or the link changed.
    virtual void UpdateButtons() {}
    // The port changed or reported an error.
    virtual void UpdateControls() {}
    // Another meter answers: the tasks end and the lists empty.
    virtual void ClearAll() {}
    // A memory slot gave up after its sixth unanswered send.
    virtual void RequestGaveUp(int /*slot*/) {}
};

class THistDialog : public TRtmWindow {
public:
    virtual void HandleRecordingReply(const QByteArray& /*frame*/) {}
    virtual void StatusChanged() {}
};

class TClockDialog : public TRtmWindow {
public:
    // The decoded clock of a clock reply (0 when it holds none) and, every second, the
    // running clock.
    virtual void ShowMeterClock(TDateTime /*value*/) {}
    // The meter confirmed a set (reply byte 7 = 1): the dialog closes with OK.
    virtual void MeterConfirmed() {}
};

class TCalDialog : public TRtmWindow {
public:
    virtual void HandleCalReply(const QByteArray& /*frame*/) {}
};

class TServiceWindow : public TRtmWindow {
public:
    // The replies 0xE1, 0xE2, 0xE3 and 0xF0.
    virtual void HandleServiceReply(const QByteArray& /*frame*/) {}
    // After a reply, while the meter neither measures nor calibrates.
    virtual void RequestMissingValues(bool /*kick*/) {}
    virtual void ShowMeterClock(TDateTime /*value*/) {}
    // Another port was chosen, or another meter answers.
    virtual void ClickRefresh() {}
};

class TAboutMeterBox : public TRtmWindow {
public:
    // Identification, poll-seen flag, calibration level or factor changed.
    virtual void ShowMeterInfo() {}
};

class TRtm6xWindows {
public:
    virtual ~TRtm6xWindows() = default;
    virtual TMemoWindow* CreateMemoWindow(TMainForm& /*main*/) { return nullptr; }
    virtual THistDialog* CreateHistDialog(TMainForm& /*main*/) { return nullptr; }
    virtual TClockDialog* CreateClockDialog(TMainForm& /*main*/) { return nullptr; }
    virtual TCalDialog* CreateCalDialog(TMainForm& /*main*/) { return nullptr; }
    // The main window removes the queued service blocks when the window is destroyed
    // (TMainForm::ServiceWindowClosed).
    virtual TServiceWindow* CreateServiceWindow(TMainForm& /*main*/) { return nullptr; }
    virtual TAboutMeterBox* CreateAboutMeterBox(TMainForm& /*main*/) { return nullptr; }
    // The about-the-program box; without one the main window shows its own.
    virtual QDialog* CreateAboutProgramBox(TMainForm& /*main*/) { return nullptr; }
};

} // namespace rtm6x
