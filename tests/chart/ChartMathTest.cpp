// The chart's arithmetic: chart data with Totals and summaries, values between the
// cursors, exposure levels and doses, scale steps, zoom steps and note boxes.
#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>

#include "ChartFixtures.h"
#include "ZiruvavChartLayout.h"
#include "ZiruvavChartMath.h"
#include "ZiruvavLevels.h"

using namespace ziruvav;

namespace {

constexpr int16_t U = -32768;   // unset
constexpr int16_t O = 32767;    // overload

TSeriesSource SourceOf(const QByteArray& block, bool history, int params, std::vector<uint8_t> use = {},
                       bool showSkipped = true)
{
    TSeriesSource s;
    s.Block = reinterpret_cast<const uint8_t*>(block.constData());
    s.Size = block.size();
    s.History = history;
    s.BlockType = history ? block[hist::Type] : block[meas::Type];
    s.RecordCount = history ? HistoryRecordCount(s.Block) : 1;
    s.ParameterCount = params;
    s.BandUse = std::move(use);
    s.ShowSkipped = showSkipped;
    return s;
}

double Db(int16_t tenths) { return tenths / 10.0; }

// A column over a vector: element k * stride + offset.
TLevelColumn Col(const std::vector<int16_t>& v, int stride = 1, int offset = 0)
{
    TLevelColumn c;
    c.Base = reinterpret_cast<const uint8_t*>(v.data() + offset);
    c.Step = 2 * stride;
    c.Count = (int64_t(v.size()) - offset + stride - 1) / stride;
    return c;
}

} // namespace

TEST(ChartSeries, SpectrumTotalIsTheEnergeticSumOfTheUsedSetBands)
{
    // Octave bands 60.0, 60.0, unset, an overload and a switched-off 70.0 dB band.
    const QByteArray b = chartfix::Spectrum(1, [](int, int band) -> int16_t {
        switch (band) {
        case 0: case 1: return 600;
        case 3: return O;
        case 4: return 700;
        default: return U;
        }
    });
    std::vector<uint8_t> use(9, 255);
    use[4] = 0;
    const TMultiData shown = BuildChartSeries(SourceOf(b, false, 3, use, true));
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_EQ(shown[0].size(), 10u);           // every band has a column, then the Total
    EXPECT_EQ(shown[0][4], 700);
    EXPECT_EQ(shown[0][9], 630);               // 60 (+) 60 = 63.0 dB
    const TMultiData hidden = BuildChartSeries(SourceOf(b, false, 3, use, false));
    ASSERT_EQ(hidden[0].size(), 9u);           // the switched-off band has no column
    EXPECT_EQ(hidden[0][4], U);                // band 5 moved into column 4
    EXPECT_EQ(hidden[0][8], 630);
    // Nothing set at all: no Total.
    const QByteArray none = chartfix::Spectrum(2, [](int, int) -> int16_t { return U; });
    const TMultiData n = BuildChartSeries(SourceOf(none, false, 2));
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[1][n[1].size() - 1], U);
}

TEST(ChartSeries, BandHistorySummaryAveragesTheEquivalentLevelAndTakesTheMaximumOfTheOthers)
{
    // Type 1 (octave): code 3 is the equivalent level, code 1 another parameter.
    // Record 1 is skipped; band 0 of record 2 is unset.
    const int16_t lv[3][2] = {{600, 500}, {900, 900}, {U, 700}};
    QByteArray b = chartfix::History(1, {3, 1}, 3, [&](int r, int p, int band) -> int16_t {
        if (band > 1)
            return U;
        return p == 0 ? lv[r][band] : int16_t(lv[r][band] == U ? U : lv[r][band] + 10);
    });
    const int size = HistoryRecordSize(reinterpret_cast<const uint8_t*>(b.constData()));
    b[hist::HeaderSize + size] = char(hist::SkippedBit);
    const TMultiData s = BuildChartSeries(SourceOf(b, true, 2, std::vector<uint8_t>(9, 255)));
    ASSERT_EQ(s.size(), 2u);
    const size_t stride = 10, summary = 3 * stride;
    ASSERT_EQ(s[0].size(), 4 * stride);
    // Record Totals: 60 (+) 50 dB, the skipped record's own Total, and band 1 alone.
    EXPECT_EQ(s[0][9], RoundToLevel(100.0L * std::log10(std::pow(10.0L, 6.0L) + std::pow(10.0L, 5.0L))));
    EXPECT_EQ(s[0][stride + 9], 930);
    EXPECT_EQ(s[0][2 * stride + 9], 700);
    // The average of band 0 counts only the used record with a set level (60.0 dB), not
    // the unset one in its divisor; band 1 averages 50 and 70 dB.
    EXPECT_EQ(s[0][summary + 0], 600);
    EXPECT_EQ(s[0][summary + 1], RoundToLevel(100.0L * std::log10((1e5L + 1e7L) / 2)));
    EXPECT_EQ(s[0][summary + 2], U);
    // The maximum parameter: the largest used level per band, the largest used Total.
    EXPECT_EQ(s[1][summary + 0], 610);
    EXPECT_EQ(s[1][summary + 1], 710);
    EXPECT_EQ(s[1][summary + 9], 710);
}

