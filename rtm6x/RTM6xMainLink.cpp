// The main window as the child of a parent program: the link's callbacks, the blocks it
// hands over, and the window's messages.
#include "RTM6xMain.h"

#include "Comm32QB.h"
#include "DropDownCombo.h"
#include "FormSpyCOM.h"
#include "LabelParam.h"
#include "TrafficView.h"
#include "ZEL40Fun.h"

#include <QApplication>

namespace rtm6x {

using namespace sharelink;

void TMainForm::ConnectParentLink()
{
    link_.OnSendMask = [this](uint32_t mask) {
        if (mask & SendDeviceName)
            ShareDeviceName();
        if (mask & SendDeviceList)
            ShareDeviceList();
        if (mask & SendDeviceInfo) {
            layer_->ClearSlot(slIdentify);
            layer_->MarkPending(slIdentify);
            layer_->KickScheduler();
        }
    };
    link_.OnHide = [this] {
        if (flags_.Tray) {
            MinimizeToTray();
        } else {
            HideOwnedWindows();
            showNormal();
            hide();
        }
    };
    link_.OnShow = [this] {
        if (flags_.Tray) {
            RestoreFromTray();
        } else {
            ShowOwnedWindows();
            showNormal();
            raise();
            activateWindow();
        }
    };
    link_.OnFrameWrite = [this](QByteArray& frame) {
        // Only for an open port; frames of 5 bytes or less carry no request.
        if (!comm_ || !comm_->PortHandle() || frame.size() <= 5)
            return;
        frame[4] = char(kDeviceRtm);   // the parent's block shows the device code too
        if (layer_->AddParentFrame(frame))
            layer_->KickScheduler();
    };
    link_.OnSetDevice = [this](const QString& choice) {
        const int at = ResolveDeviceChoice(choice, DeviceChoices());
        if (at < 0)
            return;
        if (cbDevice_->DroppedDown()) {
            cbDevice_->CloseUp();
            EscapeDeviceList();
        }
        ChooseDevice(at);
    };
    link_.OnEnd = [this] { Quit(); };
}

QString TMainForm::DeviceNameText() const
{
    const TRtmMeter& m = Meter();
    if (m.Identified)
        return m.Model + QLatin1Char(' ') + zel40::SerialYearText(m.Serial, m.Year);
    const QString port = comm_ ? comm_->COMPort() : QString();
    return port.isEmpty() && comm_ && !comm_->PortNames().isEmpty() ? comm_->PortNames().first() : port;
}

void TMainForm::ShareDeviceName()
{
    if (layer_)
        link_.ShareDeviceNameChanged(DeviceNameText());
}

void TMainForm::ShareDeviceList() { link_.ShareDeviceList(DeviceChoices()); }

void TMainForm::ShareFrameRead(const QByteArray& frame) { link_.ShareFrameRead(frame); }

plat::LRESULT TMainForm::WndProc(const plat::Message& m)
{
    if (link_.HandleMessage(m))
        return 0;
    if (traffic_ && traffic_->HandleMessage(m))
        return 0;
    return 0;
}

} // namespace rtm6x
