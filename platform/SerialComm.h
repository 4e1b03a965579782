#pragma once
// The machine's serial ports under COM names (what the SERIALCOMM key lists).
//
// Devices found under /dev (ttyS*, ttyUSB*, ttyACM*, ...) get COM names; a
// user-editable map (settings store, HKEY_CURRENT_USER\SOFTWARE\TAVORIX\Platform\ComPorts,
// value name = COM name, string value = device path) adds or overrides entries,
// so that a pseudo-terminal can be a COM port.
#include <QList>
#include <QString>
#include <QStringList>

namespace plat {

struct SerialCommEntry {
    QString valueName;   // the SERIALCOMM value name (the device path here)
    QString comName;     // "COM3"
    QString devicePath;  // "/dev/ttyUSB0"
};

QList<SerialCommEntry> SerialCommPorts();
QString SerialDevicePath(const QString& comName);          // empty when unknown
// The user map: the device under the COM name (any other name of the same device is
// dropped: one device, one name).
bool MapComPort(const QString& comName, const QString& devicePath);
bool UnmapComPort(const QString& comName);
// Drops the name only while it still names the device (not a mapping made since).
bool UnmapComPort(const QString& comName, const QString& devicePath);

// The serial devices of the machine ("/dev/ttyS0", "/dev/ttyUSB0", ...): the entries of
// sysTtyDir that belong to a device (a serial-core port only when it has a UART) and
// exist in devDir.
QStringList SerialDevices(const QString& sysTtyDir = QStringLiteral("/sys/class/tty"),
                          const QString& devDir = QStringLiteral("/dev"));
// The COM names given to the devices and the user map's entries (comName, devicePath;
// valueName unused), by the rules of SerialCommPorts (see platform/README.md).
QList<SerialCommEntry> AssignComNames(const QStringList& devices,
                                      const QList<SerialCommEntry>& userMap);
// The settings key of the user map.
QString ComPortMapKey();

} // namespace plat