TEST(ChartSeries, RecordsBeyondTheBlockAreUnset)
{
    // The header promises 5 records, the block holds 3 and a half.
    QByteArray b = chartfix::History(0, {8}, 5, [](int r, int, int) -> int16_t { return int16_t(500 + r); });
    b.chop(5);
    const TMultiData s = BuildChartSeries(SourceOf(b, true, 1));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0], (TSingleData{500, 501, 502, U, U}));
    // A band history cut inside its first record draws nothing but unset levels.
    QByteArray t = chartfix::History(2, {1}, 2, [](int, int, int) -> int16_t { return 600; });
    t.truncate(hist::HeaderSize + 10);
    const TMultiData u = BuildChartSeries(SourceOf(t, true, 1));
    ASSERT_EQ(u[0].size(), 3u * 30u);
    for (int16_t v : u[0].Values())
        EXPECT_EQ(v, U);
}

namespace {

// The chart data of a band history computed plainly, level by level, in the order the
// chart adds them up: a record's Total sums the energies of its readable shown columns
// in four partial sums (column k into sum k mod 4, the columns after the last four into
// the first), weighted 1 for bands in use and 0 for the others.
TMultiData PlainBandSeries(const TSeriesSource& src)
{
    const int bands = ChartBandCount(src.BlockType);
    const std::vector<int> cols = ShownBandColumns(src);
    const int c = int(cols.size());
    const int recordSize = HistoryRecordSize(src.Block);
    const int64_t n = std::max(src.RecordCount, 0);
    const int64_t inside = std::min<int64_t>(n, (src.Size - hist::HeaderSize) / recordSize);
    auto inUse = [&](int band) { return band >= int(src.BandUse.size()) || src.BandUse[size_t(band)] != 0; };
    TMultiData out;
    for (int p = 0; p < src.ParameterCount; ++p) {
        std::vector<int> offs;   // readable columns: offset and column
        std::vector<int> colOf;
        for (int j = 0; j < c; ++j) {
            const int off = 1 + (p * bands + cols[size_t(j)]) * 2;
            if (off + 2 <= recordSize) {
                offs.push_back(off);
                colOf.push_back(j);
            }
        }
        const int rc = int(offs.size());
        const bool avg = BandSummaryIsAverage(src.BlockType, src.Block[hist::Params + p]);
        std::vector<int16_t> values(size_t((n + 1) * (c + 1)), U);
        std::vector<double> sum(size_t(rc), 0.0);
        std::vector<int> count(size_t(rc), 0);
        std::vector<int> best(size_t(rc), -32768);
        int16_t maxTotal = U;
        for (int64_t r = 0; r < inside; ++r) {
            const uint8_t* rec = src.Block + hist::HeaderSize + r * recordSize;
            const bool used = (rec[0] & hist::SkippedBit) == 0;
            double e[4] = {0, 0, 0, 0};
            for (int k = 0; k < rc; ++k) {
                const int16_t level = GetI16(rec + offs[size_t(k)]);
                const double x = LevelEnergy(level);
                values[size_t(r * (c + 1) + colOf[size_t(k)])] = level;
                e[k < rc - rc % 4 ? k % 4 : 0] += x * (inUse(cols[size_t(colOf[size_t(k)])]) ? 1.0 : 0.0);
                if (used) {
                    sum[size_t(k)] += x;
                    count[size_t(k)] += IsLevelSet(level) ? 1 : 0;
                    best[size_t(k)] = std::max<int>(best[size_t(k)], level == O ? -32768 : level);
                }
            }
            const int16_t total = EnergyToLevel((e[0] + e[1]) + (e[2] + e[3]));
            values[size_t(r * (c + 1) + c)] = total;
            if (used && IsLevelSet(total) && (!IsLevelSet(maxTotal) || total > maxTotal))
                maxTotal = total;
        }
        int16_t* summary = values.data() + n * (c + 1);
        double e = 0;
        for (int k = 0; k < rc; ++k) {
            const int j = colOf[size_t(k)];
            if (avg) {
                const double mean = count[size_t(k)] > 0 ? sum[size_t(k)] / count[size_t(k)] : 0.0;
                e += mean * (inUse(cols[size_t(j)]) ? 1.0 : 0.0);
                summary[j] = EnergyToLevel(mean);
            } else {
                summary[j] = int16_t(best[size_t(k)] == -32768 ? U : best[size_t(k)]);
            }
        }
        summary[c] = avg ? EnergyToLevel(e) : maxTotal;
        out.emplace_back(std::move(values));
    }
    return out;
}

} // namespace

