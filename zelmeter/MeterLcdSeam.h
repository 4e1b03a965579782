#pragma once
// What the main window calls of the display drawing, the service window and the
// about boxes (their own units implement these; MeterLcdStub.cpp stands in for them
// until they are there).
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>

class QWidget;

namespace zelmeter {

class TMainForm;

// Display background: light green with a device (0xC0FF40 as 0x00BBGGRR), grey without.
QColor LcdBackground(bool device);
// The empty display (no dots) in the background of the device state.
void ClearLcd(QImage& picture, bool device);
// Decodes a display reply (whole frame, command 0x83) and draws it into the 260 x 132
// picture; true when the frame shows the screen with the running clock (screen 2).
bool DrawDisplayFrame(QImage& picture, const QByteArray& frame, int language);
// The start screen with the firmware line.
void DrawStartScreen(QImage& picture, const QString& firmwareLine, int language);
// Redraws the running clock of the last display frame, msSinceFrame after it arrived.
void TickDisplayClock(QImage& picture, const QByteArray& frame, uint32_t msSinceFrame, int language);

// The service window (no owner window, not modal); nullptr when it cannot be made.
QWidget* CreateServiceWindow(TMainForm* main, int portType);
void ServiceReply(QWidget* service, const uint8_t* frame, int length);
void ServiceLinkState(QWidget* service, int status, const QString& text);
void ServiceRefresh(QWidget* service);

// The about boxes (modal).
void ShowMeterAbout(TMainForm* main);
void ShowProgramAbout(TMainForm* main);

} // namespace zelmeter
