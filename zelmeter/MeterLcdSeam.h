#pragma once
// What the main window calls of the service window and the about boxes (their own
// units implement these; MeterLcdStub.cpp stands in for them until they are there).
#include <cstdint>
#include <QString>

class QWidget;

namespace zelmeter {

class TMainForm;

// The service window (no owner window, not modal); nullptr when it cannot be made.
QWidget* CreateServiceWindow(TMainForm* main, int portType);
void ServiceReply(QWidget* service, const uint8_t* frame, int length);
void ServiceLinkState(QWidget* service, int status, const QString& text);
void ServiceRefresh(QWidget* service);

// The about boxes (modal).
void ShowMeterAbout(TMainForm* main);
void ShowProgramAbout(TMainForm* main);

} // namespace zelmeter