// The band history's columns, Totals and summary as the plain computation gives them, to
// the last bit, on levels of the whole scale: unset and overloaded ones, levels whose
// energy is below the smallest double or above the largest, skipped records, bands out
// of use, hidden columns, short records and a block shorter than its header says.
TEST(ChartSeries, BandHistoryIsThePlainComputationToTheLastBit)
{
    struct Case {
        const char* what;
        int type;
        std::initializer_list<int> codes;
        int records;
        int bandOff;        // a band out of use (-1: none)
        bool showSkipped;
        int recordCut;      // bytes taken off the record size
        int blockCut;       // bytes taken off the block
    };
    const Case cases[] = {
        {"third octave, six parameters", 7, {1, 2, 3, 1, 2, 3}, 700, 3, true, 0, 0},
        {"third octave, a band hidden", 7, {2, 1}, 500, 5, false, 0, 0},
        {"octave, every band in use", 1, {3, 1, 2}, 600, -1, true, 0, 0},
        {"octave type 6, short records", 6, {1, 2}, 300, 2, true, 7, 0},
        {"third octave type 2, a short block", 2, {2, 1}, 400, 0, false, 0, 450},
    };
    const int16_t edges[] = {U, O, -32767, 32766, -32500, -31000, -30770, 30820, 30830, 0, -1, 1};
    for (const Case& k : cases) {
        uint32_t x = 12345;
        auto next = [&] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        QByteArray b = chartfix::History(k.type, k.codes, k.records, [&](int, int, int) -> int16_t {
            const uint32_t v = next();
            return v % 23 == 0 ? edges[(v >> 8) % std::size(edges)] : int16_t(200 + (v >> 8) % 1200);
        });
        auto* p = reinterpret_cast<uint8_t*>(b.data());
        const int size = HistoryRecordSize(p);
        for (int r = 0; r < k.records; ++r)
            if (next() % 5 == 0)
                p[hist::HeaderSize + r * size] = uint8_t(hist::SkippedBit);
        if (k.recordCut > 0) {
            // The same bytes read as records shorter than their parameters need.
            PutU16(p + hist::RecordSize, uint16_t(size - k.recordCut));
        }
        b.chop(k.blockCut);
        std::vector<uint8_t> use(size_t(ChartBandCount(k.type)), 255);
        if (k.bandOff >= 0)
            use[size_t(k.bandOff)] = 0;
        const TSeriesSource src = SourceOf(b, true, int(k.codes.size()), use, k.showSkipped);
        const TMultiData got = BuildChartSeries(src), want = PlainBandSeries(src);
        ASSERT_EQ(got.size(), want.size()) << k.what;
        for (size_t q = 0; q < got.size(); ++q) {
            ASSERT_EQ(got[q].size(), want[q].size()) << k.what;
            const std::vector<int16_t> g = got[q].Values(), w = want[q].Values();
            for (size_t i = 0; i < g.size(); ++i)
                ASSERT_EQ(g[i], w[i]) << k.what << ": parameter " << q << ", value " << i;
        }
    }
}

TEST(ChartSpan, KindsFollowTheParameterCodes)
{
    struct Case { int type, code; TSpanKind kind; };
    const Case cases[] = {
        {0, 1, TSpanKind::Minimum}, {0, 2, TSpanKind::Maximum}, {0, 7, TSpanKind::Maximum},
        {0, 8, TSpanKind::Average}, {5, 13, TSpanKind::Minimum}, {5, 16, TSpanKind::Average},
        {3, 1, TSpanKind::Minimum}, {8, 3, TSpanKind::Maximum}, {3, 4, TSpanKind::Average},
        {1, 2, TSpanKind::Maximum}, {7, 3, TSpanKind::Average}, {2, 1, TSpanKind::Maximum},
        {2, 2, TSpanKind::Average},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpanKindOf(c.type, c.code), c.kind) << c.type << "/" << c.code;
}

