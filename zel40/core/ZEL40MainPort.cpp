// The port of the main window: what a change of port resets, the line settings, the
// meter search as ZEL40 runs it, the status panel and the traffic.
#include "ZEL40Main.h"

#include "Comm32QB.h"
#include "FormSpyCOM.h"
#include "TrafficView.h"
#include "ZEL40AutoCOM.h"
#include "ZEL40COMParam.h"
#include "ZEL40Port.h"

#include <QLabel>

namespace zel40 {

void TMainForm::PortReceive(const uint8_t* bytes, int count) { sched_->ComReceive(bytes, count); }

void TMainForm::PortSent(const uint8_t* bytes, int count) { sched_->ComTxdEmpty(bytes, count); }

void TMainForm::PortStatus(int index, const QString& text) { sched_->ComStatus(index, text); }

void TMainForm::PortChangedReset()
{
    sched_->PortChanged();
    sched_->ForgetOutstanding();
    TMeterData& m = Meter();
    // Values 0 to 6 are kept across a change of port. Anything above goes back to 0, and only then
    // is the battery redrawn.
    if (m.PowerStep > 6) {
        m.PowerStep = 0;
        BatteryRedraw();
    }
    sched_->ClearParentFrames();
    sched_->ResetMeterData(true);
    // Sent only after the outstanding requests, the parent frames and the meter data were cleared,
    // so that the first command on the new port starts from the reset state.
    if (sched_->AutoMode())
        sched_->SendNextCommand(true);
    if (TMeterWindow* s = ServiceWindow())
        s->ServiceStartOver();
    ShareDeviceName();
    // The meter file browser starts over on the new port.
    fat_->PostResume();
}

// ---------------------------------------------------------------- line settings

void TMainForm::SetLineSettings(const TLineSettings& line)
{
    // The array holds baud rate, parity, data bits and stop bits in that order, while the call
    // takes stop bits second and parity last. Hence the indices 0, 3, 2, 1.
    comm_->SetPortAndLine(std::nullopt, meterlink::TBaudRate(line[0]), meterlink::TStopBits(line[3]),
                          meterlink::TDataBits(line[2]), meterlink::TParityBit(line[1]));
}

void TMainForm::MenuPortParamClick()
{
    TFormCOMParam dlg(this, kDefaultLine, settings_.PortParam, language_);
    if (dlg.exec() != QDialog::Accepted)
        return;
    settings_.PortParam = dlg.LineSettings();
    // If the port already runs with the chosen line, it is neither closed nor reopened.
    if (settings_.PortParam == PortLine(*comm_))
        return;
    // Taken before the port is closed, because the same name is needed to open it again.
    const QString name = comm_->COMPort();
    {
        // Closed only to open again with the new line.
        const TPortKeptForUs kept(*comm_);
        // The guard lives only in this block, so it is gone before the new line is set and the
        // port reopened.
        comm_->SetCOMPort(QString());
    }
    SetLineSettings(settings_.PortParam);
    comm_->SetCOMPort(name);
    // Read back from the port, so that the setting holds the line in effect and not merely the one
    // asked for.
    settings_.PortParam = PortLine(*comm_);
    sched_->PortChanged();
}

bool TMainForm::RunSearchDialog(QString* port, TLineSettings* line)
{
    // A search function set in searchRun_ takes the place of the standard dialog.
    return searchRun_ ? searchRun_(*this, port, line) : RunMeterSearch(this, language_, port, line);
}

void TMainForm::SearchLineTaken()
{
    settings_.PortParam = PortLine(*comm_);
    sched_->PortChanged();
}

// ---------------------------------------------------------------- status

void TMainForm::LinkStatus(int index, const QString& text)
{
    ShowLinkStatus(index, text);
    if (TMeterWindow* s = ServiceWindow())
        s->LinkStatus(index, text);
}

// ---------------------------------------------------------------- traffic view

void TMainForm::TrafficReceived(const QByteArray& bytes)
{
    traffic_->Received(reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size()));
}

void TMainForm::TrafficFrame(const QByteArray& frame)
{
    traffic_->Frame(reinterpret_cast<const uint8_t*>(frame.constData()), uint32_t(frame.size()));
}

void TMainForm::TrafficSent(const QByteArray& bytes)
{
    if (!bytes.isEmpty())
        traffic_->Sent(reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size()));
}

} // namespace zel40
