// The statistics computation, the percentile search, the scales and the texts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "StatsFixtures.h"
#include "ZiruvavLevels.h"
#include "ZiruvavStatCalc.h"

using namespace ziruvav;
using statfix::History;
using statfix::Source;

namespace {

// Checks how levels packed in a history block become distributions in per mille, and how those
// become percentile indexes, axis steps and display texts. Tests on samples build a block with
// History, wrap it with Source and pass it to ComputeLevelStatistics. The randomised test compares
// the result with Reference, a plain recount that shares only the PerMille rounding with the
// expected values; the other tests use small inputs with hand-worked answers. Levels are integers
// in tenths of a dB, so 453 is 45.3 dB, and an index of -1 stands for no position.
constexpr int16_t U = LevelUnset;
constexpr int16_t O = LevelOverload;

// The distributions counted the slow way, sample by sample and entry by entry.
struct Reference {
    std::vector<uint64_t> counts, cumulative, bins;
    uint64_t k = 0;
    // Both ends of the range are included: 40 to 50 dB gives 101 counts in 0.1-dB steps and 11
    // bins of 1 dB. The members are initialised in declaration order, so counts already has its
    // size when cumulative copies it.
    Reference(const std::vector<int16_t>& levels, const std::vector<uint8_t>& statuses, int low, int high)
        : counts(size_t((high - low) * 10 + 1)), cumulative(counts.size()), bins(size_t(high - low + 1))
    {
        for (size_t r = 0; r < levels.size(); ++r) {
            const int v = levels[r];
            // Only status bit 0x80 excludes a sample. A status list shorter than the levels, or
            // empty, leaves the remaining samples counted.
            if ((r < statuses.size() && (statuses[r] & 0x80)) || v == U)
                continue;
            // Samples outside the range are counted in k too, so the shares in counts and bins may
            // add up to less than the whole.
            ++k;
            const int n = int(counts.size());
            // An overload or a level above the range is clamped to the last index and so raises
            // every cumulative entry. A level below the range gives a negative index, for example
            // 395 - 400 = -5, and the loop below does not run at all.
            const int i = v == O ? n - 1 : std::min(v - low * 10, n - 1);
            for (int j = 0; j <= i; ++j)
                ++cumulative[size_t(j)];
            // An overload has no measured value, so it must leave here, after the cumulative part
            // but before counts and bins.
            if (v == O)
                continue;
            if (v >= low * 10 && v <= high * 10)
                ++counts[size_t(v - low * 10)];
            // floor is needed because integer division truncates towards zero: -5 / 10 would give
            // bin 0, while floor(-0.5) gives -1. The top bin spans a whole dB, so with a high end
            // of 50 the level 505 still falls into bin 50 although counts ends at 500.
            const int d = int(std::floor(v / 10.0));
            if (d >= low && d <= high)
                ++bins[size_t(d - low)];
        }
    }
};

} // namespace

TEST(StatCalc, DistributionsEqualTheSampleBySampleCount)
{
    // The fixed seed repeats the same samples on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(27);
    struct Range {
        int low, high;
    };
    // One range lies above zero, one crosses it so that negative levels are binned, and one is
    // only 5 dB wide so that many samples fall outside.
    for (const Range range : {Range{40, 90}, Range{-20, 15}, Range{0, 5}}) {
        // Levels reach 8 dB past both ends, which exercises the clamping above the range and the
        // skipping below it.
        std::uniform_int_distribution<int> level(range.low * 10 - 80, range.high * 10 + 80);
        std::vector<int16_t> levels;
        std::vector<uint8_t> statuses;
        for (int i = 0; i < 3000; ++i) {
            // About one sample in 40 each is unset, overloaded, excluded by status 0x80, or marked
            // with status 0x01, which must not exclude it.
            const int pick = int(rng() % 40);
            levels.push_back(pick == 0 ? U : pick == 1 ? O : int16_t(level(rng)));
            statuses.push_back(pick == 2 ? 0x80 : pick == 3 ? 0x01 : 0);
        }
        const QByteArray block = History(0, 1, levels, statuses);
        const TLevelStatistics st = ComputeLevelStatistics(Source(block), range.low, range.high);
        const Reference ref(levels, statuses, range.low, range.high);
        SCOPED_TRACE(range.low);
        // These are ASSERTs because the loops below index the computed vectors by the reference
        // sizes; a mismatch would read past the end.
        ASSERT_EQ(st.CountedSamples, ref.k);
        ASSERT_EQ(st.Counts.size(), ref.counts.size());
        ASSERT_EQ(st.Histogram.size(), ref.bins.size());
        int16_t mx = PerMilleNone;
        for (size_t j = 0; j < ref.counts.size(); ++j) {
            EXPECT_EQ(st.Counts[j], ref.counts[j]) << j;
            EXPECT_EQ(st.Cumulative[j], PerMille(ref.cumulative[j], ref.k)) << j;
            mx = std::max(mx, st.Cumulative[j]);
        }
        for (size_t b = 0; b < ref.bins.size(); ++b)
            EXPECT_EQ(st.Histogram[b], PerMille(ref.bins[b], ref.k)) << b;
        EXPECT_EQ(st.CumulativeMax, mx);
        EXPECT_EQ(st.CumulativeMin, *std::min_element(st.Cumulative.begin(), st.Cumulative.end()));
        ASSERT_EQ(st.Percentiles.size(), 7u);
        // Each entry must pair its target with the index that FindPercentile returns on the same
        // cumulative curve, in the order of PercentileTargets.
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(st.Percentiles[i], (TPercentileEntry{FindPercentile(st.Cumulative, PercentileTargets[i]),
                                                           PercentileTargets[i]}));
    }
}

