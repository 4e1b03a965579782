#include "SerialComm.h"

#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>

namespace plat {
namespace {

// "ttyUSB12" -> ("ttyUSB", 12); no trailing digits -> number -1.
struct DeviceName {
    QString base;
    int number = -1;
};

DeviceName SplitDeviceName(const QString& devicePath)
{
    const QString name = QFileInfo(devicePath).fileName();
    qsizetype i = name.size();
    while (i > 0 && name[i - 1].isDigit())
        --i;
    DeviceName d;
    d.base = name.left(i);
    bool ok = false;
    const int n = name.mid(i).toInt(&ok);
    if (ok && i < name.size())
        d.number = n;
    return d;
}

// Built-in ports that lost their own number first, then USB adapters, modems, the rest.
int ClassRank(const QString& base)
{
    if (base == QLatin1String("ttyS"))
        return 0;
    if (base == QLatin1String("ttyUSB"))
        return 1;
    if (base == QLatin1String("ttyACM"))
        return 2;
    return 3;
}

int ComNumber(const QString& comName)
{
    static const QRegularExpression re(QStringLiteral("^COM([0-9]+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(comName);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool ValidComName(const QString& comName)
{
    if (comName.isEmpty() || comName.size() > 255 || comName.contains(QLatin1Char('\\')))
        return false;
    for (QChar c : comName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

} // namespace

QString ComPortMapKey()
{
    return TavorixKey(QStringLiteral("Platform\\ComPorts"));
}

QStringList SerialDevices(const QString& sysTtyDir, const QString& devDir)
{
    QStringList devices;
    const QDir sys(sysTtyDir);
    for (const QString& name : sys.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        const QString entry = sys.filePath(name);
        if (!QFileInfo::exists(entry + QLatin1String("/device")))
            continue;   // virtual terminals, pseudo-terminals, the console
        QFile type(entry + QLatin1String("/type"));
        if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0")
            continue;   // a serial-core port without a UART behind it
        const QString dev = devDir + QLatin1Char('/') + name;
        if (QFileInfo::exists(dev))
            devices.append(dev);
    }
    return devices;
}

QList<SerialCommEntry> AssignComNames(const QStringList& devices, const QList<SerialCommEntry>& userMap)
{
    QList<SerialCommEntry> result;
    QSet<QString> takenCom;   // folded COM names
    QSet<QString> takenDev;
    const auto add = [&](const QString& com, const QString& dev) {
        result.append(SerialCommEntry{dev, com, dev});
        takenCom.insert(com.toCaseFolded());
        takenDev.insert(dev);
    };

    // 1. The user's map comes first: it may give any device any name.
    for (const SerialCommEntry& m : userMap) {
        if (!ValidComName(m.comName) || m.devicePath.isEmpty() || takenDev.contains(m.devicePath)
            || takenCom.contains(m.comName.toCaseFolded()))
            continue;
        add(m.comName, m.devicePath);
    }

    QStringList rest;
    for (const QString& dev : devices)
        if (!takenDev.contains(dev) && !rest.contains(dev))
            rest.append(dev);

    // 2. The built-in ports keep their numbers: ttyS0 is COM1, ttyS1 COM2, ...
    QStringList later;
    for (const QString& dev : rest) {
        const DeviceName d = SplitDeviceName(dev);
        const QString com = QStringLiteral("COM%1").arg(d.number + 1);
        if (d.base == QLatin1String("ttyS") && d.number >= 0 && !takenCom.contains(com.toCaseFolded()))
            add(com, dev);
        else
            later.append(dev);
    }

    // 3. The others take the lowest free numbers, in a fixed order: ttyS whose own
    //    number the map took, ttyUSB, ttyACM, then the rest by name, each by number.
    std::sort(later.begin(), later.end(), [](const QString& a, const QString& b) {
        const DeviceName da = SplitDeviceName(a), db = SplitDeviceName(b);
        const int ra = ClassRank(da.base), rb = ClassRank(db.base);
        if (ra != rb)
            return ra < rb;
        if (da.base != db.base)
            return da.base < db.base;
        if (da.number != db.number)
            return da.number < db.number;
        return a < b;
    });
    int next = 1;
    for (const QString& dev : later) {
        while (takenCom.contains(QStringLiteral("com%1").arg(next)))
            ++next;
        add(QStringLiteral("COM%1").arg(next), dev);
    }

    std::stable_sort(result.begin(), result.end(), [](const SerialCommEntry& a, const SerialCommEntry& b) {
        const int na = ComNumber(a.comName), nb = ComNumber(b.comName);
        if ((na < 0) != (nb < 0))
            return na >= 0;
        return na < nb;
    });
    return result;
}

QList<SerialCommEntry> SerialCommPorts()
{
    QList<SerialCommEntry> map;
    const RegKey key(ComPortMapKey());
    if (key.IsOpen()) {
        for (const QString& com : key.ValueNames()) {
            const auto dev = key.ReadString(com);
            // A mapped device that is gone (a pseudo-terminal closed) is not a port.
            if (dev && QFileInfo::exists(*dev))
                map.append(SerialCommEntry{QString(), com, *dev});
        }
    }
    return AssignComNames(SerialDevices(), map);
}

QString SerialDevicePath(const QString& comName)
{
    for (const SerialCommEntry& e : SerialCommPorts())
        if (e.comName.compare(comName, Qt::CaseInsensitive) == 0)
            return e.devicePath;
    return {};
}

bool MapComPort(const QString& comName, const QString& devicePath)
{
    if (!ValidComName(comName) || !QDir::isAbsolutePath(devicePath))
        return false;
    RegKey key(ComPortMapKey(), true);
    // A device has one name: an older name of it (left by a program that did not end
    // in order, its device number given again since) would be listed first and hide
    // the new one.
    return key.WriteStringAlone(comName, devicePath);
}

bool UnmapComPort(const QString& comName)
{
    RegKey key(ComPortMapKey());
    return key.DeleteValue(comName);
}

bool UnmapComPort(const QString& comName, const QString& devicePath)
{
    return RegKey(ComPortMapKey()).DeleteStringValue(comName, devicePath);
}

} // namespace plat
