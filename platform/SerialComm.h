#pragma once
// The machine's serial ports under COM names (what the SERIALCOMM key lists).
//
// Devices found under /dev (ttyS*, ttyUSB*, ttyACM*, ...) get COM names; a
// user-editable map (settings store, HKEY_CURRENT_USER\SOFTWARE\TAVORIX\Platform\ComPorts,
// value name = COM name, string value = device path) adds or overrides entries,
// so that a pseudo-terminal can be a COM port.
#include <QList>
#include <QString>

namespace plat {

struct SerialCommEntry {
    QString valueName;   // the SERIALCOMM value name (the device path here)
    QString comName;     // "COM3"
    QString devicePath;  // "/dev/ttyUSB0"
};

QList<SerialCommEntry> SerialCommPorts();
QString SerialDevicePath(const QString& comName);          // empty when unknown
bool MapComPort(const QString& comName, const QString& devicePath); // user map
bool UnmapComPort(const QString& comName);

} // namespace plat
