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
