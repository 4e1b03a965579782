/*
 * Turns the level words of a history block into a level distribution: one pass counts the samples
 * per 16-bit value, and the counts, cumulative curve, histogram and percentiles all come from that
 * table. Levels are whole tenths of a dB and shares are per mille, so the curves are indexed by
 * tenths above the low limit. A source names a parameter and a stored band, where a band outside
 * the type's range means the Total, summed from the bands in use. The rest supports the display:
 * axis steps, label texts, cursor input, and the mapping between list entries and stored bands.
 */
#include "ZiruvavStatCalc.h"

#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "ZiruvavBlock.h"
#include "ZiruvavLevels.h"

namespace ziruvav {

namespace {

// Offset of the sample's level word in a record, or of the first band's word of the
// parameter for the Total; -1 for a block type without levels.
int LevelOffset(int blockType, int parameter, int band)
{
    // Byte 0 of a record holds the flags and the 2-byte levels follow, grouped by parameter: 9
    // bands take 18 bytes, 29 bands take 58. Type 1, parameter 2, band 3 lies at 1 + 36 + 6 = 43.
    switch (blockType) {
    case 0: case 3: case 5: case 8:
        return 1 + 2 * parameter;
    case 1: case 6:
        return 1 + 18 * parameter + 2 * std::max(band, 0);
    case 2: case 7:
        return 1 + 58 * parameter + 2 * std::max(band, 0);
    default:
        return -1;
    }
}

// Types without bands never have a Total here, whatever StoredBand says.
bool TotalChosen(const TStatSource& s)
{
    return IsBandType(s.BlockType) && (s.StoredBand < 0 || s.StoredBand >= BandsOfType(s.BlockType));
}

int RecordSizeOf(const TStatSource& s)
{
    // The size is tested first, so a block shorter than its header is not asked for a record size;
    // 0 then makes HasDistribution false.
    return (s.Block && s.Size >= hist::HeaderSize) ? HistoryRecordSize(s.Block) : 0;
}

// The bytes of the level words the sample reads, from the record's start.
int LevelExtent(const TStatSource& s)
{
    const int off = LevelOffset(s.BlockType, s.ParameterIndex, TotalChosen(s) ? 0 : s.StoredBand);
    if (off < 0)
        return -1;
    // The Total reads each band's word, so it needs them all inside the record: type 1, parameter
    // 1 ends at 19 + 18 = 37, while band 3 alone ends at 27.
    return off + (TotalChosen(s) ? 2 * BandsOfType(s.BlockType) : 2);
}

} // namespace

bool IsBandType(int t) { return t == 1 || t == 2 || t == 6 || t == 7; }

int BandsOfType(int t) { return (t == 1 || t == 6) ? 9 : (t == 2 || t == 7) ? 29 : 0; }

// True also guarantees a record size above 0 and the needed words inside the record;
// ComputeLevelStatistics relies on this when it divides by the size and reads without further
// checks.
bool HasDistribution(const TStatSource& s)
{
    if (s.ParameterIndex < 0 || s.ParameterIndex >= s.ParameterCount)
        return false;
    const int extent = LevelExtent(s);
    return extent > 0 && extent <= RecordSizeOf(s);
}

// Returns LevelUnset for a parameter out of range or a record too short for the words, before
// anything is read.
int16_t SampleLevel(const TStatSource& s, const uint8_t* record, int recordSize)
{
    const int extent = LevelExtent(s);
    if (s.ParameterIndex < 0 || s.ParameterIndex >= s.ParameterCount || extent <= 0 || extent > recordSize)
        return LevelUnset;
    if (!TotalChosen(s))
        return GetI16(record + LevelOffset(s.BlockType, s.ParameterIndex, s.StoredBand));
    const uint8_t* p = record + LevelOffset(s.BlockType, s.ParameterIndex, 0);
    const double* energy = LevelEnergyTable();
    const int bands = BandsOfType(s.BlockType);
    long double sum = 0;
    // A band missing from BandsInUse counts as used, so an empty list sums them all. The word is
    // read unsigned to index the energy table: level -5 is entry 65531.
    for (int b = 0; b < bands; ++b)
        if (size_t(b) >= s.BandsInUse.size() || s.BandsInUse[size_t(b)])
            sum += energy[GetU16(p + 2 * b)];
    // Zero energy has no logarithm, so there is no level.
    if (!(sum > 0))
        return LevelUnset;
    // The first 10 makes dB, the second tenths: a sum of 2000000 is 63.01 dB, or 630.1 before
    // rounding.
    return RoundToLevel(10.0L * std::log10(sum) * 10.0L);
}

// Rounds to the nearest, and a tie to the even number: 1 of 16 is 62.5 and gives 62, 3 of 16 is
// 187.5 and gives 188. With count at most total the result is at most 1000, which fits the type.
int16_t PerMille(uint64_t count, uint64_t total)
{
    if (total == 0)
        return PerMilleNone;
    const uint64_t n = count * 1000;
    uint64_t q = n / total;
    const uint64_t r = n % total;
    if (2 * r > total || (2 * r == total && (q & 1)))
        ++q;
    return static_cast<int16_t>(q);
}

TLevelStatistics ComputeLevelStatistics(const TStatSource& s, int lowDb, int highDb,
                                        const std::function<void()>& repaint)
{
    // An empty or reversed range becomes 1 dB wide, so the curves have at least 11 and 2 entries.
    if (highDb <= lowDb)
        highDb = lowDb + 1;
    TLevelStatistics r;
    r.LowDb = lowDb;
    r.HighDb = highDb;
    // Both ends are included: 30 to 120 dB gives 901 tenths and 91 bins.
    const int n10 = (highDb - lowDb) * 10 + 1;
    const int n1 = highDb - lowDb + 1;
    r.Counts.assign(size_t(n10), 0);

    // One pass: the samples counted per level value over the whole 16-bit domain.
    std::vector<uint32_t> perLevel(65536, 0);
    uint64_t counted = 0;
    const int recordSize = RecordSizeOf(s);
    if (HasDistribution(s) && s.RecordCount > 0) {
        // The stated record count is limited to the whole records the block has room for: 1000
        // bytes of 37-byte records give 27, and the rest is not read.
        const qint64 whole = std::min<qint64>(s.RecordCount, (s.Size - hist::HeaderSize) / recordSize);
        const uint8_t* rec = s.Block + hist::HeaderSize;
        const bool total = TotalChosen(s);
        const int offset = LevelOffset(s.BlockType, s.ParameterIndex, s.StoredBand);
        const qint64 earlyEnd = qint64(s.RecordCount) / 50;
        // Without a callback this starts as done, so the loop never looks at the clock.
        bool repainted = !repaint;
        QElapsedTimer clock;
        clock.start();
        for (qint64 p = 0; p < whole; ++p, rec += recordSize) {
            // Looks at the clock every 1024 records and calls repaint at most once, if 10 ms have
            // passed within the first fiftieth. With 100000 records the looks are at 0 and 1024,
            // and at 2048 the chance is over. The block must stay valid during the call, since rec
            // goes on pointing into it.
            if (!repainted && (p & 1023) == 0) {
                if (p > earlyEnd)
                    repainted = true;
                else if (clock.elapsed() >= 10) {
                    repainted = true;
                    repaint();
                }
            }
            // Skipped samples stay out of the counts and of the total.
            if (*rec & hist::SkippedBit)
                continue;
            ++counted;
            const int16_t v = total ? SampleLevel(s, rec, recordSize) : GetI16(rec + offset);
            // The cast gives negative levels an index too: -10 is counted at 65526.
            ++perLevel[uint16_t(v)];
        }
    }
    // Samples without a level leave the total, but overloads and levels outside the range stay in
    // it. The cumulative curve therefore starts below 1000 when samples lie under the low limit.
    const uint64_t k = counted - perLevel[uint16_t(LevelUnset)];
    r.CountedSamples = static_cast<uint32_t>(k);

    // Counts per 0.1 dB inside the range, and the cumulative counts as suffix sums:
    // entry j counts the samples at or above low + j/10 dB; levels above the range and
    // overloads count in every entry.
    const int low10 = lowDb * 10, high10 = highDb * 10;
    std::vector<uint64_t> cumulative(size_t(n10), 0);
    // Starts with what lies above the range, so the downward loop only has to add one level per
    // step. With 1 sample above, 3 at the top entry and 2 just below it, the entries are 4 and 6.
    uint64_t acc = perLevel[uint16_t(LevelOverload)];
    for (int v = std::max(high10 + 1, -32767); v <= 32766; ++v)
        acc += perLevel[uint16_t(v)];
    for (int j = n10 - 1; j >= 0; --j) {
        const int v = low10 + j;
        // A value that is not a level adds nothing, but its entry still gets the running sum, so
        // the curve has no gap.
        if (IsLevelSet(v)) {
            r.Counts[size_t(j)] = perLevel[uint16_t(v)];
            acc += perLevel[uint16_t(v)];
        }
        cumulative[size_t(j)] = acc;
    }
    // 1-dB bins: bin d holds the levels from d to d + 0.9 dB (negative levels too).
    std::vector<uint64_t> bins(size_t(n1), 0);
    // The last bin runs to 0.9 dB above the high limit, further than Counts does. Bin -1 holds the
    // tenths from -10 to -1.
    for (int b = 0; b < n1; ++b)
        for (int v = (lowDb + b) * 10; v <= (lowDb + b) * 10 + 9; ++v)
            if (IsLevelSet(v))
                bins[size_t(b)] += perLevel[uint16_t(v)];

    r.Cumulative.resize(size_t(n10));
    // With no counted sample each entry is PerMilleNone, and so are the maximum and the minimum.
    int16_t mx = PerMilleNone;
    for (int j = 0; j < n10; ++j) {
        r.Cumulative[size_t(j)] = PerMille(cumulative[size_t(j)], k);
        mx = std::max(mx, r.Cumulative[size_t(j)]);
    }
    int16_t mn = mx;
    for (int16_t v : r.Cumulative)
        mn = std::min(mn, v);
    r.CumulativeMax = mx;
    r.CumulativeMin = mn;
    r.Histogram.resize(size_t(n1));
    int16_t mx1 = PerMilleNone;
    for (int b = 0; b < n1; ++b) {
        r.Histogram[size_t(b)] = PerMille(bins[size_t(b)], k);
        mx1 = std::max(mx1, r.Histogram[size_t(b)]);
    }
    r.HistogramMax = mx1;
    // Searched in the rounded curve, so a target the curve does not reach gets index -1.
    for (int16_t t : PercentileTargets)
        r.Percentiles.push_back({FindPercentile(r.Cumulative, t), t});
    return r;
}

// Finds the first place where the curve meets or crosses t, rising or falling, and takes the
// nearer neighbour, on a tie the earlier. For 500, the pair 540, 490 gives the second and 520, 470
// the first.
int32_t FindPercentile(const std::vector<int16_t>& curve, int16_t t)
{
    const size_t n = curve.size();
    for (size_t i = 0; i < n; ++i) {
        const int a = curve[i];
        if (a == t)
            return int32_t(i);
        if (i + 1 < n) {
            const int b = curve[i + 1];
            if ((a < t && t < b) || (a > t && t > b))
                return int32_t(std::abs(b - t) < std::abs(a - t) ? i + 1 : i);
        }
    }
    return -1;
}

uint16_t NiceScale(uint16_t value, int kind, bool printing, uint16_t* gridStep)
{
    // Small values are raised to 5, which also keeps the logarithm defined for 0.
    const double v = value < 5 ? 5.0 : double(value);
    const double lg = std::log10(v);
    if (!std::isfinite(lg)) {
        if (!printing && gridStep)
            *gridStep = 100;
        return 1000;
    }
    const int e = int(lg);
    // A tenth of the value's power of ten: 347 gives 10. Below 10 it rounds to 0, which is why it
    // is tested before the division and the grid step falls back to 1.
    const int step = int(std::nearbyint(std::pow(10.0, e - 1)));
    double result = v;
    if (kind == 1) {
        // Up to the next multiple of the step, so 347 becomes 350.
        if (step > 0)
            result = std::ceil(v / step) * step;
    } else if (printing) {
        // The leading digits times 100, raised to a multiple of 10: 347 gives 350, and the result
        // is 350 again.
        int f = int(std::nearbyint(std::pow(10.0, lg - e) * 100));
        if (f % 10)
            f = (f / 10 + 1) * 10;
        f = std::min(f, 1000);
        result = std::nearbyint(std::pow(10.0, e) * f / 100);
    }
    if (!printing && gridStep)
        *gridStep = uint16_t(step > 0 ? step : 1);
    // Rounding up can leave the 16-bit range: 65535 with step 1000 would be 66000 and is held at
    // 65535.
    return uint16_t(std::clamp(result, 0.0, 65535.0));
}

TDbAxis DbAxisSteps(double pxPerDb, int lineWidth, int highTextWidth, int rangeDb)
{
    TDbAxis a;
    // Widens in steps of 5 dB until a label and two line widths fit: needing 26 pixels at 2 per
    // dB, 10 gives 20 and goes on to 15. The range test ends the loop even at a scale of 0.
    while (a.Major * pxPerDb < highTextWidth + 2 * lineWidth && a.Major <= rangeDb)
        a.Major += 5;
    a.Fives = 5 * pxPerDb > 2 * lineWidth;
    a.FivesLabelled = a.Fives && 5 * pxPerDb > 1.5 * highTextWidth;
    a.Ones = pxPerDb > 5 * lineWidth;
    return a;
}

TPercentAxis PercentAxisSteps(int gridStep, double pxPerPercent, int h, int scaleTop)
{
    TPercentAxis a;
    a.Major = gridStep > 0 ? gridStep : 1;
    // Major is in per mille, hence the division by 10 to get percent. With 4 pixels per percent
    // and h = 10, a step of 10 gives 4 pixels and grows to 100, which gives 40. The upper bound
    // ends the loop when the scale is 0.
    while (2.0 * h > a.Major / 10.0 * pxPerPercent && a.Major < 1000000)
        a.Major *= 10;
    const double half = a.Major / 20.0 * pxPerPercent;
    const double tenth = a.Major / 100.0 * pxPerPercent;
    a.Halves = a.Major > 1 && 1.5 * h <= half;
    a.HalvesLabelled = a.Major > 1 && 2.0 * h < half;
    a.Tenths = a.Major > 1 && 0.75 * h < tenth;
    a.TenthsLabelled = a.Tenths && scaleTop / (a.Major / 100.0) < 100;
    // Needed where labels fall between whole percents: a step of 1 is 0.1 %, and a step of 10 has
    // labelled halves at 0.5 %.
    a.OneDecimal = a.Major == 1 || (a.Major <= 10 && a.Halves && a.HalvesLabelled);
    return a;
}

namespace {
QString WithSeparator(QString s)
{
    return s.replace(QLatin1Char('.'), QLocale().decimalPoint());
}
} // namespace

QString PercentLabelText(double percent, bool oneDecimal)
{
    if (oneDecimal)
        return StatValueText(percent);
    // Rounding to 9 decimals removes binary noise, and the g format drops trailing zeros:
    // 0.30000000000000004 becomes 0.3.
    return WithSeparator(QString::number(std::nearbyint(percent * 1e9) / 1e9, 'g', 12));
}

QString StatValueText(double value)
{
    QString s = QString::number(value, 'f', 1);
    // A small negative value such as -0.04 would otherwise show a minus sign before zero.
    if (s == QLatin1String("-0.0"))
        s = QStringLiteral("0.0");
    return WithSeparator(s);
}

QString PercentileValueText(const TPercentileEntry& e, int lowDb, int highDb, size_t length)
{
    if (e.Index < 0 || length < 2)
        return QStringLiteral("---");
    return StatValueText(IndexLevel(e.Index, lowDb, highDb, length)) + QStringLiteral("dB");
}

QString BetweenPercentText(const std::vector<uint32_t>& counts, uint32_t countedSamples, int c1, int c2)
{
    if (c1 < 0 || c2 < 0 || countedSamples == 0 || counts.empty())
        return QString();
    uint64_t sum = 0;
    // Cursors are whole dB above the low limit and both ends count: 5 and 7 cover entries 50 to
    // 70. The end is held inside the counts, and a reversed pair gives 0.0%.
    const int64_t last = std::min<int64_t>(int64_t(c2) * 10, int64_t(counts.size()) - 1);
    for (int64_t i = int64_t(c1) * 10; i <= last; ++i)
        sum += counts[size_t(i)];
    return StatValueText(double(sum) / countedSamples * 100) + QStringLiteral("%");
}

// Keeps digits, minus signs and separators and drops the rest, so "65,5 dB" reads as 65.5 with
// either separator. Text with nothing left is a success with empty set and value untouched; false
// means unreadable, such as two separators.
bool ParseCursorText(const QString& text, double* value, bool* empty)
{
    const QChar sep = QLocale().decimalPoint().at(0);
    QString t;
    for (QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            c = sep;
        if (c.isDigit() || c == QLatin1Char('-') || c == sep)
            t += c;
    }
    *empty = t.isEmpty();
    if (*empty)
        return true;
    bool ok = false;
    const double v = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

double IndexLevel(int index, int lowDb, int highDb, size_t length)
{
    // One point has no spacing, and the division below would be by 0.
    if (length < 2)
        return lowDb;
    return lowDb + double(index) * (highDb - lowDb) / double(length - 1);
}

int LevelIndex(double db, int lowDb, int highDb, size_t length)
{
    if (length < 2 || highDb == lowDb)
        return 0;
    // The inverse of IndexLevel, not held to the curve: with 30 to 120 dB and 901 entries, 75.5 dB
    // gives 455 and 20 dB gives -100. Callers must check the range before indexing.
    const double i = std::nearbyint(double(length - 1) * (db - lowDb) / (highDb - lowDb));
    return int(std::clamp(i, -2147483647.0, 2147483647.0));
}

// ---- Choices --------------------------------------------------------------------------

std::vector<TParameterEntry> ParameterEntries(TData& unit)
{
    std::vector<TParameterEntry> out;
    const int n = unit.ParameterCount();
    const QByteArray& b = unit.Block();
    for (int i = 0; i < n && hist::Params + i < b.size(); ++i) {
        const QString name = unit.ParameterName(uint8_t(b[hist::Params + i]));
        // Parameters without a name are left out, so an entry's place in the list can differ from
        // the index it carries.
        if (!name.isEmpty())
            out.push_back({QStringLiteral("L") + name, i});
    }
    return out;
}

// The list holds the used bands in order and the Total last. With bands 0, 2 and 5 used and 4
// entries, band 2 is entry 1, unused band 3 falls back to entry 1 as well, and -1 gives entry 3.
int BandEntryOfStored(TData* unit, int storedBand, int entryCount)
{
    const int last = entryCount - 1;
    if (!unit || !IsBandType(unit->BlockType()) || unit->BandCount() == 0 || storedBand < 0)
        return last;
    const int bands = BandsOfType(unit->BlockType());
    int used = 0;
    for (int b = 0; b <= std::min(storedBand, bands - 1); ++b)
        if (unit->BandUsed(b))
            ++used;
    const int entry = std::max(used - 1, 0);
    return entry >= entryCount ? last : entry;
}

int StoredBandOfEntry(TData* unit, int entry, int entryCount)
{
    // The last entry gives -1, which the statistics read as the Total.
    if (!unit || !IsBandType(unit->BlockType()) || entry < 0 || entry >= entryCount - 1)
        return -1;
    const int bands = BandsOfType(unit->BlockType());
    int position = 0;
    // The position advances on used bands only, because the and operator skips it for the others:
    // with bands 0, 2 and 5 used, entry 1 gives band 2.
    for (int b = 0; b < bands; ++b)
        if (unit->BandUsed(b) && position++ == entry)
            return b;
    return -1;
}

int MeasureHighDbOf(TData& unit, int code)
{
    // For these two codes the high end comes from the unit's over-range limits, brought to a
    // multiple of 500 and divided by 100, so it moves in steps of 5.
    if (code == 7 || code == 15) {
        const int v = IsBandType(unit.BlockType())
                          ? unit.OverRangeLimit(6)
                          : std::max(unit.OverRangeLimit(1), unit.OverRangeLimit(3));
        return RoundUpToStep(int16_t(v), 500) / 100;
    }
    return unit.RangeHigh();
}

} // namespace ziruvav
