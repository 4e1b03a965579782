// The port choice of the main window: the port list with its search entry, the reset
// on a change of port, the line settings, the status panel and the traffic view.
#include "ZEL40Main.h"

#include "Comm32QB.h"
#include "FormSpyCOM.h"
#include "DropDownCombo.h"
#include "TrafficView.h"
#include "ZEL40AutoCOM.h"
#include "ZEL40COMParam.h"
#include "ZEL40Fun.h"
#include "ZEL40Port.h"

#include <QCoreApplication>
#include <QLabel>
#include <QThread>
#include <QToolButton>

namespace zel40 {

using meterlink::TComm32QB;

namespace {

TLineSettings LineOf(const TComm32QB& c)
{
    return {uint8_t(c.BaudRate()), uint8_t(c.Parity()), uint8_t(c.DataBits()), uint8_t(c.StopBits())};
}

} // namespace

void TMainForm::ConnectPort()
{
    comm_->SetOnPortListChange([this](TComm32QB*) { PortListChanged(); });
    comm_->SetOnReceive([this](TComm32QB*, const uint8_t* b, int n) { sched_->ComReceive(b, n); });
    comm_->SetOnTxdEmpty([this](TComm32QB*, const uint8_t* b, int n) { sched_->ComTxdEmpty(b, n); });
    comm_->SetOnCOMStatus([this](TComm32QB*, int index, const QString& text) {
        if (!holdStatus_ && !destroying_)
            sched_->ComStatus(index, text);
    });
}

QString TMainForm::PortText() const { return cbDevice_->currentIndex() >= 0 ? cbDevice_->currentText() : QString(); }

QStringList TMainForm::DeviceChoices() const
{
    QStringList items;
    for (int i = 0; i < cbDevice_->count(); ++i)
        items << cbDevice_->itemText(i);
    return items;
}

QString TMainForm::DeviceNameText() const
{
    const TMeterData& m = Meter();
    if (m.Identified)
        return m.ModelName + QLatin1Char(' ') + SerialYearText(m.SerialNumber, m.ProductionYear);
    return comm_->COMPort();
}

// ---------------------------------------------------------------- the port list

void TMainForm::PortListChanged()
{
    if (destroying_ || !cbDevice_)
        return;
    if (cbDevice_->DroppedDown()) {
        holdChange_ = true;
        EscapeDeviceList(false);
        holdChange_ = false;
        cbDevice_->update();
    }
    const QString selected = PortText();
    const QString search = maintext::SearchEntry.Pick(language_);
    QStringList items = comm_->PortNames();
    if (items.isEmpty())
        items << comm_->COMPort();   // the "none" entry of the component's language
    {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->clear();
        cbDevice_->addItems(items);
        if (items.size() > 1)
            cbDevice_->addItem(search);
    }
    const int at = items.indexOf(selected);
    if (at >= 0) {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(at);
    } else {
        {
            const QSignalBlocker block(cbDevice_);
            cbDevice_->setCurrentIndex(0);
        }
        CBDeviceChange();
    }
    lastConfirmed_ = cbDevice_->currentIndex();
}

void TMainForm::EscapeDeviceList(bool focusClient)
{
    cbDevice_->CloseUp();
    if (lastConfirmed_ >= 0 && lastConfirmed_ < cbDevice_->count()) {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(lastConfirmed_);
    }
    if (focusClient)
        panelClient_->setFocus();
}

void TMainForm::ChooseDevice(int index)
{
    if (cbDevice_->DroppedDown())
        EscapeDeviceList(false);
    {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(index);
    }
    CBDeviceChange();
}

void TMainForm::CBDeviceChange()
{
    if (holdChange_ || cbDevice_->DroppedDown())
        return;
    const int index = cbDevice_->currentIndex();
    // 1. The search entry (the last of a list of more than two).
    if (cbDevice_->count() > 2 && index == cbDevice_->count() - 1) {
        RunSearch();
        return;
    }
    const QString text = PortText();
    bool selectionChanged = false, portChanged = false;
    // 2.
    if (index != lastConfirmed_) {
        selectionChanged = true;
        QCoreApplication::processEvents();
        sched_->DropReceivedBytes();
        comm_->SetCOMPort(text);
        QThread::yieldCurrentThread();
        portChanged = text != rememberedPort_;
        if ((portChanged || index > 0) && !meterlink::IsNoPortName(text))
            rememberedPort_ = text;
        traffic_->DeviceChanged(0, text);
    }
    // 3.
    lastConfirmed_ = index;
    // 4.
    if (selectionChanged || portChanged)
        PortChangedReset();
    // 5.
    if (index >= 0 && rememberedPort_.isEmpty() && !meterlink::IsNoPortName(text))
        rememberedPort_ = text;
    // 6.
    if (!cbDevice_->DroppedDown() && isVisible())
        panelClient_->setFocus();
}

void TMainForm::PortChangedReset()
{
    sched_->PortChanged();
    sched_->ForgetOutstanding();
    TMeterData& m = Meter();
    if (m.PowerStep > 6) {
        m.PowerStep = 0;
        BatteryRedraw();
    }
    sched_->ClearParentFrames();
    sched_->ResetMeterData(true);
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
    comm_->SetPortAndLine(std::nullopt, meterlink::TBaudRate(line[0]), meterlink::TStopBits(line[3]),
                          meterlink::TDataBits(line[2]), meterlink::TParityBit(line[1]));
}

void TMainForm::MenuPortParamClick()
{
    TFormCOMParam dlg(this, kDefaultLine, settings_.PortParam, language_);
    if (dlg.exec() != QDialog::Accepted)
        return;
    settings_.PortParam = dlg.LineSettings();
    if (settings_.PortParam == LineOf(*comm_))
        return;
    const QString name = comm_->COMPort();
    comm_->SetCOMPort(QString());
    SetLineSettings(settings_.PortParam);
    comm_->SetCOMPort(name);
    settings_.PortParam = LineOf(*comm_);
    sched_->PortChanged();
}

void TMainForm::RunSearch()
{
    // The port closes first; the search decides which one opens.
    {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(0);
    }
    CBDeviceChange();
    QString port;
    TLineSettings line = kDefaultLine;
    const bool found = searchRun_ ? searchRun_(*this, &port, &line) : RunMeterSearch(this, language_, &port, &line);
    if (!found || (port == comm_->COMPort() && line == kDefaultLine))
        return;
    sched_->DropReceivedBytes();
    const auto baud = meterlink::TBaudRate(line[0]);
    const auto parity = meterlink::TParityBit(line[1]);
    const auto data = meterlink::TDataBits(line[2]);
    const auto stop = meterlink::TStopBits(line[3]);
    if (comm_->PortHandle())
        comm_->SetPortAndLine(std::nullopt, baud, stop, data, parity);
    else
        comm_->Configure(std::nullopt, baud, stop, data, parity);
    settings_.PortParam = LineOf(*comm_);
    sched_->PortChanged();
    const int at = DeviceChoices().indexOf(port);
    if (at > 0)
        ChooseDevice(at);
}

// ---------------------------------------------------------------- status

void TMainForm::LinkStatus(int index, const QString& text)
{
    panelStatus_->setText(QLatin1Char(' ') + text);
    QPalette p = panelStatus_->palette();
    p.setColor(QPalette::WindowText, index > 1 ? QColor(255, 0, 0) : QColor(0, 0, 0x80));
    panelStatus_->setPalette(p);
    if (TMeterWindow* s = ServiceWindow())
        s->LinkStatus(index, text);
    if (link_.HasParent())
        link_.ShareStatus(index, text);
}

// ---------------------------------------------------------------- traffic view

void TMainForm::BtnSpyCOMClick()
{
    menuSpyCOM_->setChecked(btnSpyCOM_->isChecked());
    if (btnSpyCOM_->isChecked())
        traffic_->SwitchOn(0, PortText());
    else
        traffic_->SwitchOff();
}

void TMainForm::MenuSpyCOMClick()
{
    btnSpyCOM_->setChecked(!btnSpyCOM_->isChecked());
    BtnSpyCOMClick();
}

void TMainForm::TrafficViewerClosed()
{
    btnSpyCOM_->setChecked(false);
    menuSpyCOM_->setChecked(false);
}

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
