#pragma once
// What the request scheduler needs of the serial port, and that port over the RS232
// component. The main window wires the component's events to the scheduler.
#include <QString>
#include <cstdint>

namespace meterlink {
class TComm32QB;
}

namespace zel40 {

class TMeterPort {
public:
    virtual ~TMeterPort() = default;
    // A port (not the "none" entry) is chosen.
    virtual bool PortChosen() const = 0;
    // Hands a request to the port; false when the port did not take it.
    virtual bool Write(const uint8_t* bytes, int count) = 0;
    // A valid reply arrived: the port forgets the response it awaits and reports
    // status 0 (connected).
    virtual void ReplyArrived() = 0;
    // Brackets every use of the receiver's frame buffer.
    virtual void IncBusy() = 0;
    virtual void DecBusy() = 0;
    // The port's own fixed response time-out (ms).
    virtual uint32_t FixedResponseTimeOut() const = 0;
    // Transfer time of the transmit plus receive buffer sizes at the line's settings,
    // plus the maximum response time and the inter-byte time-out (ms).
    virtual int TransmissionTimeOut() const = 0;
    // The status text of an index in the port's language.
    virtual QString StatusText(int index) const = 0;
};

class TCommMeterPort : public TMeterPort {
public:
    explicit TCommMeterPort(meterlink::TComm32QB* comm) : comm_(comm) {}
    meterlink::TComm32QB* Comm() const { return comm_; }

    bool PortChosen() const override;
    bool Write(const uint8_t* bytes, int count) override;
    void ReplyArrived() override;
    void IncBusy() override;
    void DecBusy() override;
    uint32_t FixedResponseTimeOut() const override;
    int TransmissionTimeOut() const override;
    QString StatusText(int index) const override;

private:
    meterlink::TComm32QB* comm_;
};

} // namespace zel40
