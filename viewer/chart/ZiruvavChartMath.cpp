#include "ZiruvavChartMath.h"

#include <algorithm>
#include <limits>

#include "ZiruvavBlock.h"
#include "ZiruvavLevels.h"

namespace ziruvav {

namespace {

constexpr int16_t kUnset = LevelUnset;

// 10 log10 of an energy sum, in tenths of a dB, as a level; unset for no energy.
inline int16_t EnergyLevel(double energy)
{
    double db = 0;
    if (!EnergyToDb(energy, &db))
        return kUnset;
    return RoundToLevel(static_cast<long double>(db) * 10.0L);
}

} // namespace

int ChartBandCount(int blockType)
{
    switch (blockType) {
    case 1: case 6: return 9;
    case 2: case 7: return 29;
    default: return 0;
    }
}

std::vector<int> ShownBandColumns(const TSeriesSource& src)
{
    std::vector<int> cols;
    const int bands = ChartBandCount(src.BlockType);
    for (int b = 0; b < bands; ++b) {
        const bool used = b >= int(src.BandUse.size()) || src.BandUse[size_t(b)] != 0;
        if (used || src.ShowSkipped)
            cols.push_back(b);
    }
    return cols;
}

int SpectrumSeriesCount(int blockType)
{
    switch (blockType) {
    case 1: case 6: case 7: return 3;
    case 2: return 2;
    default: return 0;
    }
}

bool BandSummaryIsAverage(int blockType, int code) { return code == (blockType == 1 ? 3 : 2); }

int16_t EnergeticSum(const int16_t* levels, int count, const std::vector<bool>* use)
{
    double e = 0;
    for (int i = 0; i < count; ++i)
        if (!use || (i < int(use->size()) && (*use)[size_t(i)]))
            e += LevelEnergy(levels[i]);
    return EnergyLevel(e);
}

namespace {

bool BandInUse(const TSeriesSource& src, int band)
{
    return band >= int(src.BandUse.size()) || src.BandUse[size_t(band)] != 0;
}

TMultiData SpectrumSeries(const TSeriesSource& src)
{
    const int series = SpectrumSeriesCount(src.BlockType);
    const std::vector<int> cols = ShownBandColumns(src);
    const int c = int(cols.size());
    const int first = (src.BlockType == 1 || src.BlockType == 6) ? 24 : meas::Levels;
    TMultiData out(size_t(series), TSingleData(size_t(c) + 1, kUnset));
    for (int p = 0; p < series; ++p) {
        double e = 0;
        for (int j = 0; j < c; ++j) {
            const int b = cols[size_t(j)];
            const int64_t at = first + int64_t(series * b + p) * 2;
            const int16_t v = at + 2 <= src.Size ? GetI16(src.Block + at) : kUnset;
            out[size_t(p)][size_t(j)] = v;
            if (BandInUse(src, b))
                e += LevelEnergy(v);
        }
        out[size_t(p)][size_t(c)] = EnergyLevel(e);
    }
    return out;
}

// Records of the block that lie wholly inside it.
int32_t RecordsInside(const TSeriesSource& src, int recordSize)
{
    if (src.RecordCount <= 0 || recordSize <= 0 || src.Size < hist::HeaderSize)
        return 0;
    const int64_t fit = (src.Size - hist::HeaderSize) / recordSize;
    return static_cast<int32_t>(std::min<int64_t>(src.RecordCount, fit));
}

TMultiData BandHistorySeries(const TSeriesSource& src)
{
    const int params = std::clamp(src.ParameterCount, 0, hist::ParamSlots);
    const int bands = ChartBandCount(src.BlockType);
    const std::vector<int> cols = ShownBandColumns(src);
    const int c = int(cols.size());
    const int32_t n = std::max<int32_t>(src.RecordCount, 0);
    const int recordSize = HistoryRecordSize(src.Block);
    const int32_t inside = RecordsInside(src, recordSize);
    const size_t stride = size_t(c) + 1;

    TMultiData out(static_cast<size_t>(params));
    for (auto& s : out)
        s.assign((size_t(n) + 1) * stride, kUnset);

    std::vector<bool> colUsed(static_cast<size_t>(c));
    for (int j = 0; j < c; ++j)
        colUsed[size_t(j)] = BandInUse(src, cols[size_t(j)]);
    // Whether a column's level lies inside the record (a short record leaves it unset).
    std::vector<int> colOffset(size_t(params) * size_t(c), -1);
    for (int p = 0; p < params; ++p)
        for (int j = 0; j < c; ++j) {
            const int off = 1 + (p * bands + cols[size_t(j)]) * 2;
            if (off + 2 <= recordSize)
                colOffset[size_t(p * c + j)] = off;
        }

    std::vector<bool> avg(static_cast<size_t>(params));
    for (int p = 0; p < params; ++p)
        avg[size_t(p)] = BandSummaryIsAverage(src.BlockType, src.Block[hist::Params + p]);
    std::vector<double> acc(size_t(params) * size_t(c), 0.0);
    std::vector<int32_t> setCount(size_t(params) * size_t(c), 0);
    std::vector<int16_t> maxTotal(static_cast<size_t>(params), kUnset);

    const uint8_t* rec = src.Block + hist::HeaderSize;
    for (int32_t r = 0; r < inside; ++r, rec += recordSize) {
        const bool used = (rec[0] & hist::SkippedBit) == 0;
        for (int p = 0; p < params; ++p) {
            int16_t* row = out[size_t(p)].data() + size_t(r) * stride;
            const int* offs = colOffset.data() + size_t(p) * size_t(c);
            double* a = acc.data() + size_t(p) * size_t(c);
            int32_t* cnt = setCount.data() + size_t(p) * size_t(c);
            double e = 0;
            if (avg[size_t(p)]) {
                for (int j = 0; j < c; ++j) {
                    if (offs[j] < 0)
                        continue;
                    const int16_t v = GetI16(rec + offs[j]);
                    row[j] = v;
                    if (!IsLevelSet(v))
                        continue;   // unset or overload: no energy anywhere
                    const double x = LevelEnergy(v);
                    if (colUsed[size_t(j)])
                        e += x;
                    if (used) {
                        a[j] += x;
                        ++cnt[j];
                    }
                }
            } else {
                for (int j = 0; j < c; ++j) {
                    if (offs[j] < 0)
                        continue;
                    const int16_t v = GetI16(rec + offs[j]);
                    row[j] = v;
                    if (!IsLevelSet(v))
                        continue;
                    if (colUsed[size_t(j)])
                        e += LevelEnergy(v);
                    if (used && (cnt[j] == 0 || v > a[j])) {
                        a[j] = v;
                        cnt[j] = 1;
                    }
                }
            }
            const int16_t total = EnergyLevel(e);
            row[c] = total;
            if (used && !avg[size_t(p)] && IsLevelSet(total) &&
                (!IsLevelSet(maxTotal[size_t(p)]) || total > maxTotal[size_t(p)]))
                maxTotal[size_t(p)] = total;
        }
    }

    // The summary row: the energy average over the used records with a set level, or
    // the maximum over the used records.
    for (int p = 0; p < params; ++p) {
        int16_t* row = out[size_t(p)].data() + size_t(n) * stride;
        const double* a = acc.data() + size_t(p) * size_t(c);
        const int32_t* cnt = setCount.data() + size_t(p) * size_t(c);
        double e = 0;
        for (int j = 0; j < c; ++j) {
            if (avg[size_t(p)]) {
                const double mean = cnt[j] > 0 ? a[j] / cnt[j] : 0.0;
                if (colUsed[size_t(j)])
                    e += mean;
                row[j] = EnergyLevel(mean);
            } else {
                row[j] = cnt[j] > 0 ? RoundToLevel(a[j]) : kUnset;
            }
        }
        row[c] = avg[size_t(p)] ? EnergyLevel(e) : maxTotal[size_t(p)];
    }
    return out;
}

TMultiData ValueHistorySeries(const TSeriesSource& src)
{
    const int params = std::clamp(src.ParameterCount, 0, hist::ParamSlots);
    const int32_t n = std::max<int32_t>(src.RecordCount, 0);
    const int recordSize = HistoryRecordSize(src.Block);
    const int32_t inside = RecordsInside(src, recordSize);
    TMultiData out(size_t(params), TSingleData(size_t(n), kUnset));
    for (int p = 0; p < params; ++p) {
        const int off = 1 + p * 2;
        if (off + 2 > recordSize)
            continue;
        int16_t* o = out[size_t(p)].data();
        const uint8_t* rec = src.Block + hist::HeaderSize + off;
        for (int32_t r = 0; r < inside; ++r, rec += recordSize)
            o[r] = GetI16(rec);
    }
    return out;
}

} // namespace

TMultiData BuildChartSeries(const TSeriesSource& src)
{
    if (!src.Block)
        return {};
    if (!src.History)
        return IsBandType(src.BlockType) ? SpectrumSeries(src) : TMultiData();
    if (src.Size < hist::HeaderSize)
        return {};
    switch (src.BlockType) {
    case 1: case 2: case 6: case 7:
        return BandHistorySeries(src);
    case 0: case 3: case 5: case 8:
        return ValueHistorySeries(src);
    default:
        return TMultiData(size_t(std::clamp(src.ParameterCount, 0, hist::ParamSlots)));
    }
}

// ---- Values between the cursors ------------------------------------------------------

TSpanKind SpanKindOf(int blockType, int code)
{
    switch (blockType) {
    case 0: case 5:
        switch (code) {
        case 1: case 3: case 5: case 9: case 11: case 13: return TSpanKind::Minimum;
        case 2: case 4: case 6: case 7: case 10: case 12: case 14: case 15: return TSpanKind::Maximum;
        default: return TSpanKind::Average;
        }
    case 3: case 8:
        if (code == 1)
            return TSpanKind::Minimum;
        return (code == 2 || code == 3) ? TSpanKind::Maximum : TSpanKind::Average;
    case 1: case 6: case 7:
        return (code == 1 || code == 2) ? TSpanKind::Maximum : TSpanKind::Average;
    case 2:
        return code == 1 ? TSpanKind::Maximum : TSpanKind::Average;
    default:
        return TSpanKind::Average;
    }
}

TSpanValue SpanValue(const TSingleData& series, int stride, int offset, int p, int q, TSpanKind kind,
                     const std::function<bool(int)>& used)
{
    TSpanValue r;
    if (p < 0 || q < p || stride <= 0)
        return r;
    int lo = 32767, hi = -32768;
    double energy = 0;
    for (int k = p; k <= q; ++k) {
        if (used && !used(k))
            continue;
        ++r.UsedRecords;
        const int64_t at = int64_t(k) * stride + offset;
        const int16_t v = (at >= 0 && at < int64_t(series.size())) ? series[size_t(at)] : kUnset;
        if (v == kUnset)
            continue;   // no level: neither a minimum, a maximum nor a part of the average
        if (v < lo) lo = v;
        if (v > hi) hi = v;
        if (IsLevelSet(v)) {
            energy += LevelEnergy(v);
            ++r.SetLevels;
        }
    }
    if (r.UsedRecords == 0)
        return r;
    r.Valid = true;
    switch (kind) {
    case TSpanKind::Minimum:
        r.Level = lo == 32767 && hi == -32768 ? kUnset : static_cast<int16_t>(lo);
        break;
    case TSpanKind::Maximum:
        r.Level = static_cast<int16_t>(hi);
        break;
    case TSpanKind::Average: {
        double db = 0;
        if (r.SetLevels > 0 && EnergyToDb(energy / r.SetLevels, &db)) {
            r.AverageDb = db;
            r.Level = RoundToLevel(static_cast<long double>(db) * 10.0L);
        }
        break;
    }
    }
    return r;
}

// ---- Exposure and dose --------------------------------------------------------------

bool IsDbSet(double db) { return IsLevelSet(RoundToLevel(static_cast<long double>(db) * 10.0L)); }

double SoundExposureLevel(double leqDb, double tMs)
{
    if (!IsDbSet(leqDb) || !(tMs >= 1))
        return std::numeric_limits<double>::quiet_NaN();
    return leqDb + 10.0 * std::log10(tMs / 1000.0);
}

double ExposureLevel8h(double leqDb, double tSeconds)
{
    if (!IsDbSet(leqDb) || !(tSeconds >= 1))
        return std::numeric_limits<double>::quiet_NaN();
    return leqDb + 10.0 * std::log10(tSeconds / 28800.0);
}

double DoseOfSpan(double leqDb, double tMs)
{
    if (!IsDbSet(leqDb) || !(tMs >= 1))
        return 0.0;
    const double v = std::pow(10.0, leqDb / 10.0) * 4e-10 * tMs / 1000.0 / 3600.0;
    return std::isfinite(v) ? v : 0.0;
}

double DoseForTime(double leqDb, double tSeconds)
{
    if (!IsDbSet(leqDb) || !(tSeconds >= 1))
        return 0.0;
    const double v = std::pow(10.0, leqDb / 10.0) * tSeconds * 4e-10 / 3600.0;
    return std::isfinite(v) ? v : 0.0;
}

int64_t ExposureSeconds(double days)
{
    if (!(days > 0) || !std::isfinite(days))
        return 0;
    return std::llround(days * 86400000.0) / 1000;
}

QString DoseUnitText(int step)
{
    step = std::clamp(step, -8, 8);
    if (step == -2)
        return QStringLiteral("$m$Pa^2^\u00B7h");
    static const char* const prefix[17] = {"y", "z", "a", "f", "p", "n", "u", "m", "",
                                           "k", "M", "G", "T", "P", "E", "Z", "Y"};
    return QLatin1String(prefix[step + 8]) + QStringLiteral("Pa^2^\u00B7h");
}

// ---- Scales ---------------------------------------------------------------------------

TDbScaleSteps DbScaleSteps(double s, int textHeight)
{
    TDbScaleSteps r;
    const double t = textHeight;
    double step = 1;
    while (2 * t > step / 10.0 * s && step < 1e9)
        step *= 10;
    r.Step = static_cast<int>(step);
    if (r.Step >= 2) {
        r.Fifths = s * step / 50.0 >= 1.5 * t;
        r.FifthsLabelled = s * step / 50.0 > 2 * t;
        if (!r.Fifths) {
            r.Halves = s * step / 20.0 >= 1.5 * t;
            r.HalvesLabelled = s * step / 20.0 > 2 * t;
        }
        if (r.Fifths && !r.FifthsLabelled && !r.HalvesLabelled)
            r.FifthsLabelled = true;
        else if (r.Halves && !r.HalvesLabelled && !r.FifthsLabelled)
            r.HalvesLabelled = true;
        r.Tenths = s * step / 100.0 > 0.75 * t;
        r.TenthsLabelled = s * step / 100.0 > 1.5 * t;
    }
    return r;
}

int TimeLabelStep(int leastDistance, double z, uint32_t intervalMs)
{
    if (!(z > 0))
        return 1;
    const double t = leastDistance / z;
    int64_t n = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(t)));
    if (intervalMs > 0 && intervalMs < 1000) {
        const double s = 1000.0 / intervalMs;
        n = static_cast<int64_t>(std::floor((s / 2 + double(n)) / s)) * 1000 / intervalMs;
        const double ft = std::floor(t);
        if (double(n) < ft)
            n = static_cast<int64_t>(std::floor((s + ft) / s)) * 1000 / intervalMs;
    }
    if (n <= 0)
        n = 1;
    return static_cast<int>(std::min<int64_t>(n, std::numeric_limits<int>::max()));
}

