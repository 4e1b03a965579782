#include "ZiruvavSampleRules.h"

#include <cmath>

#include "ZiruvavChartMath.h"
#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavLevels.h"

namespace ziruvav {

namespace {

bool IsValueType(int type) { return type == 0 || type == 3 || type == 5 || type == 8; }

// The whole number nearest to x, halves to even.
int64_t Nearest(double x) { return int64_t(std::nearbyint(x)); }

// The record of a stored index in the unit's block, or none when it does not lie wholly
// inside the block.
const uint8_t* StoredRecord(const TData& unit, int32_t i)
{
    const qint64 size = HistoryRecordSize(unit.BlockData());
    const qint64 at = hist::HeaderSize + qint64(i) * size;
    return i >= 0 && size > 0 && at + size <= qint64(unit.BlockSize()) ? unit.BlockData() + at : nullptr;
}

} // namespace

TSampleRule SampleRuleOfItem(const QString& name)
{
    static const struct {
        const char* name;
        TSampleRule rule;
    } items[] = {
        {"MenuSampleCutUnder", TSampleRule::Under},       {"MenuSampleCutOver", TSampleRule::Over},
        {"MenuSampleCutUnderVal", TSampleRule::Below},    {"MenuSampleCutOverVal", TSampleRule::Above},
        {"MenuSampleCutMark", TSampleRule::CutBetween},   {"MenuSampleCutOutMark", TSampleRule::CutOutside},
        {"MenuSampleUseMark", TSampleRule::UseBetween},   {"MenuSampleUseOutMark", TSampleRule::UseOutside},
        {"MenuSampleUseAll", TSampleRule::UseAll},        {"MenuUseAllBand", TSampleRule::UseAllBands},
    };
    for (const auto& i : items)
        if (name == QLatin1String(i.name))
            return i.rule;
    return TSampleRule::None;
}

bool IsSkipRule(TSampleRule r)
{
    return r == TSampleRule::Under || r == TSampleRule::Over || r == TSampleRule::Below || r == TSampleRule::Above
           || r == TSampleRule::CutBetween || r == TSampleRule::CutOutside;
}

bool IsMarkerRule(TSampleRule r)
{
    return r == TSampleRule::CutBetween || r == TSampleRule::CutOutside || r == TSampleRule::UseBetween
           || r == TSampleRule::UseOutside;
}

double SpectrumParameterLevel(const uint8_t* record, int parameter, int bands)
{
    double sum = 0;
    bool any = false;
    for (int b = 0; b < bands; ++b) {
        const int16_t v = GetI16(record + 1 + 2 * (parameter * bands + b));
        if (IsLevelSet(v)) {
            sum += LevelEnergy(v);
            any = true;
        }
    }
    double db = 0;
    if (!any || !EnergyToDb(sum, &db))
        return -32768.0;
    return db;
}

TSampleRuleResult ApplySampleRule(TData& unit, TSampleRule rule, double threshold)
{
    TSampleRuleResult result;
    if (rule == TSampleRule::None)
        return result;
    const int32_t count = unit.RecordCount();
    if (unit.IsHistory()) {
        int32_t left = 0, right = count - 1;
        bool apply = true;
        if (IsMarkerRule(rule)) {
            left = unit.CursorA();
            right = unit.CursorB();
            apply = left >= 0 && right >= 0 && left < count && right < count && left < right;
        } else {
            apply = left < right;
        }
        const int type = unit.BlockType();
        const int bands = IsBandType(type) ? BandCountOfType(type) : 1;
        const int params = unit.ParameterCount();
        const uint8_t* codes = unit.BlockData() + hist::Params;
        const bool valueRule = rule == TSampleRule::Under || rule == TSampleRule::Over || rule == TSampleRule::Below
                               || rule == TSampleRule::Above;
        const int64_t limit10 = Nearest(threshold * 10);
        const int recordSize = HistoryRecordSize(unit.BlockData());
        const int usable = std::min(params, (recordSize - 1) / (2 * bands));
        const bool shown = unit.ShowSkipped() != 0;
        for (int32_t i = 0; apply && i < count; ++i) {
            const bool old = unit.IsRecordUsed(i);
            bool now = old;
            bool byRule = false;
            if (valueRule) {
                const uint8_t* rec = StoredRecord(unit, i);
                bool hit = false;
                for (int j = 0; rec && !hit && j < usable; ++j) {
                    const int code = codes[j];
                    if (rule == TSampleRule::Over) {
                        hit = (rec[0] & 1) != 0;
                    } else if (IsBandType(type)) {
                        const double x = SpectrumParameterLevel(rec, j, bands);
                        if (rule == TSampleRule::Under)
                            hit = LevelRangeState(RoundToLevel(x * 10), unit, code - 1) < 0;
                        else if (rule == TSampleRule::Below)
                            hit = Nearest(x * 10) < limit10;
                        else
                            hit = Nearest(x * 10) > limit10;
                    } else if (IsValueType(type)) {
                        const int16_t v = GetI16(rec + 1 + 2 * j);
                        if (rule == TSampleRule::Under)
                            hit = LevelRangeState(v, unit, code - 1) < 0;
                        else if (rule == TSampleRule::Below)
                            hit = v < limit10;
                        else
                            hit = v > limit10;
                    }
                }
                if (hit) {
                    now = false;
                    byRule = true;
                }
            } else {
                const bool between = i >= left && i <= right;
                switch (rule) {
                case TSampleRule::CutBetween:
                case TSampleRule::CutOutside:
                    if (between == (rule == TSampleRule::CutBetween)) {
                        byRule = old;
                        now = false;
                    }
                    break;
                case TSampleRule::UseBetween:
                case TSampleRule::UseOutside:
                    if (between == (rule == TSampleRule::UseBetween))
                        now = true;
                    break;
                case TSampleRule::UseAll:
                    now = true;
                    break;
                default:
                    break;
                }
            }
            if (now != old && unit.SetRecordUsed(i, now)) {
                result.RecordsChanged = true;
                if (!shown || byRule)
                    ++result.Skipped;
            }
        }
    }
    if (rule == TSampleRule::UseAll || (rule == TSampleRule::UseAllBands && IsBandType(unit.BlockType())))
        result.BandsChanged = unit.UseAllBands();
    return result;
}

QString SkipReportText(int n, int lang)
{
    if (lang == 1)
        return n == 0 ? QStringLiteral("Nothing to skip.")
                      : QStringLiteral("Skipped %1 %2.").arg(n).arg(n == 1 ? QStringLiteral("sample") : QStringLiteral("samples"));
    if (n == 0)
        return QStringLiteral("Nie znaleziono próbek do pominięcia.");
    QString noun;
    if (n == 1) {
        noun = QStringLiteral("próbkę");
    } else {
        int r = n > 100 ? n % 100 : n;
        if (r >= 11 && r <= 20) {
            noun = QStringLiteral("próbek");
        } else {
            if (r > 10)
                r %= 10;
            noun = r >= 2 && r <= 4 ? QStringLiteral("próbki") : QStringLiteral("próbek");
        }
    }
    return QStringLiteral("Pominięto %1 %2.").arg(n).arg(noun);
}

QString MarkerTimeText(TDateTime t, uint32_t intervalMs)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, &y, &mo, &d, &h, &mi, &s, &ms);
    const QString ts(DataTimeSeparator()), ds(DataDateSeparator());
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString text = two(h) + ts + two(mi) + ts + two(s);
    if (intervalMs < 1000)
        text += QLatin1Char('.') + QString::number(ms / 100);
    return text + QLatin1Char(' ') + two(d) + ds + two(mo) + ds + QString::number(y);
}

