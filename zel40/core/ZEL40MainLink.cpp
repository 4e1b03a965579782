// ZEL40 as the child of a parent program: what the parent asks for and what it is sent,
// and the messages of the file transfer that reach the main window.
#include "ZEL40Main.h"

#include "Comm32QB.h"
#include "FormSpyCOM.h"
#include "DropDownCombo.h"
#include "TrafficView.h"

#include <unistd.h>

namespace zel40 {

using namespace sharelink;

void TMainForm::ConnectParentLink()
{
    link_.OnSendMask = [this](uint32_t mask) {
        if (mask & SendDeviceName)
            ShareDeviceName();
        if (mask & SendDeviceList)
            link_.ShareDeviceList(DeviceChoices());
        // The identification comes first again; its reply brings the data.
        if (mask & SendDeviceInfo)
            Meter().Identified = false;
    };
    link_.OnHide = [this] {
        if (flags_.Tray) {
            MinimizeToTray();
        } else {
            HideOwnedWindows();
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
    link_.OnEnd = [this] { Quit(); };
    link_.OnFrameWrite = [this](QByteArray& frame) {
        // Only while the port is open; a frame that does not fit the port's send buffer
        // is refused whole rather than cut.
        if (!comm_ || !comm_->PortHandle() || frame.size() <= 5 || frame.size() > comm_->SizeBufTXD())
            return;
        frame[4] = char(kDeviceTypeZel40);   // seen by the parent in its own block
        sched_->AddParentFrame(frame);
    };
    link_.OnSetDevice = [this](const QString& choice) {
        const int chosen = ResolveDeviceChoice(choice, DeviceChoices());
        if (chosen >= 0)
            ChooseDevice(chosen);
    };
}

void TMainForm::ShareDeviceName() { link_.ShareDeviceNameChanged(DeviceNameText()); }

void TMainForm::ShareDeviceInfo(const QByteArray& texts) { link_.ShareDeviceInfo(texts); }

void TMainForm::ShareFrameRead(const QByteArray& frame) { link_.ShareFrameRead(frame); }

plat::LRESULT TMainForm::WndProc(const plat::Message& m)
{
    if (destroying_)
        return 0;
    if (traffic_ && traffic_->HandleMessage(m))
        return 0;
    if (link_.HandleMessage(m))
        return 0;
    const TZel40Messages& ms = RegisterZel40Messages();
    if (m.msg == 0)
        return 0;
    if (m.msg == ms.fatGetFiles) {
        // From the parent, or from this window itself for "Explorer": only for the parent.
        const bool fromSelf = m.senderWindow == Handle() || (m.posted && m.senderPid == ::getpid());
        if (link_.HasParent() && (link_.FromParent(m) || fromSelf) && m.wParam == link_.Parent()) {
            fat_->SetCloseAfter(m.lParam != 0);
            OpenExplorer(link_.Parent(), 1, fat_->CloseAfter());
        }
        return 0;
    }
    FatMessage(m);
    return 0;
}

} // namespace zel40