// ---- Zoom ------------------------------------------------------------------------------

double ZoomInStep(double zoom, bool layoutValid, double zoomInEffect)
{
    if (zoom > 0)
        return zoom * M_SQRT2;
    return layoutValid ? zoomInEffect * M_SQRT2 : zoom;
}

double ZoomOutStep(double zoom) { return zoom * M_SQRT2 / 2.0; }

// ---- Note boxes ---------------------------------------------------------------------------

int NoteBoxAt(const std::vector<TNoteBox>& boxes, int x, int plotLeft, int plotRight)
{
    const int n = int(boxes.size());
    if (n == 0 || x < plotLeft || x > plotRight)
        return -1;
    if (x >= boxes[size_t(n - 1)].Right)
        return -n - 1;
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const TNoteBox& b = boxes[size_t(mid)];
        if (x < b.Left)
            hi = mid - 1;
        else if (x >= b.Right)
            lo = mid + 1;
        else
            return mid;
    }
    return -lo - 1;
}

int SoundEventAt(const std::vector<TNoteBox>& boxes, int x, int plotLeft, int plotRight)
{
    if (boxes.empty())
        return -1;
    if (x < plotLeft || x > plotRight)
        return boxes.front().Event;
    const int i = NoteBoxAt(boxes, x, plotLeft, plotRight);
    if (i >= 0)
        return boxes[size_t(i)].Event;
    const int pos = -i - 1;
    return pos < int(boxes.size()) ? boxes[size_t(pos)].Event : -1;
}

} // namespace ziruvav
