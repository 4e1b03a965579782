/*
 * Answers what the scheduler asks of a port by passing it on to the serial component behind comm_.
 * A null component behaves like a port that is not chosen: tests and writes give false, time-outs
 * give 0, and the other calls do nothing except StatusText, which uses language 0.
 */
#include "ZEL40Port.h"

#include "Comm32QB.h"
#include "PortLink.h"

namespace zel40 {

bool TCommMeterPort::PortChosen() const { return comm_ && comm_->PortIndex() != 0; }

bool TCommMeterPort::Write(const uint8_t* bytes, int count) { return comm_ && comm_->Write(bytes, count); }

void TCommMeterPort::ReplyArrived()
{
    if (!comm_)
        return;
    comm_->AwaitingResponse = false;
    comm_->SetStatus(meterlink::psConnected);
}

void TCommMeterPort::IncBusy()
{
    if (comm_)
        comm_->IncBusy();
}

void TCommMeterPort::DecBusy()
{
    if (comm_)
        comm_->DecBusy();
}

uint32_t TCommMeterPort::FixedResponseTimeOut() const { return comm_ ? comm_->FixedRespTime : 0; }

int TCommMeterPort::TransmissionTimeOut() const
{
    if (!comm_)
        return 0;
    // Worked out anew at each call from the current line settings, so a caller that keeps the sum
    // has to ask again after they change.
    return meterlink::TransferTimeMs(comm_->BaudRate(), comm_->DataBits(), comm_->Parity(), comm_->StopBits(),
                                     comm_->SizeBufTXD() + comm_->SizeBufRXD())
         + static_cast<int>(comm_->MaxRespTime()) + comm_->TimeOut();
}

QString TCommMeterPort::StatusText(int index) const
{
    return meterlink::PortStatusText(index, comm_ ? comm_->LanguageIndex() : 0);
}

} // namespace zel40