TEST(ChartSpan, ValuesBetweenTheCursors)
{
    const std::vector<int16_t> s = {600, 700, U, 500, O, 800};
    const auto all = [](int) { return true; };
    const auto notThird = [](int k) { return k != 3; };
    struct Case { int p, q; TSpanKind kind; std::function<bool(int)> used; bool valid; int16_t level; int divisor; };
    const Case cases[] = {
        {0, 1, TSpanKind::Minimum, all, true, 600, 2},
        {0, 3, TSpanKind::Minimum, all, true, 500, 3},       // the unset level is no minimum
        {0, 3, TSpanKind::Minimum, notThird, true, 600, 2},  // a skipped record does not count
        {0, 5, TSpanKind::Maximum, all, true, O, 4},         // an overload stays above range
        {1, 1, TSpanKind::Maximum, all, true, 700, 1},       // both cursors on one record
        {2, 2, TSpanKind::Average, all, true, U, 0},         // only an unset level
        {3, 1, TSpanKind::Average, all, false, U, 0},        // right before left
        {3, 3, TSpanKind::Average, notThird, false, U, 0},   // no used record
    };
    for (const Case& c : cases) {
        const TSpanValue v = SpanValue(Col(s), c.p, c.q, c.kind, c.used);
        EXPECT_EQ(v.Valid, c.valid) << c.p << ".." << c.q;
        EXPECT_EQ(v.Level, c.level) << c.p << ".." << c.q;
        EXPECT_EQ(v.SetLevels, c.divisor) << c.p << ".." << c.q;
    }
    // The average divides by the set levels only: 60 and 70 dB, the unset one left out.
    const TSpanValue avg = SpanValue(Col(s), 0, 2, TSpanKind::Average, all);
    EXPECT_NEAR(avg.AverageDb, 10 * std::log10((1e6 + 1e7) / 2), 1e-9);
    EXPECT_EQ(avg.UsedRecords, 3);
    // A band column: every record has a stride of bands + 1 values.
    const std::vector<int16_t> bands = {1, 2, 650, 3, 4, 750};
    EXPECT_EQ(SpanValue(Col(bands, 3, 2), 0, 1, TSpanKind::Maximum, all).Level, 750);
    // A column ends with its records: beyond them every level is unset.
    EXPECT_EQ(SpanValue(Col(s), 4, 9, TSpanKind::Maximum, all).Level, O);
    EXPECT_EQ(SpanValue(Col(s), 4, 9, TSpanKind::Maximum, all).SetLevels, 1);
}

TEST(ChartExposure, LevelsAndDoses)
{
    // One used sample of 100 ms: the exposure level is the equivalent level less 10 dB.
    EXPECT_NEAR(SoundExposureLevel(85.0, 100), 75.0, 1e-12);
    EXPECT_NEAR(ExposureLevel8h(85.0, 28800), 85.0, 1e-12);
    EXPECT_NEAR(ExposureLevel8h(85.0, 2880), 75.0, 1e-12);
    EXPECT_TRUE(std::isnan(ExposureLevel8h(85.0, 0)));
    EXPECT_TRUE(std::isnan(SoundExposureLevel(Db(U), 1000)));
    // 4e-10 Pa^2 is the square of 20 uPa: 100 dB for one hour is 4e-10 * 1e10 = 4 Pa^2 h.
    EXPECT_NEAR(DoseOfSpan(100.0, 3600000), 4.0, 1e-9);
    EXPECT_NEAR(DoseForTime(100.0, 3600), 4.0, 1e-9);
    EXPECT_EQ(DoseForTime(Db(U), 3600), 0.0);
    EXPECT_EQ(ExposureSeconds(8.0 / 24.0), 28800);
    EXPECT_EQ(ExposureSeconds(1.0 + 1.0 / 24.0 + 30.0 / 86400.0), 90030);
    EXPECT_EQ(ExposureSeconds(0), 0);
}

