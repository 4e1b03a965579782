#pragma once
// The ZEL-20 identification request and the test of its answer's serial number line,
// as ZEL_Meter and its serial port search use them.
#include <QByteArray>
#include <QString>

namespace meterlink {

// 68 06 00 01 02 16: identification (command 0x01) for device type 2.
QByteArray MakeIdentifyFrame();

// true when the line is exactly eight characters of "/" and "0" to "9" with "/" as
// its fourth ("123/4567"); the line is then copied to serial, else serial is kept.
bool IsSerialNumberLine(const QString& line, QString& serial);

} // namespace meterlink
