#pragma once
// The ZEL-20 request layer: the request frames ZEL_Meter builds, the interpretation of
// the replies its main window receives, and the scheduler that sends the five
// background requests (identification, serial number, configuration, SLAVE flag,
// display) one at a time and retries them.
//
// Every request is a kind-A frame for device type 2:
//   0x68, length (LE16, counting every byte), command, 0x02, data, 0x16.
// The layer writes through a writer given by its owner (the main window hands the
// bytes to the port component of the current port type). Everything runs on the
// main thread.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "Zel20Identify.h"

namespace zelmeter {

constexpr uint8_t kZel20DeviceType = 2;
// Firmware numbers from this one on are the newer firmware (serial number command,
// serial number as the last identification line, SLAVE flag).
constexpr int kNewFirmware = 220019;

// The guard texts in front of the data of the protected commands: 14 characters
// (configuration read and write) and 7 characters (FLASH test, serial number write,
// battery calibration), each followed by NUL in the frame.
extern const char kConfigGuard[15];
extern const char kServiceGuard[8];
// The two texts of the identification reply that mark the distributor's edition.
extern const char kDistributorText1[];
extern const char kDistributorText2[];

// Request and reply command codes.
enum Zel20Command : uint8_t {
    cmdIdentify = 0x01,
    cmdKey = 0x02,
    cmdDisplay = 0x03,
    cmdSlaveFlag = 0x0F,
    cmdBattery = 0x62,
    cmdFlashTest = 0x63,
    cmdSerialNumber = 0x64,
    cmdSerialNumberWrite = 0x65,
    cmdConfigRead = 0x70,
    cmdConfigWriteFirst = 0x71,
    cmdConfigWriteSecond = 0x72,
    replyIdentify = 0x81,
    replyDisplay = 0x83,
    replySlaveFlag = 0x8F,
    replyBattery = 0xE2,
    replySerialNumber = 0xE4,
    replySerialNumberWritten = 0xE5,
    replyConfig = 0xF0,
    replyConfigWritten = 0xF2,
};

// --- frame builders (pure) ---
// 0x68, length, command, 0x02, data, 0x16.
QByteArray MakeZel20Frame(uint8_t command, const QByteArray& data = {});
using meterlink::IsSerialNumberLine;
using meterlink::MakeIdentifyFrame;              // 68 06 00 01 02 16
QByteArray MakeBareFrame(uint8_t command);       // 68 06 00 cmd 02 16
QByteArray MakeKeyFrame(uint8_t key);            // 68 07 00 02 02 key 16
QByteArray MakeDisplayRequestFrame();            // 68 06 00 03 02 16
QByteArray MakeSlaveFlagFrame(uint8_t flag);     // 68 07 00 0F 02 flag 16
QByteArray MakeSerialNumberRequestFrame();       // 68 06 00 64 02 16
QByteArray MakeConfigurationReadFrame();         // 0x70, guard, NUL (21 bytes)
QByteArray MakeConfigurationWriteFirstFrame();   // 0x71, guard, NUL (21 bytes)
QByteArray MakeConfigurationWriteSecondFrame(uint8_t value); // 0x72, guard, NUL, value (22)
QByteArray MakeFlashTestFrame();                 // 0x63, guard, NUL (14 bytes)
QByteArray MakeSerialNumberWriteFrame(const QString& text);  // 0x65, guard, NUL, text, NUL
QByteArray MakeBatteryCalibrationFrame(float gain, float offset); // 0x62, guard, NUL, gain, offset (22)

// A version line ("Ver. 2.20.019") gives true with the untrimmed line and the number
// of its digits taken together (220019); a number whose digits do not convert keeps
// its value. Anything else gives false and leaves both outputs.
bool ParseFirmwareLine(const QString& line, QString& firmwareLine, int& number);
// A NUL-ended text of a reply from `from`, never read past the byte before the end byte.
QString ReplyText(const uint8_t* frame, int length, int from);

// --- scheduler ---
struct TPendingRequest {
    bool Pending = false;
    int32_t Tries = 0;
    bool RetryAfterLoss = false;
    void Reset() { *this = TPendingRequest(); }
};

// The five background requests in their priority order.
enum RequestKind { rqIdentification, rqSerialNumber, rqConfiguration, rqSlaveFlag, rqDisplay, rqCount };

// What the main window keeps of the meter's answers.
struct TMeterIdent {
    QString identText;        // the identification lines joined by CR LF
    QString firmwareLine;
    int firmwareNumber = 0;
    QString serialNumber;
    int configByte = -1;      // -1 until read
    int lastScreen = -1;      // -1 until a display frame arrived
    bool distributorEdition = false;
};

class TZel20Requests {
public:
    using Writer = std::function<void(const QByteArray& frame)>;
    // Sleeps between the two configuration frames (tests replace it).
    using Sleeper = std::function<void(int ms)>;

    TZel20Requests();
    void SetWriter(Writer w) { writer_ = std::move(w); }
    void SetSleeper(Sleeper s) { sleeper_ = std::move(s); }

    std::array<TPendingRequest, rqCount> Records;
    TMeterIdent Ident;

    // Program start: identification, configuration and display pending.
    void ResetAtStart();
    // The chosen device changed: all reset; identification, configuration and display
    // pending, the serial number too while the service window is open. The
    // identification data are emptied (configuration byte and last screen kept).
    void ResetForDeviceChange(bool serviceWindowOpen);
    void ClearIdentification();

    // Background requests: build, write and count a try.
    void RequestIdentification();
    void RequestSerialNumber();
    void RequestConfiguration();
    void SendSlaveFlag(uint8_t flag);
    void RequestDisplay();
    // Other commands: build and write, no record touched.
    void SendKey(uint8_t key);
    void SendBareCommand(uint8_t command);
    void SendBatteryCalibration(float gain, float offset);
    void WriteConfiguration(uint8_t value);   // 0x71, 250 ms, 0x72
    void WriteSerialNumber(const QString& text);
    void RequestFlashTest();

    // One scheduler step: the first wanted request goes out, then every record with
    // five tries or more is no longer pending.
    void SendPendingRequest();
    // Port status 2 (communication lost): pending records that ran out of tries stay
    // wanted, then one step.
    void CommunicationLost();

    // Replies (whole frames of device type 2).
    struct IdentResult {
        bool serialNumberSet = false;  // the last line became the serial number
        bool textNotEmpty = false;     // the meter information may be shown
        bool drawStartScreen = false;  // the last screen is 0: draw the start screen
        QByteArray deviceInfo;         // offset 5 up to the end byte (DeviceInfo block)
    };
    IdentResult HandleIdentification(const uint8_t* frame, int length);
    void HandleSerialNumber(const uint8_t* frame, int length);
    void HandleConfiguration(const uint8_t* frame, int length, bool serviceWindowOpen);
    void HandleSlaveFlag(const uint8_t* frame, int length);
    void HandleDisplay(const uint8_t* frame, int length);

private:
    void Write(const QByteArray& frame);
    void Send(RequestKind kind);
    Writer writer_;
    Sleeper sleeper_;
};

} // namespace zelmeter
