// The main window's port: the device list with the meter search, the port status, the
// traffic view.
#include "RTM6xMain.h"

#include "Comm32QB.h"
#include "DropDownCombo.h"
#include "FormSpyCOM.h"
#include "LabelParam.h"
#include "RTM6xBattery.h"
#include "System.h"
#include "TrafficView.h"
#include "ZEL40AutoCOM.h"
#include "ZiruvavDefs.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>

namespace rtm6x {

using meterlink::TComm32QB;

namespace {
const ziruvav::TextPair kSearchEntry{"szukaj...", "search..."};

// The RS232 meter search as RTM6x runs it: from 38400 baud, no parity, 8 data bits and
// 1 stop bit, in search mode without the sweep and with no further line settings, so
// that exactly this setting is tried on every port.
bool RunRtmSearch(TMainForm& main, QString* port, std::array<uint8_t, 4>* line)
{
    zel40::TFormAutoCom dlg(&main, zel40::TLineSettings{meterlink::br038400, meterlink::pbNone, meterlink::dbEight,
                                                        meterlink::sbOne},
                            0, 0, 0, 0, main.Language(), true, false, zel40::TMeterKind::Rtm6x);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *port = dlg.ResultPort();
    *line = {dlg.BaudIndex(), dlg.ParityIndex(), dlg.DataBitsIndex(), dlg.StopBitsIndex()};
    return true;
}
} // namespace

void TMainForm::ConnectPort()
{
    comm_->SetOnPortListChange([this](TComm32QB*) { PortListChanged(); });
    comm_->SetOnReceive([this](TComm32QB*, const uint8_t* b, int n) {
        if (layer_)
            layer_->ComReceive(b, n);
    });
    comm_->SetOnTxdEmpty([this](TComm32QB*, const uint8_t* b, int n) {
        if (layer_)
            layer_->ComTxdEmpty(b, n);
    });
    comm_->SetOnCOMStatus([this](TComm32QB*, int code, const QString& text) { ComStatus(code, text); });
}

QString TMainForm::PortText() const
{
    if (!comm_)
        return {};
    const QStringList& names = comm_->PortNames();
    const int i = cbDevice_->currentIndex();
    return i >= 0 && i < names.size() ? names[i] : QString();
}

QStringList TMainForm::DeviceChoices() const
{
    QStringList items;
    for (int i = 0; i < cbDevice_->count(); ++i)
        items << cbDevice_->itemText(i);
    return items;
}

void TMainForm::PortListChanged()
{
    if (!comm_ || destroying_)
        return;
    // A dropped-down list closes, as on leaving it.
    if (cbDevice_->DroppedDown()) {
        cbDevice_->CloseUp();
        EscapeDeviceList();
    }
    const QString previous = cbDevice_->currentText();
    QStringList items = comm_->PortNames();   // the "none" entry first
    if (items.size() > 2)
        items << kSearchEntry.Pick(language_);
    {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->clear();
        cbDevice_->addItems(items);
    }
    const int again = previous.isEmpty() ? -1 : cbDevice_->findText(previous, Qt::MatchFixedString);
    if (again >= 0 && again < comm_->PortNames().size()) {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(again);
    } else {
        {
            const QSignalBlocker block(cbDevice_);
            cbDevice_->setCurrentIndex(0);
        }
        CBDeviceChange();
    }
    lastConfirmed_ = cbDevice_->currentIndex();
}

void TMainForm::EscapeDeviceList()
{
    const QSignalBlocker block(cbDevice_);
    cbDevice_->setCurrentIndex(lastConfirmed_);
    if (panelResults_ && isVisible())
        panelResults_->setFocus();
}

void TMainForm::ChooseDevice(int index)
{
    if (index < 0 || index >= cbDevice_->count())
        return;
    {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(index);
    }
    CBDeviceChange();
}

void TMainForm::CBDeviceChange()
{
    if (cbDevice_->DroppedDown() || !comm_)
        return;
    const int index = cbDevice_->currentIndex();
    // 1. The search entry.
    if (cbDevice_->count() > 2 && index == cbDevice_->count() - 1 && index >= comm_->PortNames().size()) {
        RunSearch();
        return;
    }
    const QString remembered = settings_.PortName;
    // 2. Another port: it opens (or closes for "none").
    if (index != lastConfirmed_) {
        QApplication::processEvents();
        layer_->DropReceivedBytes();
        const QString text = PortText();
        comm_->SetCOMPort(meterlink::IsNoPortName(text) ? QString() : text);
        if (!meterlink::IsNoPortName(text))
            settings_.PortName = text;
        if (traffic_)
            traffic_->DeviceChanged(0, text);
    }
    // 3. The meter is another one now.
    if (index != lastConfirmed_ || remembered != settings_.PortName) {
        lastConfirmed_ = index;
        PortChangedReset();
    }
    // 4. A choice while no port is remembered.
    if (settings_.PortName.isEmpty() && !meterlink::IsNoPortName(PortText()))
        settings_.PortName = PortText();
    if (!cbDevice_->DroppedDown() && isVisible())
        panelResults_->setFocus();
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
    ShareDeviceName();
}

void TMainForm::RunSearch()
{
    // "none" first: the port closes while the search has every port.
    {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(0);
    }
    CBDeviceChange();
    QString port;
    std::array<uint8_t, 4> line{uint8_t(comm_->BaudRate()), uint8_t(comm_->Parity()), uint8_t(comm_->DataBits()),
                                uint8_t(comm_->StopBits())};
    const std::array<uint8_t, 4> before = line;
    const bool found = searchRun_ ? searchRun_(*this, &port, &line) : RunRtmSearch(*this, &port, &line);
    repaint();
    if (!found)
        return;
    if (port != comm_->COMPort() || line != before) {
        layer_->DropReceivedBytes();
        const auto baud = meterlink::TBaudRate(line[0]);
        const auto parity = meterlink::TParityBit(line[1]);
        const auto data = meterlink::TDataBits(line[2]);
        const auto stop = meterlink::TStopBits(line[3]);
        if (comm_->PortHandle())
            comm_->SetPortAndLine(std::nullopt, baud, stop, data, parity);
        else
            comm_->Configure(std::nullopt, baud, stop, data, parity);
        const int at = cbDevice_->findText(port, Qt::MatchFixedString);
        if (at > 0)
            ChooseDevice(at);
    }
}

void TMainForm::ComStatus(int code, const QString& text)
{
    if (!panelStatus_ || destroying_)
        return;
    panelStatus_->setText(QLatin1Char(' ') + text);
    panelStatus_->setStyleSheet(code > 1 ? QStringLiteral("color: red;") : QStringLiteral("color: navy;"));
    if (code != 0 && layer_) {
        layer_->ClearMeterStatus();
        if (memo_ && memoWidget_)
            memo_->UpdateControls();
        StopBatteryAnimation();
    }
    UpdateControls();
    link_.ShareStatus(code, text);
}

// ---------------------------------------------------------------- traffic view

void TMainForm::MenuSpyCOMClick()
{
    btnSpyCOM_->setChecked(!btnSpyCOM_->isChecked());
    BtnSpyCOMClick();
}

void TMainForm::BtnSpyCOMClick()
{
    menuSpyCOM_->setChecked(btnSpyCOM_->isChecked());
    if (btnSpyCOM_->isChecked())
        traffic_->SwitchOn(0, PortText());
    else
        traffic_->SwitchOff();
}

void TMainForm::TrafficViewerClosed()
{
    btnSpyCOM_->setChecked(false);
    menuSpyCOM_->setChecked(false);
}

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
