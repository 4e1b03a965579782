#pragma once
// The driver side of the USB port component: the chip maker's USB-serial chips seen
// as a list of devices that can be opened by location id and used as a serial line.
//
// Two implementations: the real one over libftdi (loaded at run time, so that a
// machine without it simply has no USB devices) and a scripted one for tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace meterlink {

// Device type numbers of the chip maker: 0 BM, 1 AM, 2 100AX, 3 unknown, 4 2232C,
// 5 232R, 6 2232H, 7 4232H, 8 232H, 9 X series.
constexpr uint32_t kFtDeviceUnknown = 3;
constexpr uint32_t kFtFlagOpened = 1;          // node flag: open in some program

// One attached device as the driver lists it.
struct FtdiNode {
    uint32_t flags = 0;
    uint32_t type = kFtDeviceUnknown;
    uint32_t locationId = 0;                   // 0: the driver could not identify it
    std::string serialNumber;                  // at most 15 characters
    std::string description;                   // at most 63 characters
};

// Line settings: parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits 0 one,
// 1 one and a half, 2 two.
struct FtdiLine {
    uint32_t baudRate = 115200;
    int dataBits = 8;
    int parity = 0;
    int stopBits = 0;
    bool operator==(const FtdiLine&) const = default;
};

// The EEPROM contents the service window reads and programs.
struct TFtProgramData {
    uint32_t signature1 = 0;
    uint32_t signature2 = 0xFFFFFFFF;
    uint32_t version = 0;
    uint16_t vendorId = 0x0403;
    uint16_t productId = 0x6001;
    std::string manufacturer;
    std::string manufacturerId;
    std::string description;
    std::string serialNumber;
    uint16_t maxPower = 100;                   // mA
    bool pnp = true;
    bool selfPowered = false;
    bool remoteWakeup = false;
    // A BM chip's own settings; defaults as a chip without programmed settings reads.
    bool rev4 = true;                          // a BM-generation chip (its EEPROM layout)
    bool isoIn = false;                        // isochronous IN endpoint
    bool isoOut = false;                       // isochronous OUT endpoint
    bool pullDownEnable = false;               // pull-downs on the I/O pins in suspend
    bool serNumEnable = false;                 // the serial number string is reported
    bool usbVersionEnable = false;             // usbVersion replaces the chip's own
    uint16_t usbVersion = 0x0200;              // BCD: 0x0110 is USB 1.1
    bool operator==(const TFtProgramData&) const = default;
};

// An open device. Read and Write may run at once on two threads; everything else
// is called by one thread at a time.
class FtdiDevice {
public:
    virtual ~FtdiDevice() = default;
    virtual bool SetLine(const FtdiLine& line) = 0;
    virtual bool GetLine(FtdiLine& line) = 0;
    virtual bool SetBuffers(uint32_t rxSize, uint32_t txSize) = 0;
    // Waits up to timeoutMs for bytes and reads what has arrived (at most max).
    // 0 on time-out, -1 when the device failed or is gone.
    virtual int Read(uint8_t* buf, int max, int timeoutMs) = 0;
    // Writes the bytes; the count written, -1 on failure.
    virtual int Write(const uint8_t* buf, int count) = 0;
    // Line errors and breaks seen since the last call (then cleared); false on failure.
    virtual bool TakeLineErrors(bool& lineError, bool& lineBreak) = 0;
    virtual bool Purge(bool receive, bool send) = 0;
    virtual bool GetDeviceInfo(uint32_t& type, uint32_t& id, std::string& serialNumber,
                               std::string& description) = 0;
    virtual bool ReadEE(TFtProgramData& data) = 0;
    virtual bool EraseEE() = 0;
    virtual bool ProgramEE(const TFtProgramData& data) = 0;
};

class FtdiBackend {
public:
    virtual ~FtdiBackend() = default;
    // false when the driver library is missing: no devices, nothing opens.
    virtual bool Available() const = 0;
    // Lists the attached devices; false when the driver could not list them.
    virtual bool List(std::vector<FtdiNode>& nodes) = 0;
    // Opens by location id; nullptr when the device cannot be opened.
    virtual std::unique_ptr<FtdiDevice> Open(uint32_t locationId) = 0;
    // The handler is called on the main thread whenever devices may have come or
    // gone. Returns an id for RemoveChangeHandler. Call both on the main thread.
    virtual int AddChangeHandler(std::function<void()> handler) = 0;
    virtual void RemoveChangeHandler(int id) = 0;
};

// The backend the components of this program use (unless a test set another: libftdi
// with the product ids of the settings value HKEY_CURRENT_USER\SOFTWARE\TAVORIX\USB,
// "UsbProductIds", or the default ids).
std::shared_ptr<FtdiBackend> CurrentFtdiBackend();
void SetFtdiBackend(std::shared_ptr<FtdiBackend> backend);

constexpr uint16_t kFtdiVendorId = 0x0403;
// The product ids looked for by default: 6001 6010 6011 6014 6015.
std::vector<uint16_t> DefaultUsbProductIds();
// Product ids from a text of hexadecimal numbers separated by blanks, commas or
// semicolons ("6001 6015"); an empty or unreadable text gives the default ids.
std::vector<uint16_t> ParseUsbProductIds(const std::string& text);

// The real backend over libftdi: devices of the chip maker's vendor id with the
// given product ids. The kernel's serial driver is detached while a device is open
// and given back when it is closed.
std::shared_ptr<FtdiBackend> MakeLibFtdiBackend(std::vector<uint16_t> productIds);

} // namespace meterlink
