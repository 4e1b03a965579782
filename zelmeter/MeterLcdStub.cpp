// STUB: stands in for the service window and the about boxes until their units are
// there; remove it (and MeterLcdSeam.h's declarations they replace) when they are.
#include "MeterLcdSeam.h"

namespace zelmeter {

QWidget* CreateServiceWindow(TMainForm*, int) { return nullptr; }
void ServiceReply(QWidget*, const uint8_t*, int) {}
void ServiceLinkState(QWidget*, int, const QString&) {}
void ServiceRefresh(QWidget*) {}

void ShowMeterAbout(TMainForm*) {}
void ShowProgramAbout(TMainForm*) {}

} // namespace zelmeter
