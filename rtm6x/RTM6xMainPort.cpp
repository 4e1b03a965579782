// The port of the main window: what a change of port resets, the meter search as RTM6x
// runs it, the port status and the traffic.
#include "RTM6xMain.h"

#include "Comm32QB.h"
#include "DropDownCombo.h"
#include "LabelParam.h"
#include "RTM6xBattery.h"
#include "FormSpyCOM.h"
#include "TrafficView.h"
#include "ZEL40AutoCOM.h"

#include <QLabel>

namespace rtm6x {

void TMainForm::PortReceive(const uint8_t* bytes, int count)
{
    if (layer_)
        layer_->ComReceive(bytes, count);
}

void TMainForm::PortSent(const uint8_t* bytes, int count)
{
    if (layer_)
        layer_->ComTxdEmpty(bytes, count);
}

void TMainForm::PortChangedReset()
{
    layer_->ForgetOutstanding();
    StopBatteryAnimation();
    layer_->ResetMeterData();
    layer_->ClearParentFrames();
    layer_->ResetAllRequests();
    recordingUnavailable_ = false;
    for (int i = 0; i < kRowCount; ++i)
        if (i != 12)
            RowValue(i)->SetText(QString());
    battery_->hide();
    ShowResults(QByteArray());
    UpdateControls();
    if (cbDevice_->currentIndex() > 0 && cbDevice_->currentIndex() < comm_->PortNames().size())
        layer_->KickScheduler();
    if (service_ && serviceWidget_)
        service_->ClickRefresh();
    if (memo_ && memoWidget_)
        memo_->UpdateControls();
    ShareDeviceNameBlock();
}

zel40::TLineSettings TMainForm::SearchStartLine() const { return zel40::PortLine(*comm_); }

bool TMainForm::RunSearchDialog(QString* port, zel40::TLineSettings* line)
{
    if (searchRun_)
        return searchRun_(*this, port, line);
    // From 38400 baud, no parity, 8 data bits and 1 stop bit, in search mode without the
    // sweep and with no further line settings, so that exactly this setting is tried on
    // every port.
    zel40::TFormAutoCom dlg(this, zel40::TLineSettings{meterlink::br038400, meterlink::pbNone, meterlink::dbEight,
                                                       meterlink::sbOne},
                            0, 0, 0, 0, language_, true, false, zel40::TMeterKind::Rtm6x);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *port = dlg.ResultPort();
    *line = {dlg.BaudIndex(), dlg.ParityIndex(), dlg.DataBitsIndex(), dlg.StopBitsIndex()};
    return true;
}

void TMainForm::ComStatus(int code, const QString& text)
{
    if (!panelStatus_ || destroying_)
        return;
    ShowLinkStatus(code, text);
    if (code != 0 && layer_) {
        layer_->ClearMeterStatus();
        if (memo_ && memoWidget_)
            memo_->UpdateControls();
        StopBatteryAnimation();
    }
    UpdateControls();
}

// ---------------------------------------------------------------- traffic view

void TMainForm::TrafficReceived(const uint8_t* bytes, int count)
{
    if (traffic_)
        traffic_->Received(bytes, uint32_t(count));
}

void TMainForm::TrafficFrame(const QByteArray& frame)
{
    if (traffic_)
        traffic_->Frame(reinterpret_cast<const uint8_t*>(frame.constData()), uint32_t(frame.size()));
}

void TMainForm::TrafficSent(const uint8_t* bytes, int count)
{
    if (traffic_)
        traffic_->Sent(bytes, uint32_t(count));
}

} // namespace rtm6x
