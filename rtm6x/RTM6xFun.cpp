#include "RTM6xFun.h"

#include "RTM6xMemory.h"
#include "TavBusFun.h"
#include "ZEL40Fun.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

#include <cstdlib>

namespace rtm6x {

namespace {
const QChar kEnDash(0x2013);
const char* const kSuffixes[5] = {"", "mx", "mn", "CPk", "eq"};
bool IsParam(int code) { return code >= 1 && code <= 4; }
} // namespace

QByteArray MakeFrame(uint8_t command, const uint8_t* data, int length, uint8_t optional, uint8_t device)
{
    if (!optional)
        return meterlink::MakeFrameA(command, device, data, length);
    QByteArray d(1, char(optional));
    if (data && length > 0)
        d.append(reinterpret_cast<const char*>(data), length);
    return meterlink::MakeFrameA(command, device, d);
}

QByteArray MakeFrame(uint8_t command, const QByteArray& data)
{
    return MakeFrame(command, reinterpret_cast<const uint8_t*>(data.constData()), int(data.size()));
}

QChar FreqWeightingLetter(int code) { return code == 0 ? u'A' : code == 1 ? u'C' : u'?'; }
QChar TimeWeightingLetter(int code) { return code == 0 ? u'F' : code == 1 ? u'S' : u'?'; }

uint32_t IntervalMs(int code)
{
    static const uint32_t ms[7] = {100, 1000, 5000, 10000, 15000, 30000, 60000};
    return code >= 0 && code <= 6 ? ms[code] : 1000;
}

QString IntervalText(int code)
{
    if (code < 0 || code > 6)
        return QString(kEnDash);
    const uint32_t ms = IntervalMs(code);
    return ms < 1000 ? QString::number(ms) + QStringLiteral("ms") : QString::number(ms / 1000) + QStringLiteral("s");
}

QString ParamName(int code, bool bars)
{
    if (!IsParam(code))
        return {};
    const QString bar = bars ? QStringLiteral("|") : QString();
    return QStringLiteral("L") + bar + QLatin1String(kSuffixes[code]) + bar;
}

QString ParamList(const std::array<int, 4>& codes)
{
    QString s;
    for (int c : codes) {
        if (!IsParam(c))
            break;
        if (!s.isEmpty())
            s += QStringLiteral(", ");
        s += ParamName(c, true);
    }
    return s.isEmpty() ? QString(kEnDash) : s;
}

QString ChannelName(int channel, const THistoryHeader& header, bool bars)
{
    if (channel < 0 || channel > 3)
        return {};
    const int p = header.Params[static_cast<size_t>(channel)];
    if (!IsParam(p))
        return {};
    QString name;
    if (p != 3)
        name += FreqWeightingLetter(header.FreqWeighting);
    if (p == 1 || p == 2)
        name += TimeWeightingLetter(header.TimeWeighting);
    name += QLatin1String(kSuffixes[p]);
    if (bars)
        name = QLatin1Char('|') + name + QLatin1Char('|');
    return QLatin1Char('L') + name;
}

bool IsLevelValid(int value) { return value >= -32767 && value <= 32766; }

QString LevelText(int decimals, int value)
{
    const int d = std::min(std::abs(decimals), 2);
    if (IsLevelValid(value))
        return zel40::HundredthsText(d, value);
    if (decimals < 0)
        return {};
    QString s = QStringLiteral("---");
    if (d > 0) {
        s += QLocale().decimalPoint();
        while (s.size() < d + 4)
            s += QLatin1Char('-');
    }
    return s;
}

QString HundredthsText(int decimals, int value) { return zel40::HundredthsText(decimals, value); }

int CompareVersion(const QString& a, const QString& b)
{
    if (a.isEmpty() && b.isEmpty())
        return 0;
    const QStringList pa = a.split(QLatin1Char('.')), pb = b.split(QLatin1Char('.'));
    for (qsizetype i = 0;; ++i) {
        QByteArray x = pa.value(i).toLatin1(), y = pb.value(i).toLatin1();
        const qsizetype n = std::max(x.size(), y.size());
        x = x.leftJustified(n, '0');
        y = y.leftJustified(n, '0');
        const int c = x < y ? -1 : x > y ? 1 : 0;
        if (c != 0 || i + 1 >= pa.size() || i + 1 >= pb.size())
            return c;
    }
}

QString DurationText(uint32_t ms, int language)
{
    const uint32_t h = ms / 3600000 % 24, m = ms / 60000 % 60, s = ms / 1000 % 60;
    const QString sec = language == 1 ? QStringLiteral("sec") : QStringLiteral("s");
    if (h != 0)
        return QStringLiteral("%1h %2min").arg(h).arg(m);
    if (m != 0)
        return QStringLiteral("%1min %2").arg(m).arg(s) + sec;
    return QString::number(s) + sec;
}

} // namespace rtm6x
