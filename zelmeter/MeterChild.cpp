#include "MeterChild.h"

#include "Cp1250.h"

#include <optional>

namespace zelmeter {

void TChildState::SetSwitchesFrom(uint32_t mask)
{
    for (int i = 0; i < swCount; ++i)
        send[i] = (mask >> i) & 1u;
}

namespace {
// A decimal number of the whole text (an optional sign, then digits only).
std::optional<long long> Decimal(const QString& text)
{
    bool ok = false;
    const long long v = text.toLongLong(&ok, 10);
    if (!ok || text.trimmed() != text)
        return std::nullopt;
    return v;
}
} // namespace

void ParseCommandLine(const QStringList& params, TChildState& child, TCommandSwitches& sw, uint32_t now)
{
    const QString parentKey = QString::fromLatin1(share::ParentHandleKey);
    const QString maskKey = QString::fromLatin1(share::ChildSendMaskKey);
    for (QString p : params) {
        if (p.compare(QLatin1String("Buf"), Qt::CaseInsensitive) == 0) sw.buf = true;
        if (p.compare(QLatin1String("KeyboardOnly"), Qt::CaseInsensitive) == 0) sw.keyboardOnly = true;
        if (p.compare(QLatin1String("OpenHide"), Qt::CaseInsensitive) == 0) sw.openHide = true;
        if (p.contains(parentKey)) {
            p.remove(0, parentKey.size());
            const qsizetype bar = p.indexOf(QLatin1Char('|'));
            if (bar > 0) {
                const QString id = p.mid(bar + 1);
                p.truncate(bar);
                const auto h = Decimal(p);
                const auto i = Decimal(id);
                // A handle is a positive 32-bit number; an id a signed 32-bit one.
                if (h && i && *h > 0 && *h <= 0xFFFFFFFFLL && *i >= INT32_MIN && *i <= INT32_MAX) {
                    child.parent = static_cast<HWND>(*h);
                    child.childId = static_cast<int32_t>(*i);
                    child.watchdogBase = now ? now : 1;
                } else {
                    child.parent = 0;
                    child.childId = -1;
                    child.watchdogBase = 0;
                }
            }
        }
        if (p.contains(maskKey) && child.sendMask == 0) {
            p.remove(0, maskKey.size());
            const auto m = Decimal(p);
            if (m && *m >= 0 && *m <= 0xFFFFFFFFLL) {
                child.sendMask = static_cast<uint32_t>(*m);
                child.SetSwitchesFrom(child.sendMask);
            }
        }
        if (p.contains(QLatin1String("IconTaskBar"), Qt::CaseInsensitive)) {
            sw.trayMode = true;
            sw.openHide = false;
            p.remove(0, 11);
            sw.trayShow = p.compare(QLatin1String("SHOW"), Qt::CaseInsensitive) == 0;
        }
        if (p.compare(QLatin1String("Serwis"), Qt::CaseInsensitive) == 0) sw.service = true;
    }
    if (child.parent) {
        sw.service = false;
    } else {
        sw.openHide = false;
        child.send[swDeviceList] = child.send[swMultiDeviceList] = child.send[swDeviceInfo] = false;
        child.sendMask &= ~(SendDeviceList | SendMultiDeviceList | SendDeviceInfo);
    }
}

QByteArray DeviceListBlock(const QStringList& items)
{
    return TextBlock(items.join(QStringLiteral("\r\n")));
}

QByteArray MultiDeviceListHalf(const char* kind, const QStringList& items)
{
    QByteArray b;
    for (int i = 0; i < items.size(); ++i) {
        if (i) b.append("\r\n");
        b.append(kind);
        b.append('\0');
        b.append(plat::ToCp1250(items[i]));
    }
    return b;
}

QByteArray MultiDeviceListBlock(const QStringList& usb, const QStringList& rs232)
{
    QByteArray b = MultiDeviceListHalf("USB", usb);
    if (!rs232.isEmpty()) {
        b.append("\r\n");
        b.append(MultiDeviceListHalf("COM", rs232));
    }
    return b;
}

QByteArray ShareStatusBlock(int index, const QString& text)
{
    QByteArray b(4, '\0');
    const uint32_t v = static_cast<uint32_t>(index);
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
    b.append(TextBlock(text));
    return b;
}

QByteArray PortTypeBlock(int portType)
{
    return QByteArray(portType == 0 ? "USB" : "COM", 4);
}

std::optional<TShareStatus> ReadShareStatus(const QByteArray& block)
{
    if (block.size() < 5)
        return std::nullopt;
    TShareStatus s;
    const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
    s.index = static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
    s.text = BlockText(block.mid(4));
    return s;
}

} // namespace zelmeter
