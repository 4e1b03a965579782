#pragma once
// One open serial device (a termios tty), in place of the system's COM port handle.
//
// The port is opened for reading and writing and held exclusively: while one program
// (or one component) has it open, a second open is refused as access denied. Any baud
// rate may be asked for; rates outside the kernel's table are set through its
// custom-rate call. The modem lines of a device that has none (a pseudo-terminal) read
// as on and take any setting.
//
// The port is used from several threads at once: one waits for events and reads, one
// writes, the owner's thread sets lines and purges. Interrupt() wakes the waiting
// calls for good; it is how the owner stops its threads before it closes the port.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

enum class SerialParity { None, Odd, Even, Mark, Space };
enum class SerialStopBits { One, OnePointFive, Two };

struct SerialLineSettings {
    uint32_t baudRate = 9600;
    int dataBits = 8;                      // 5 to 8
    SerialParity parity = SerialParity::None;
    SerialStopBits stopBits = SerialStopBits::One;
    bool ctsOutFlow = false;               // output waits for CTS (with RTS as handshake)
    bool dsrOutFlow = false;               // output waits for DSR (with DTR as handshake)
    int dtrControl = 0;                    // 0 off, 1 on, 2 handshake
    int rtsControl = 0;                    // 0 off, 1 on, 2 handshake, 3 toggle
    bool operator==(const SerialLineSettings&) const = default;
};

enum class SerialOpenError { None, AccessDenied, AlreadyExists, NotFound, Other };

// Events WaitEvent reports (a bit set; 0: the time ran out or the wait was interrupted).
enum SerialEvent : unsigned {
    SerialRxChar = 1,     // bytes are waiting
    SerialBreak = 2,      // a break came on the line
    SerialLineError = 4,  // framing, parity or overrun error
    SerialHangup = 8,     // the device went away
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Line settings; false when the device refuses them (e.g. 4 data bits).
    virtual bool SetLine(const SerialLineSettings& line) = 0;
    virtual bool GetLine(SerialLineSettings& line) const = 0;
    // Sizes of the driver's buffers, as far as the device lets them be chosen.
    virtual bool SetBuffers(int rxBytes, int txBytes) { (void)rxBytes; (void)txBytes; return true; }

    // Waits up to timeoutMs (< 0: no limit) for an event; 0 when none came or after Interrupt().
    virtual unsigned WaitEvent(int timeoutMs) = 0;
    virtual int BytesWaiting() = 0;                   // -1 when the device is gone
    virtual int Read(uint8_t* to, int max) = 0;       // at once, what has arrived; -1 on error
    // Writes up to n bytes, waiting up to timeoutMs for room; the count written, -1 on error.
    virtual int Write(const uint8_t* from, int n, int timeoutMs) = 0;
    virtual void Purge(bool rx, bool tx) = 0;
    virtual void Interrupt() = 0;

    virtual bool SetRts(bool on) = 0;
    virtual bool SetDtr(bool on) = 0;
    virtual bool Cts() = 0;
    virtual bool Dsr() = 0;
};

// Opens the device at devicePath; nullptr with the reason when that fails.
std::unique_ptr<SerialPort> OpenSerialPort(const QString& devicePath, SerialOpenError* error);

// Tests put a fake in place of the real devices; an empty function restores them.
using SerialPortOpener = std::function<std::unique_ptr<SerialPort>(const QString& devicePath, SerialOpenError* error)>;
void SetSerialPortOpener(SerialPortOpener opener);

} // namespace plat