namespace {

// A duration as hours (not limited to 24), minutes and seconds, with tenths below a
// 1-s interval.
QString DurationText(int64_t ms, uint32_t intervalMs)
{
    const QString ts(DataTimeSeparator());
    const auto two = [](int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString text = two(ms / 3600000) + ts + two(ms % 3600000 / 60000) + ts + two(ms % 60000 / 1000);
    if (intervalMs < 1000)
        text += QLatin1Char('.') + QString::number(ms % 1000 / 100);
    return text;
}

} // namespace

QStringList MarkerInfoLines(TData& unit, int lang, const std::function<int(const QString&)>& width)
{
    const int32_t l = unit.CursorA(), r = unit.CursorB(), count = unit.RecordCount();
    if (l < 0 || r < 0 || l >= r || r >= count)
        return {};
    const bool en = lang == 1;
    int32_t used = 0;
    for (int32_t i = l; i <= r; ++i)
        used += unit.IsRecordUsed(i) ? 1 : 0;
    const uint32_t interval = unit.IntervalMs();
    const TDateTime start = unit.StartTime();
    const QString dateTime = en ? QStringLiteral("        date/time: ") : QStringLiteral("        data, czas: ");
    const QString sample = en ? QStringLiteral("        sample number: ") : QStringLiteral("        numer próbki: ");
    const QString with = en ? QStringLiteral("        with skipped samples: ") : QStringLiteral("        z pominiętymi próbkami: ");
    const QString without =
        en ? QStringLiteral("        without skipped samples: ") : QStringLiteral("        bez pominiętych próbek: ");
    const std::pair<QString, QString> rows[12] = {
        {en ? QStringLiteral("Left marker ") : QStringLiteral("Kursor lewy "), QString()},
        {dateTime, MarkerTimeText(start + double(l) * interval / MsPerDay, interval)},
        {sample, QString::number(l + 1) + QLatin1Char('/') + QString::number(count)},
        {en ? QStringLiteral("Right marker ") : QStringLiteral("Kursor prawy "), QString()},
        {dateTime, MarkerTimeText(start + double(r) * interval / MsPerDay, interval)},
        {sample, QString::number(r + 1) + QLatin1Char('/') + QString::number(count)},
        {en ? QStringLiteral("Measure duration between markers ") : QStringLiteral("Czas pomiaru między kursorami "), QString()},
        {with, DurationText(int64_t(interval) * (r - l + 1), interval)},
        {without, DurationText(int64_t(interval) * used, interval)},
        {en ? QStringLiteral("Samples count between markers ") : QStringLiteral("Ilość próbek pomiarowych między kursorami "),
         QString()},
        {with, QString::number(r - l + 1)},
        {without, QString::number(used)},
    };
    int widest = 0;
    for (const auto& row : rows)
        widest = std::max(widest, width(row.first));
    QStringList lines;
    for (const auto& row : rows) {
        QString label = row.first;
        while (width(label) < widest)
            label += QLatin1Char(' ');
        lines << label + QLatin1Char('\t') + row.second;
    }
    return lines;
}

bool GoToTest(TData& unit, const uint8_t* record, TGoToKind kind, int* row)
{
    switch (kind) {
    case TGoToKind::Over:
        return (record[0] & 1) != 0;
    case TGoToKind::Used:
        return (record[0] & hist::SkippedBit) == 0;
    case TGoToKind::Skipped:
        return (record[0] & hist::SkippedBit) != 0;
    case TGoToKind::Under: {
        const int type = unit.BlockType();
        if (!IsBandType(type) && !IsValueType(type))
            return false;
        const int bands = IsBandType(type) ? BandCountOfType(type) : 1;
        const int recordSize = HistoryRecordSize(unit.BlockData());
        const int params = std::min<int>(unit.ParameterCount(), (recordSize - 1) / (2 * bands));
        for (int j = 0; j < params; ++j) {
            const int code = unit.BlockData()[hist::Params + j];
            const int16_t level = IsBandType(type) ? RoundToLevel(SpectrumParameterLevel(record, j, bands) * 10)
                                                   : GetI16(record + 1 + 2 * j);
            if (LevelRangeState(level, unit, code - 1) < 0) {
                if (row)
                    *row = j;
                return true;
            }
        }
        return false;
    }
    }
    return false;
}

int32_t FindGoToSample(TData& unit, int32_t from, bool backwards, TGoToKind kind, int* row)
{
    const TViewBlock view = unit.ViewBlock();
    if (!view.data || view.size < hist::HeaderSize)
        return -1;
    const qint64 size = HistoryRecordSize(view.data);
    if (size <= 0)
        return -1;
    const int32_t count = int32_t(std::min<qint64>(view.recordCount, (view.size - hist::HeaderSize) / size));
    const int step = backwards ? -1 : 1;
    for (int32_t i = from + step; i >= 0 && i < count; i += step)
        if (GoToTest(unit, view.data + hist::HeaderSize + qint64(i) * size, kind, row))
            return i;
    return -1;
}

} // namespace ziruvav
