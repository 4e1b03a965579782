// RTM6x as the child of a parent program: what it hands over and what of the parent's
// reaches the meter.
#include "RTM6xMain.h"

#include "ZEL40Fun.h"

namespace rtm6x {

void TMainForm::AskIdentification()
{
    layer_->ClearSlot(slIdentify);
    layer_->MarkPending(slIdentify);
    layer_->KickScheduler();
}

void TMainForm::AddParentFrame(const QByteArray& frame)
{
    if (layer_->AddParentFrame(frame))
        layer_->KickScheduler();
}

QString TMainForm::IdentifiedName() const
{
    if (!layer_)
        return QString();
    const TRtmMeter& m = Meter();
    return m.Identified ? m.Model + QLatin1Char(' ') + zel40::SerialYearText(m.Serial, m.Year) : QString();
}

void TMainForm::ShareFrameRead(const QByteArray& frame) { link_.ShareFrameRead(frame); }

} // namespace rtm6x
