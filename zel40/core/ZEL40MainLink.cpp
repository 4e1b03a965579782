// ZEL40 as the child of a parent program: what it hands over and what of the parent's
// reaches the meter, and the messages of the file transfer that reach the main window.
#include "ZEL40Main.h"

#include "ZEL40Fun.h"

#include <unistd.h>

namespace zel40 {

void TMainForm::AskIdentification() { Meter().Identified = false; }

uint8_t TMainForm::DeviceType() const { return kDeviceTypeZel40; }

void TMainForm::AddParentFrame(const QByteArray& frame) { sched_->AddParentFrame(frame); }

QString TMainForm::IdentifiedName() const
{
    const TMeterData& m = Meter();
    return m.Identified ? m.ModelName + QLatin1Char(' ') + SerialYearText(m.SerialNumber, m.ProductionYear) : QString();
}

void TMainForm::ShareDeviceName() { ShareDeviceNameBlock(); }

void TMainForm::ShareDeviceInfo(const QByteArray& texts) { link_.ShareDeviceInfo(texts); }

void TMainForm::ShareFrameRead(const QByteArray& frame) { link_.ShareFrameRead(frame); }

void TMainForm::ProgramMessage(const plat::Message& m)
{
    const TZel40Messages& ms = RegisterZel40Messages();
    if (m.msg == ms.fatGetFiles) {
        // From the parent, or from this window itself for "Explorer": only for the parent.
        const bool fromSelf = m.senderWindow == Handle() || (m.posted && m.senderPid == ::getpid());
        if (link_.HasParent() && (link_.FromParent(m) || fromSelf) && m.wParam == link_.Parent()) {
            fat_->SetCloseAfter(m.lParam != 0);
            OpenExplorer(link_.Parent(), 1, fat_->CloseAfter());
        }
        return;
    }
    FatMessage(m);
}

} // namespace zel40
