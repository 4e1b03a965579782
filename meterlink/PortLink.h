#pragma once
// What both port components share: the port status index with its texts, the serial
// line-setting types and the transfer time of bytes at a line setting.
#include <QString>
#include <cstdint>

namespace plat {
class SerialPort;
}

namespace meterlink {

// Port status index (the Code of a status event). Above 1: errors.
enum PortStatus {
    psConnected = 0,
    psDisconnected = 1,
    psCommunicationLost = 2,
    psFrameError = 3,
    psCommunicationError = 4,
    psDataError = 5,
    psAccessDenied = 6,
    psBusy = 7,
    psPortNotFound = 8,
    psPortError = 9,
};

// The text of a status index in a language (0 Polish, 1 English); index 9 names the
// serial or the USB port. Empty for an index outside 0..9.
QString PortStatusText(int index, int languageIndex, bool usb = false);

// Serial line settings, as the published property types of the serial component.
enum TBaudRate {
    br000300, br000600, br001200, br002400, br004800, br009600, br014400,
    br019200, br038400, br057600, br115200, br230400, br460800, br921600
};
enum TParityBit { pbNone, pbOdd, pbEven, pbMark, pbSpace };
enum TDataBits { dbFour, dbFive, dbSix, dbSeven, dbEight };
enum TStopBits { sbOne, sbOnePointFive, sbTwo };

uint32_t BaudRateValue(TBaudRate rate);
inline int DataBitsValue(TDataBits bits) { return static_cast<int>(bits) + 4; }

// Bytes per second of a line: baud / bits per character * data bits / 8, rounded
// (halves to even); bits per character = start + data + parity + stop (1, 1.5, 2).
int LineBytesPerSecond(uint32_t baud, int dataBits, bool parity, TStopBits stopBits);

int BytesPerSecond(TBaudRate baud, TDataBits dataBits, TParityBit parity, TStopBits stopBits);
// Milliseconds that `bytes` take on the line, rounded.
int TransferTimeMs(TBaudRate baud, TDataBits dataBits, TParityBit parity, TStopBits stopBits, int bytes);

// The same from an open port's line (9600 8N1 when there is none or it cannot be read).
int BytesPerSecondOfPort(plat::SerialPort* port);
int TransferTimeMsOfPort(plat::SerialPort* port, int bytes);
int BytesInTimeOfPort(plat::SerialPort* port, int ms);

// The USB component's forms: whole-number division (truncated).
int UsbTransferTimeMs(int bytesPerSecond, int bytes);
int UsbBytesInTime(int bytesPerSecond, int ms);

} // namespace meterlink