// One sample (or a few) in a 40..50 dB range: where it counts.
TEST(StatCalc, WhereASampleCounts)
{
    struct Case {
        const char* what;
        std::vector<int16_t> levels;
        uint32_t k;
        int count10;            // index of the one 0.1-dB count, -1 none
        int bin;                // index of the one 1-dB bin, -1 none
        // Shares in per mille of samples at or above 40 dB and at or above 50 dB. The sample at
        // 459 therefore gives 1000 at the front and 0 at the back.
        int16_t firstCumulative, lastCumulative;
    } cases[] = {
        {"top of the range", {500}, 1, 100, 10, 1000, 1000},
        {"half a dB above the range", {505}, 1, -1, 10, 1000, 1000},
        {"overload: above the range, no bin", {O}, 1, -1, -1, 1000, 1000},
        {"below the range", {395}, 1, -1, -1, 0, 0},
        {"45.9 dB lies in bin 45", {459}, 1, 59, 5, 1000, 0},
        {"unset samples count nowhere", {U, U, 450}, 1, 50, 5, 1000, 0},
        {"only unset samples", {U, U}, 0, -1, -1, PerMilleNone, PerMilleNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray block = History(0, 1, c.levels);
        const TLevelStatistics st = ComputeLevelStatistics(Source(block), 40, 50);
        EXPECT_EQ(st.CountedSamples, c.k);
        // An expected index of -1 matches no j, so all counts must then be zero.
        for (size_t j = 0; j < st.Counts.size(); ++j)
            EXPECT_EQ(st.Counts[j], int(j) == c.count10 ? 1u : 0u) << j;
        // With no counted sample the bins hold PerMilleNone rather than 0, which keeps "no data"
        // apart from "no sample in this bin". The raw counts above stay 0 in both cases.
        for (size_t b = 0; b < st.Histogram.size(); ++b)
            EXPECT_EQ(st.Histogram[b], c.k == 0 ? PerMilleNone : int(b) == c.bin ? 1000 : 0) << b;
        EXPECT_EQ(st.Cumulative.front(), c.firstCumulative);
        EXPECT_EQ(st.Cumulative.back(), c.lastCumulative);
    }
}

TEST(StatCalc, NegativeLevelsFallIntoTheBinBelow)
{
    // -0.5 dB lies in the bin of -1 dB, 0.5 dB in the bin of 0 dB.
    const QByteArray block = History(0, 1, {-5, 5});
    // The bin index is the floored dB minus the low end: -1 + 5 = 4 and 0 + 5 = 5. Each bin holds
    // one of two samples, hence 500.
    const TLevelStatistics st = ComputeLevelStatistics(Source(block), -5, 5);
    EXPECT_EQ(st.Histogram[4], 500);   // -1 dB
    EXPECT_EQ(st.Histogram[5], 500);   // 0 dB
}

TEST(StatCalc, NoSampleCountedGivesNoValues)
{
    // Two ways to count nothing: valid levels all excluded by status, and levels that are unset
    // with no statuses given.
    for (const std::vector<uint8_t>& statuses : {std::vector<uint8_t>{0x80, 0x80}, std::vector<uint8_t>{}}) {
        const std::vector<int16_t> levels = statuses.empty() ? std::vector<int16_t>{U, U}
                                                             : std::vector<int16_t>{450, 460};
        // The temporary block lives until the end of this full expression, so it is still there
        // while the statistics are computed.
        const TLevelStatistics st = ComputeLevelStatistics(Source(History(0, 1, levels, statuses)), 40, 50);
        EXPECT_EQ(st.CountedSamples, 0u);
        EXPECT_TRUE(std::all_of(st.Cumulative.begin(), st.Cumulative.end(), [](int16_t v) { return v == PerMilleNone; }));
        for (const TPercentileEntry& e : st.Percentiles) {
            EXPECT_EQ(e.Index, -1);
            EXPECT_EQ(PercentileValueText(e, 40, 50, st.Cumulative.size()), "---");
        }
    }
}

TEST(StatCalc, SpectrumBandAndTotal)
{
    // Two records of one parameter, nine octave bands each.
    std::vector<int16_t> levels(18, U);
    levels[0] = 600;       // record 0: bands 0 and 1 at 60 dB, band 2 overloaded
    levels[1] = 600;
    levels[2] = O;
    levels[9 + 4] = 700;   // record 1: only band 4 (switched off below)
    const QByteArray block = History(1, 1, levels);
    std::vector<uint8_t> inUse(9, 1);
    {
        // Band 1: 60 dB in record 0, unset in record 1.
        const TLevelStatistics st = ComputeLevelStatistics(Source(block, 0, 1, inUse), 40, 80);
        EXPECT_EQ(st.CountedSamples, 1u);
        EXPECT_EQ(st.Counts[size_t(600 - 400)], 1u);
    }
    inUse[4] = 0;
    // Band -1 asks for the Total, the energy sum over the bands in use, where the calls above name
    // a single band.
    const TStatSource total = Source(block, 0, -1, inUse);
    const int rs = HistoryRecordSize(total.Block);
    // 60 dB + 60 dB = 63.0 dB; the overload adds nothing.
    EXPECT_EQ(SampleLevel(total, total.Block + hist::HeaderSize, rs), 630);
    // Record 1's only level lies in a band switched off: no Total.
    EXPECT_EQ(SampleLevel(total, total.Block + hist::HeaderSize + rs, rs), U);
    const TLevelStatistics st = ComputeLevelStatistics(total, 40, 80);
    EXPECT_EQ(st.CountedSamples, 1u);
    EXPECT_EQ(st.Counts[size_t(630 - 400)], 1u);
}

TEST(StatCalc, RecordsAreReadOnlyInsideTheBlock)
{
    // Six levels with two parameters per record make three records, so parameter 1 has the samples
    // 410, 430 and 450.
    QByteArray block = History(0, 2, {400, 410, 420, 430, 440, 450});
    // The header claims more records than the block holds.
    PutI32(reinterpret_cast<uint8_t*>(block.data()) + hist::RecordCount, 1000);
    EXPECT_EQ(ComputeLevelStatistics(Source(block, 1), 40, 50).CountedSamples, 3u);
    // A cut record is not read either.
    block.chop(1);
    // One missing byte makes the third record incomplete, which leaves two.
    EXPECT_EQ(ComputeLevelStatistics(Source(block, 1), 40, 50).CountedSamples, 2u);
    // A parameter outside the registered ones, or outside the record, has no distribution.
    for (int parameter : {-1, 2, 5}) {
        TStatSource s = Source(block, parameter);
        EXPECT_FALSE(HasDistribution(s)) << parameter;
        EXPECT_EQ(ComputeLevelStatistics(s, 40, 50).CountedSamples, 0u) << parameter;
    }
    TStatSource lying = Source(block, 1);
    // Raising the count to 6 lets index 4 pass a check against the registered parameters, so only
    // a check against the record size can refuse it.
    lying.ParameterCount = 6;
    lying.ParameterIndex = 4;   // the record holds two words only
    EXPECT_FALSE(HasDistribution(lying));
    EXPECT_EQ(ComputeLevelStatistics(Source(block.left(20), 0), 40, 50).CountedSamples, 0u);
}

TEST(StatCalc, DoseAndUnknownTypesHaveNoDistribution)
{
    for (int type : {4, 9, 200}) {
        QByteArray block = History(0, 1, {450, 460});
        // The levels themselves are valid, so the type byte alone must stop the counting. Where
        // char is signed, 200 is stored as a negative value and has to be read back as an unsigned
        // byte.
        block[hist::Type] = char(type);
        const TLevelStatistics st = ComputeLevelStatistics(Source(block), 40, 50);
        EXPECT_EQ(st.CountedSamples, 0u) << type;
        EXPECT_EQ(st.Histogram.front(), PerMilleNone) << type;
    }
}

TEST(StatCalc, PerMilleRoundsHalvesToEven)
{
    EXPECT_EQ(PerMille(1, 8), 125);
    // Halves go to the even neighbour: 62.5 becomes 62, and 187.5 on the next line becomes 188.
    // Plain rounding up would give 63 here.
    EXPECT_EQ(PerMille(1, 16), 62);     // 62.5
    EXPECT_EQ(PerMille(3, 16), 188);    // 187.5
    EXPECT_EQ(PerMille(2, 3), 667);
    EXPECT_EQ(PerMille(0, 3), 0);
    EXPECT_EQ(PerMille(5, 5), 1000);
    EXPECT_EQ(PerMille(1, 0), PerMilleNone);
    EXPECT_EQ(PerMille(1000000, 1000000), 1000);
}

TEST(StatCalc, FindPercentile)
{
    struct Case {
        const char* what;
        std::vector<int16_t> curve;
        int16_t target;
        // Between two points the nearer one wins: for target 500, the step from 530 to 490 is 30
        // and 10 away, so the second point is taken. A tie goes to the lower index.
        int32_t index;
    } cases[] = {
        {"empty", {}, 500, -1},
        {"exact hit", {1000, 800, 500, 200}, 500, 2},
        {"flat at the target: the lowest level", {1000, 500, 500, 500, 100}, 500, 1},
        {"510 to 470: the nearer 510", {1000, 510, 470, 0}, 500, 1},
        {"520 to 480, a tie: the lower level", {1000, 520, 480, 0}, 500, 1},
        {"530 to 490: the nearer 490", {1000, 530, 490, 0}, 500, 2},
        {"rising curve", {0, 100, 300}, 200, 1},
        {"target above the first value", {800, 500, 0}, 900, -1},
        {"no values", {PerMilleNone, PerMilleNone}, 10, -1},
        {"the first crossing wins over a later hit", {1000, 600, 400, 500, 0}, 500, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindPercentile(c.curve, c.target), c.index) << c.what;
}

TEST(StatCalc, NiceScale)
{
    struct Case {
        uint16_t value;
        int kind;
        bool printing;
        // Top of the scale in per mille. An empty or tiny value still gets a top of 5, so the axis
        // never collapses to zero height in these cases.
        uint16_t top;
        uint16_t grid;   // 0: not set
    } cases[] = {
        {873, 0, false, 873, 10},    // 87,3 % on screen, grid every 1 %
        {873, 0, true, 880, 0},      // 88,0 % on paper
        {347, 1, false, 350, 10},
        {347, 1, true, 350, 0},
        {1000, 0, true, 1000, 0},
        {1000, 1, false, 1000, 100},
        {12, 0, true, 12, 0},
        {97, 0, true, 97, 0},
        {91, 0, true, 91, 0},
        {3, 1, false, 5, 1},
        {0, 0, false, 5, 1},
        {56, 1, false, 56, 1},
        {999, 0, true, 1000, 0},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so an expected 0 shows that printing left no grid step behind.
        uint16_t grid = 0;
        EXPECT_EQ(NiceScale(c.value, c.kind, c.printing, &grid), c.top) << c.value << " kind " << c.kind;
        EXPECT_EQ(grid, c.grid) << c.value << " kind " << c.kind;
    }
}

TEST(StatCalc, AxisSteps)
{
    // 40 dB over 500 and over 400 pixels, lines 2 pixels wide, "80" 14 pixels wide.
    EXPECT_EQ(DbAxisSteps(12.5, 2, 14, 40), (TDbAxis{10, true, true, true}));
    EXPECT_EQ(DbAxisSteps(10.0, 2, 14, 40), (TDbAxis{10, true, true, false}));
    // Crowded: the major step grows by 5 dB until the labels fit.
    EXPECT_EQ(DbAxisSteps(1.0, 2, 14, 80), (TDbAxis{20, true, false, false}));
    // With no pixels per dB no label can ever fit, so the growth must end by itself: 85 is the
    // first multiple of 5 past the 80 dB range.
    EXPECT_EQ(DbAxisSteps(0.0, 2, 14, 80).Major, 85);   // never more than past the range

    // Grid step 100 per mille on 4 pixels per per cent with 13-pixel text.
    EXPECT_EQ(PercentAxisSteps(100, 4.0, 13, 1000), (TPercentAxis{100, true, false, false, false, false}));
    EXPECT_EQ(PercentAxisSteps(100, 10.0, 13, 1000), (TPercentAxis{100, true, true, true, false, false}));
    // A scale top of 0,5 %: steps of 1 % with labelled halves and tenths, one decimal.
    EXPECT_EQ(PercentAxisSteps(10, 400.0, 13, 5), (TPercentAxis{10, true, true, true, true, true}));
    EXPECT_EQ(PercentAxisSteps(1, 400.0, 13, 5), (TPercentAxis{1, false, false, false, false, true}));
    // Too dense for the grid step: tenfold until two text heights fit.
    EXPECT_EQ(PercentAxisSteps(1, 2.0, 13, 50).Major, 1000);
}

TEST(StatCalc, Texts)
{
    {
        statfix::Locale pl(QLocale::Polish);
        EXPECT_EQ(StatValueText(45.3), "45,3");
        // A value that rounds to zero must lose its minus sign.
        EXPECT_EQ(StatValueText(-0.04), "0,0");
        EXPECT_EQ(PercentLabelText(12.5, false), "12,5");
        EXPECT_EQ(PercentLabelText(10, false), "10");
        EXPECT_EQ(PercentLabelText(10, true), "10,0");
        // 601 points over 60 dB are 0.1 dB apart, so index 253 is 20 + 25.3 = 45.3 dB.
        EXPECT_EQ(PercentileValueText({253, 500}, 20, 80, 601), "45,3dB");
        EXPECT_EQ(PercentileValueText({-1, 500}, 20, 80, 601), "---");
    }
    statfix::Locale en(QLocale::English);
    // No thousands separator appears, though English number formatting normally has one.
    EXPECT_EQ(StatValueText(1234.56), "1234.6");
    EXPECT_EQ(PercentLabelText(2.5, false), "2.5");
}

TEST(StatCalc, ShareBetweenHistogramCursors)
{
    statfix::Locale pl(QLocale::Polish);
    // Range from 40 dB: samples at 50.0, 51.3, 52.0 and 52.4 dB.
    std::vector<uint32_t> counts(size_t(20 * 10 + 1), 0);
    for (int v : {500, 513, 520, 524})
        ++counts[size_t(v - 400)];
    // Cursors at 50 and 52 dB: 52.4 dB lies in the right cursor's bin but is left out.
    EXPECT_EQ(BetweenPercentText(counts, 4, 10, 12), "75,0%");
    // The divisor is the number of counted samples passed in, not the sum of counts: 3 of 8 is
    // 37.5 %.
    EXPECT_EQ(BetweenPercentText(counts, 8, 10, 12), "37,5%");
    // Index 30 means 70 dB, past the 60 dB end of the counts, so the sum stops there and takes in
    // all four samples.
    EXPECT_EQ(BetweenPercentText(counts, 4, 10, 30), "100,0%");   // clipped to the counts
    EXPECT_EQ(BetweenPercentText(counts, 4, -1, 12), "");
    EXPECT_EQ(BetweenPercentText(counts, 4, 10, -1), "");
    EXPECT_EQ(BetweenPercentText(counts, 0, 10, 12), "");   // no sample counted: nothing shown
}

TEST(StatCalc, CursorTexts)
{
    statfix::Locale pl(QLocale::Polish);
    struct Case {
        const char* text;
        // Text without any digits or sign is accepted as empty, while a misplaced minus, a second
        // point or a lone minus is refused.
        bool ok;
        bool empty;
        double value;
    } cases[] = {
        {"45.3", true, false, 45.3},  {"45,3", true, false, 45.3}, {" 45,3 dB", true, false, 45.3},
        {"-2", true, false, -2.0},    {"", true, true, 0},         {"abc", true, true, 0},
        {"4-5", false, false, 0},     {"1.2.3", false, false, 0},  {"-", false, false, 0},
    };
    for (const Case& c : cases) {
        double v = 0;
        bool empty = false;
        EXPECT_EQ(ParseCursorText(QString::fromUtf8(c.text), &v, &empty), c.ok) << c.text;
        EXPECT_EQ(empty, c.empty) << c.text;
        if (c.ok && !c.empty) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_DOUBLE_EQ(IndexLevel(253, 20, 80, 601), 45.3);
    EXPECT_EQ(LevelIndex(45.3, 20, 80, 601), 253);
    // The step follows from the number of points: 21 points over 20 dB are 1 dB apart, so 52 dB is
    // index 12.
    EXPECT_EQ(LevelIndex(52, 40, 60, 21), 12);
}
