#include "RTM6xFun.h"

#include "RTM6xMemory.h"
#include "TavBusFun.h"
#include "ZEL40Fun.h"
#include "ZiruvavDefs.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <cstdlib>
#include <vector>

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

uint32_t DownloadRemainingMs(uint32_t start, uint32_t now, uint32_t received, uint32_t toFetch)
{
    if (received == 0)
        return 0;
    const double elapsed = double(uint32_t(now - start));
    const double left = std::round(elapsed * double(toFetch) / double(received)) - elapsed + 500;
    return uint32_t(std::clamp(left, 0.0, double(UINT32_MAX)));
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

// ---------------------------------------------------------------- text files

namespace {

using ziruvav::TextPair;

const TextPair kCellWord{"Komórka nr ", "Cell no "};
const TextPair kMeterType{"Typ miernika", "Meter type"};
const TextPair kSerial{"Numer seryjny", "Serial number"};
const TextPair kDateTime{"Data/czas", "Date/time"};
const TextPair kMeasTime{"Czas pomiaru", "Meas duration"};
const TextPair kInterval{"Okres rejestracji", "Registration interval"};
const TextPair kStart{"Start rejestracji", "Registration start"};
const TextPair kDuration{"Czas trwania rejestracji", "Registration duration"};
const TextPair kRefLevel{"Poziom referencyjny", "Reference level"};
const TextPair kCalFactor{"Współczynnik kalibracji", "Calibration factor"};
const TextPair kParameters{"Parametry", "Parameters"};
const TextPair kMeasWord{"POMIAR", "MEAS"};
const TextPair kYes{"TAK", "YES"};
const TextPair kNo{"NIE", "NO"};
const QString kTab = QStringLiteral("\t");
const QString kCrLf = QStringLiteral("\r\n");

QString YesNo(int language, int value) { return (value != 0 ? kYes : kNo).Pick(language); }
QString Dec2(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
QString Db(int decimals, int value) { return LevelText(decimals, value) + QStringLiteral(" dB"); }

// The eight level names of a measurement: L F T, L F T mx, L F T mn, LCPk, LCMPk,
// L F eq1s, L F eq, L F E.
std::array<QString, 8> LevelNames(int freq, int time)
{
    const QString f(FreqWeightingLetter(freq)), ft = f + TimeWeightingLetter(time);
    return {"L" + ft, "L" + ft + "mx", "L" + ft + "mn", QStringLiteral("LCPk"), QStringLiteral("LCMPk"),
            "L" + f + "eq1s", "L" + f + "eq", "L" + f + "E"};
}

// Seconds between two records of a history (code 0: a record spans one second).
uint32_t StepSeconds(int interval) { return interval == 0 ? 1 : IntervalMs(interval) / 1000; }

// The start of a history as a date and time; invalid when the fields are no date.
QDateTime StartOf(const THistoryHeader& h)
{
    const QDate d(h.Year, h.Month, h.Day);
    const QTime t(h.Hour, h.Minute, h.Second);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, QTimeZone::utc());
}

QString StampText(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    return FieldDateTimeText(d.day(), d.month(), d.year(), c.hour(), c.minute(), c.second());
}

QString StartText(const THistoryHeader& h)
{
    return FieldDateTimeText(h.Day, h.Month, h.Year, h.Hour, h.Minute, h.Second);
}

QString ChannelNames(const THistoryHeader& h, const QString& joint)
{
    QStringList names;
    for (int c = 0; c < h.Channels(); ++c)
        names << ChannelName(c, h, false);
    return names.join(joint);
}

// Label and value rows, each label padded with blanks until its width in the font
// exceeds the widest label's by half a blank, then a TAB and the value.
QString AlignedRows(const std::vector<std::pair<QString, QString>>& rows, const QFont& font)
{
    const QFontMetrics fm(font);
    int widest = 0;
    for (const auto& r : rows)
        widest = std::max(widest, fm.horizontalAdvance(r.first));
    const int limit = widest + fm.horizontalAdvance(QLatin1Char(' ')) / 2;
    QStringList lines;
    for (const auto& r : rows) {
        QString label = r.first;
        while (fm.horizontalAdvance(label) <= limit)
            label += QLatin1Char(' ');
        lines << label + kTab + r.second;
    }
    return lines.join(kCrLf);
}

QString SerialYear(const TMeterIdent& m) { return zel40::SerialYearText(m.Serial, m.Year); }

} // namespace

QString CellWord(int language) { return kCellWord.Pick(language); }

QString FieldDateTimeText(int day, int month, int year, int hour, int minute, int second)
{
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(Dec2(day), Dec2(month), QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')), Dec2(hour),
             Dec2(minute), Dec2(second));
}

QString MeasFileHeader(int language, int freq, int time)
{
    QStringList c{CellWord(language), kMeterType.Pick(language), kSerial.Pick(language), kDateTime.Pick(language),
                  kMeasTime.Pick(language)};
    for (const QString& n : LevelNames(freq, time))
        c << n + QStringLiteral(" [dB]");
    c << QStringLiteral("OVER") << QStringLiteral("CAL REF [dB]") << QStringLiteral("CAL K [dB]");
    return c.join(kTab);
}

QString MeasFileLine(int language, const TMemoryEntry& e, const TMeterIdent& meter)
{
    const TMemoryCell& m = e.Measurement;
    QStringList c{QString::number(e.Cell), meter.Model, SerialYear(meter),
                  FieldDateTimeText(m.Day, m.Month, m.Year, m.Hour, m.Minute, m.Second),
                  zel40::ElapsedTimeText(m.Duration)};
    for (int v : {m.L, m.Lmx, m.Lmn, m.LCPk, m.LCMPk, m.Leq1s, m.Leq, m.LE})
        c << LevelText(-1, v);
    c << YesNo(language, m.OverMeas) << LevelText(-2, m.CalLevel) << LevelText(-2, m.CalFactor);
    return c.join(kTab);
}

QString HistFileHeader(int language, const THistoryHeader& h, const TMeterIdent& meter)
{
    const uint32_t seconds = uint32_t(std::min<uint64_t>(uint64_t(h.Records) * StepSeconds(h.Interval), 0xFFFFFFFFu));
    QStringList lines{
        CellWord(language) + kTab + QString::number(h.Number),
        kMeterType.Pick(language) + kTab + meter.Model,
        kSerial.Pick(language) + kTab + SerialYear(meter),
        kInterval.Pick(language) + kTab + IntervalText(h.Interval),
        kStart.Pick(language) + kTab + StartText(h),
        kDuration.Pick(language) + kTab + zel40::ElapsedTimeText(seconds),
        kRefLevel.Pick(language) + kTab + Db(2, h.CalLevel),
        kCalFactor.Pick(language) + kTab + Db(2, h.CalFactor),
        QString(),
    };
    QStringList columns{kDateTime.Pick(language), QStringLiteral("OVER")};
    for (int c = 0; c < h.Channels(); ++c)
        columns << ChannelName(c, h, false) + QStringLiteral(" [dB]");
    lines << columns.join(kTab);
    return lines.join(kCrLf);
}

QString HistFileRow(int language, const THistoryHeader& h, const QByteArray& records, uint32_t i)
{
    if (i >= h.Records || h.RecordSize == 0)
        return {};
    const int channels = h.Channels();
    const int samples = h.SamplesPerRecord();
    const int sampleSize = 1 + 2 * channels;
    const qint64 at = qint64(i) * h.RecordSize;
    if (samples * sampleSize > h.RecordSize || at + h.RecordSize > records.size())
        return {};
    const QDateTime start = StartOf(h);
    const uint64_t base = uint64_t(i) * StepSeconds(h.Interval);
    QStringList lines;
    for (int k = 0; k < samples; ++k) {
        QString stamp;
        if (start.isValid()) {
            const QDateTime t = start.addSecs(qint64(base));
            stamp = StampText(t);
            if (h.Interval == 0)
                stamp += QLatin1Char('.') + QString::number(k);
        } else {
            stamp = zel40::ElapsedTimeText(uint32_t(base));
            if (h.Interval == 0)
                stamp += QLatin1Char('.') + QString::number(k);
        }
        const qint64 s = at + qint64(k) * sampleSize;
        QString line = stamp + kTab + YesNo(language, uint8_t(records[s]));
        for (int c = 0; c < channels; ++c)
            line += kTab + LevelText(-1, int16_t(Le16(records, int(s + 1 + 2 * c))));
        lines << line;
    }
    return lines.join(kCrLf);
}

QString MeasPreviewText(int language, const TCellItem& item, const QFont& font)
{
    const TMemoryCell& m = item.Entry.Measurement;
    const auto n = LevelNames(m.FreqWeighting, m.TimeWeighting);
    const int v[8] = {m.L, m.Lmx, m.Lmn, m.LCPk, m.LCMPk, m.Leq1s, m.Leq, m.LE};
    std::vector<std::pair<QString, QString>> rows{
        {CellWord(language), QString::number(item.Entry.Cell)},
        {kMeterType.Pick(language), item.Meter.Model},
        {kSerial.Pick(language), SerialYear(item.Meter)},
        {kDateTime.Pick(language), FieldDateTimeText(m.Day, m.Month, m.Year, m.Hour, m.Minute, m.Second)},
        {kMeasTime.Pick(language), zel40::ElapsedTimeText(m.Duration)},
    };
    for (int i = 0; i < 8; ++i)
        rows.emplace_back(n[size_t(i)], Db(1, v[i]));
    rows.emplace_back(QStringLiteral("OVER(1s)"), YesNo(language, m.Over1s));
    rows.emplace_back(QStringLiteral("OVER(") + kMeasWord.Pick(language) + QLatin1Char(')'), YesNo(language, m.OverMeas));
    rows.emplace_back(kRefLevel.Pick(language), Db(2, m.CalLevel));
    rows.emplace_back(kCalFactor.Pick(language), Db(2, m.CalFactor));
    return AlignedRows(rows, font);
}

QString HistPreviewText(int language, const THistoryItem& item, const QFont& font)
{
    const THistoryHeader& h = item.Header;
    const uint32_t seconds = uint32_t(std::min<uint64_t>(uint64_t(h.Records) * StepSeconds(h.Interval), 0xFFFFFFFFu));
    const std::vector<std::pair<QString, QString>> rows{
        {CellWord(language), QString::number(h.Number)},
        {kMeterType.Pick(language), item.Meter.Model},
        {kSerial.Pick(language), SerialYear(item.Meter)},
        {kInterval.Pick(language), IntervalText(h.Interval)},
        {kStart.Pick(language), StartText(h)},
        {kDuration.Pick(language), zel40::ElapsedTimeText(seconds)},
        {kRefLevel.Pick(language), Db(2, h.CalLevel)},
        {kCalFactor.Pick(language), Db(2, h.CalFactor)},
        {kParameters.Pick(language), ChannelNames(h, QStringLiteral(", "))},
    };
    return AlignedRows(rows, font);
}

QString MeasFileName(int language, const TMemoryEntry& e)
{
    const TMemoryCell& m = e.Measurement;
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
        .arg(language == 1 ? QStringLiteral("M") : QStringLiteral("P"),
             QStringLiteral("%1").arg(m.Year, 4, 10, QLatin1Char('0')), Dec2(m.Month), Dec2(m.Day), Dec2(m.Hour),
             Dec2(m.Minute), Dec2(m.Second));
}

QString GroupFileName(int language, int freq, int time)
{
    return (language == 1 ? QStringLiteral("Measures_L") : QStringLiteral("Pomiary_L")) + FreqWeightingLetter(freq) +
           TimeWeightingLetter(time);
}

QString HistFileName(const THistoryHeader& h)
{
    return QStringLiteral("H %1 %2 %3 %4 %5 %6")
        .arg(QStringLiteral("%1").arg(h.Year, 4, 10, QLatin1Char('0')), Dec2(h.Month), Dec2(h.Day), Dec2(h.Hour),
             Dec2(h.Minute), Dec2(h.Second));
}

QString TextFileFilter(int language)
{
    return language == 1 ? QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*")
                         : QStringLiteral("Pliki tekstowe (*.txt)|*.txt|Wszystkie pliki (*.*)|*.*");
}

} // namespace rtm6x