TEST(ChartExposure, DoseTextsAndUnits)
{
    int step = 0;
    EXPECT_EQ(FormatScaled(0.0025L, &step), QStringLiteral("2") + QLocale().decimalPoint() + QStringLiteral("500"));
    EXPECT_EQ(step, -1);
    EXPECT_EQ(DoseUnitText(step), QStringLiteral("mPa^2^\u00B7h"));
    FormatScaled(3.2e-6L, &step);
    EXPECT_EQ(step, -2);
    EXPECT_EQ(DoseUnitText(step), QStringLiteral("$m$Pa^2^\u00B7h"));   // the Symbol font's micro sign
    EXPECT_EQ(DoseUnitText(0), QStringLiteral("Pa^2^\u00B7h"));
    EXPECT_EQ(DoseUnitText(12), QStringLiteral("YPa^2^\u00B7h"));
    EXPECT_EQ(FormatScaled(0.0L, &step), QStringLiteral("- - - "));
}

TEST(ChartScales, DbScaleSteps)
{
    struct Case { double s; int t; int step; bool fifths, fifthsL, halves, halvesL, tenths, tenthsL; };
    const Case cases[] = {
        {20, 13, 100, true, true, false, false, true, true},     // 10 dB; 2 dB and 1 dB labelled
        {5, 13, 100, false, false, true, true, false, false},    // 10 dB; 5 dB labelled by force
        {0.5, 13, 1000, false, false, true, true, false, false}, // 100 dB steps
        {150, 13, 10, true, true, false, false, true, false},    // 1 dB steps, 0.2 dB labelled
        {300, 13, 1, false, false, false, false, false, false},  // 0.1 dB steps, nothing between
    };
    for (const Case& c : cases) {
        const TDbScaleSteps st = DbScaleSteps(c.s, c.t);
        EXPECT_EQ(st.Step, c.step) << c.s;
        EXPECT_EQ(st.Fifths, c.fifths) << c.s;
        EXPECT_EQ(st.FifthsLabelled, c.fifthsL) << c.s;
        EXPECT_EQ(st.Halves, c.halves) << c.s;
        EXPECT_EQ(st.HalvesLabelled, c.halvesL) << c.s;
        EXPECT_EQ(st.Tenths, c.tenths) << c.s;
        EXPECT_EQ(st.TenthsLabelled, c.tenthsL) << c.s;
    }
}

TEST(ChartScales, TimeLabelSteps)
{
    struct Case { int m; double z; uint32_t interval; int step; };
    const Case cases[] = {
        {32, 10, 100, 10},    // 100 ms records: whole seconds
        {32, 1, 100, 40},
        {32, 12, 300, 3},     // 300 ms: 3 records, 900 ms
        {32, 4, 1000, 8},     // whole seconds: the least distance
        {32, 100, 1000, 1},
        {32, 0.001, 1000, 32000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeLabelStep(c.m, c.z, c.interval), c.step) << c.z << "/" << c.interval;
}

TEST(ChartZoom, SquareRootOfTwoSteps)
{
    EXPECT_NEAR(ZoomInStep(2.0, true, 5.0), 2.8284271247, 1e-9);
    EXPECT_NEAR(ZoomOutStep(ZoomInStep(2.0, true, 5.0)), 2.0, 1e-12);
    EXPECT_NEAR(ZoomInStep(-1.0, true, 0.5), 0.5 * std::sqrt(2.0), 1e-12);   // from the fit in effect
    EXPECT_EQ(ZoomInStep(-1.0, false, 0.5), -1.0);
    EXPECT_LT(ZoomOutStep(-1.0), 0.0);                                       // fit stays fit
}

TEST(ChartNotes, BoxesUnderThePointer)
{
    const std::vector<TNoteBox> boxes = {{10, 20, 4}, {30, 40, 7}, {50, 60, 9}};
    struct Case { int x; int box; int event; };
    const Case cases[] = {
        {5, -1, 4},     // left of the plot: the first event
        {10, 0, 4}, {19, 0, 4}, {25, -2, 7}, {35, 1, 7}, {59, 2, 9},
        {60, -4, -1},   // at the last box's right edge: beyond it
        {8, -1, 4},     // left of the first box inside the plot
        {70, -1, 4},    // right of the plot
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NoteBoxAt(boxes, c.x, 8, 65), c.box) << c.x;
        EXPECT_EQ(SoundEventAt(boxes, c.x, 8, 65), c.event) << c.x;
    }
    EXPECT_EQ(NoteBoxAt({}, 10, 0, 100), -1);
    EXPECT_EQ(SoundEventAt({}, 10, 0, 100), -1);
}
