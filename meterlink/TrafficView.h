#pragma once
// The traffic view of a meter program (ZEL_Meter, ZEL40, RTM6x): PortTap when its
// program file lies in the program folder, else the built-in viewer (TFormSpyCOM).
//
//   SwitchOn(kind, device text)  the user (or the command line "Buf") switches it on;
//                                when PortTap's window or the viewer is open already, it
//                                comes to the front
//   Received / Frame / Sent      every block from the port, every whole frame of the
//                                meter's device type, every block written
//   DeviceChanged(kind, text)    the device selection or the port type changed
//   MainShown(bool)              the main window was shown or hidden (SHOW / HIDE)
//   HandleMessage(m)             every message to the main window (RETOPEN, RETCLOSE)
//   SwitchOff()                  the view switched off or the program ends
#include "PortTapMsg.h"

#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace meterlink {

class TFormSpyCOM;

class TTrafficView {
public:
    // mainWindow: the owner of the built-in viewer; mainHandle: the program's window
    // (the sender of every PortTap message); folder: where PortTap is looked for.
    TTrafficView(QWidget* mainWindow, plat::HWND mainHandle, const QString& folder);
    ~TTrafficView();

    void SwitchOn(uint8_t portKind, const QString& deviceText);
    void SwitchOff();
    // PortTap's window or the built-in viewer is open.
    bool IsOn() const { return link_.IsOpen() || viewer_; }
    bool UsesPortTap() const { return link_.IsOpen(); }

    void Received(const uint8_t* bytes, uint32_t count);
    void Frame(const uint8_t* bytes, uint32_t count);
    void Sent(const uint8_t* bytes, uint32_t count);
    void DeviceChanged(uint8_t portKind, const QString& deviceText);
    void MainShown(bool shown);
    bool HandleMessage(const plat::Message& m);

    TFormSpyCOM* Viewer() const { return viewer_; }
    const TPortTapLink& Link() const { return link_; }
    // The view ended by itself: the user closed the viewer or PortTap sent RETCLOSE
    // (ZEL40 and RTM6x release their traffic-view button then).
    std::function<void()> OnClosed;

private:
    QWidget* main_;
    QString folder_;
    TPortTapLink link_;
    QPointer<TFormSpyCOM> viewer_;
};

} // namespace meterlink
