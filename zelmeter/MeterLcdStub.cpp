// STUB: stands in for the display drawing, the service window and the about boxes
// until their units are there; remove it when they are.
#include "MeterLcdSeam.h"

#include <QPainter>

namespace zelmeter {

QColor LcdBackground(bool device) { return device ? QColor(0x40, 0xFF, 0xC0) : QColor(0xE0, 0xE0, 0xE0); }

void ClearLcd(QImage& picture, bool device) { picture.fill(LcdBackground(device)); }

bool DrawDisplayFrame(QImage& picture, const QByteArray& frame, int)
{
    ClearLcd(picture, true);
    // One dot per screen number along the top row: enough to see that a frame came.
    const int screen = frame.size() > 6 ? uint8_t(frame[6]) : 0;
    QPainter p(&picture);
    for (int i = 0; i <= screen && i < 128; ++i)
        p.fillRect(2 * i + 2, 2, 2, 2, Qt::black);
    return screen == 2;
}

void DrawStartScreen(QImage& picture, const QString&, int) { ClearLcd(picture, true); }

void TickDisplayClock(QImage&, const QByteArray&, uint32_t, int) {}

QWidget* CreateServiceWindow(TMainForm*, int) { return nullptr; }
void ServiceReply(QWidget*, const uint8_t*, int) {}
void ServiceLinkState(QWidget*, int, const QString&) {}
void ServiceRefresh(QWidget*) {}

void ShowMeterAbout(TMainForm*) {}
void ShowProgramAbout(TMainForm*) {}

} // namespace zelmeter
