/*
 * Checks how levels are rounded, formatted, held against ranges, named and turned into energy and
 * back. A level is a 16-bit number of tenths of a decibel in which -32768 and 32767 are marks
 * rather than values, while the limits kept in a unit are hundredths. Names and range states are
 * asked of units that the fixtures build from made-up blocks. Formatting follows the default
 * QLocale, which is shared by the whole process, so the tests that depend on it set it first. The
 * energy tests compare the conversion with long double logarithms and powers.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <QLocale>

#include "DataFixtures.h"
#include "ZiruvavLevels.h"

using namespace ziruvav;
using fixture::Hist;
using fixture::Meas;

TEST(Levels, RoundingAndTesting)
{
    struct Case { long double x; int16_t level; };
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range is tested before
    // rounding, so 32767.2 becomes -32768 although it would round to 32767.
    const Case cases[] = {
        {32766.6L, 32767}, {32767.2L, -32768}, {-32768.5L, -32768}, {-32768.0L, -32768},
        {2.5L, 2}, {3.5L, 4}, {-2.5L, -2}, {123.4L, 123}, {-0.6L, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundToLevel(c.x), c.level) << static_cast<double>(c.x);
    EXPECT_TRUE(IsLevelSet(32766));
    EXPECT_TRUE(IsLevelSet(-32767));
    EXPECT_FALSE(IsLevelSet(32767));
    EXPECT_FALSE(IsLevelSet(-32768));
}

TEST(Levels, Formatting)
{
    QLocale::setDefault(QLocale::c());
    struct Case { double x; const char* text; };
    // The values are decibels here, not tenths. Both ends of the scale show dashes, and -0.04 must
    // lose its minus sign when it rounds to zero.
    const Case cases[] = {
        {-3276.85, "- - - "}, {3276.7, "- - - "}, {45.26, "45.3"}, {-0.04, "0.0"},
        {120.0, "120.0"}, {-12.3, "-12.3"}, {1234.56, "1235.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLevel(c.x), QLatin1String(c.text)) << c.x;
    // Polish writes a decimal comma. The C locale is put back afterwards, since the setting
    // outlives the test.
    QLocale::setDefault(QLocale(QLocale::Polish));
    EXPECT_EQ(FormatLevel(45.26), QStringLiteral("45,3"));
    QLocale::setDefault(QLocale::c());

    // The exponent counts steps of a thousand and the text keeps four digits: 1500 is 1.500 with
    // exponent 1, and 0.5 is 500.0 with exponent -1. Zero has no scale and shows dashes.
    struct Scaled { long double x; const char* text; int e; };
    const Scaled scaled[] = {
        {0, "- - - ", 0}, {1500, "1.500", 1}, {25, "25.00", 0}, {0.5L, "500.0", -1},
        {1, "1.000", 0}, {2e6L, "2.000", 2},
    };
    for (const Scaled& s : scaled) {
        // Preset to a value no case expects, so that the exponent 0 of the dashes is seen to be
        // written as well.
        int e = 99;
        EXPECT_EQ(FormatScaled(s.x, &e), QLatin1String(s.text)) << static_cast<double>(s.x);
        EXPECT_EQ(e, s.e) << static_cast<double>(s.x);
    }
    EXPECT_EQ(PowerPrefix(1), QStringLiteral("k"));
    EXPECT_EQ(PowerPrefix(-1), QStringLiteral("m"));
    EXPECT_EQ(PowerPrefix(0), QString());
    EXPECT_EQ(PowerPrefix(-8), QStringLiteral("y"));
}

TEST(Levels, StepsAndRanges)
{
    // Multiples outside the 16-bit values are replaced by the nearest one inside: 32766 would go
    // up to 32770 and gives 32765, and -32767 would go down to -32770 and gives -32765. The mark
    // -32768 passes unchanged, and a step of 0 leaves the value alone, so nothing is divided by
    // zero.
    struct Step { int16_t v, step, up, down; };
    const Step steps[] = {
        {-7, 5, -5, -10}, {32765, 5, 32765, 32765}, {32766, 5, 32765, 32765}, {7, 5, 10, 5},
        {10, 5, 10, 10},  {-32768, 5, -32768, -32768}, {7, 0, 7, 7}, {-32767, 5, -32765, -32765},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(RoundUpToStep(s.v, s.step), s.up) << s.v;
        EXPECT_EQ(RoundDownToStep(s.v, s.step), s.down) << s.v;
    }
    struct Range { int type, code, low, high; };
    const Range ranges[] = {
        {0, 0, 15, 95}, {0, 2, 35, 115}, {0, 3, 55, 135}, {0, 9, 15, 95}, {1, 1, 25, 95},
        {2, 3, 65, 135}, {3, 3, 45, 145}, {3, 0, 35, 125}, {7, 2, 55, 135},
    };
    for (const Range& r : ranges) {
        EXPECT_EQ(RangeLowDb(r.type, r.code), r.low) << r.type << "/" << r.code;
        EXPECT_EQ(RangeHighDb(r.type, r.code), r.high) << r.type << "/" << r.code;
    }
}

TEST(Levels, RangeStateAgainstTheUnitsLimits)
{
    auto d = fixture::Input(Meas(0), 0);
    TLevelLimits limits;
    // The reset leaves the other pairs unset, which the check of pair 1 further down depends on.
    TData::ResetRangeLimits(limits);
    limits[0] = 3000;   // 30.00 dB under pair 0
    limits[1] = 9000;
    d->SetLevelLimits(limits);
    // The level is in tenths and the limit in hundredths, so 299 stands for 2990 and lies below
    // 3000, while 300 meets the limit exactly and is still inside. In the same way 901 stands for
    // 9010, above 9000. The mark -32768 gives -2 whatever the limits are.
    EXPECT_EQ(LevelRangeState(299, *d, 0), -1);
    EXPECT_EQ(LevelRangeState(300, *d, 0), 0);
    EXPECT_EQ(LevelRangeState(901, *d, 0), 1);
    EXPECT_EQ(LevelRangeState(-32768, *d, 0), -2);
    for (int index = 0; index < 28; ++index)
        EXPECT_EQ(LevelRangeState(32767, *d, index), 2) << index;
    EXPECT_EQ(LevelRangeState(32767, *d, 28), 0);   // no group
    // Pair 1 was unset: derived from the range (ZEL-20 type 0 code 0: 15..95, peaks +5) and kept.
    EXPECT_EQ(LevelRangeState(1000, *d, 11), 0);
    EXPECT_EQ(LevelRangeState(1001, *d, 11), 1);
    // Elements 2 and 3 are the low and high end of pair 1: 15 dB as it is, and 95 + 5 = 100 dB,
    // both in hundredths. Hence 1000 was inside and 1001 above.
    EXPECT_EQ(d->LevelLimits()[2], 1500);
    EXPECT_EQ(d->LevelLimits()[3], 10000);

    // Kind is 0 for a measurement and 1 for a history; group g uses the limits at 2g and 2g + 1,
    // and -1 means the parameter has no limits. Measurements of type 0 change from group 0 to
    // group 1 between the indexes 10 and 11.
    struct Group { int kind, type, index, group; };
    const Group groups[] = {
        {0, 0, 10, 0}, {0, 0, 11, 1}, {0, 0, 27, 1}, {0, 0, 28, -1}, {0, 1, 4, 6}, {0, 6, 5, 5},
        {0, 2, 2, -1}, {0, 3, 5, 1}, {0, 4, 1, 1}, {0, 5, 11, 1}, {0, 5, 26, 3}, {0, 5, 15, 2},
        {0, 8, 4, 1}, {0, 8, 8, 0}, {1, 0, 6, 1}, {1, 5, 14, 3}, {1, 5, 8, 2}, {1, 7, 2, 4},
        {1, 2, 2, -1}, {1, 3, 2, 1}, {1, 8, 3, 0},
    };
    for (const Group& g : groups)
        EXPECT_EQ(LevelLimitGroup(g.kind, g.type, g.index), g.group) << g.kind << "/" << g.type << "/" << g.index;
}

TEST(Levels, BandNames)
{
    EXPECT_EQ(OctaveBandName(0, 0), QStringLiteral("31,5Hz"));
    EXPECT_EQ(OctaveBandName(0, 1), QStringLiteral("31.5Hz"));
    EXPECT_EQ(OctaveBandName(8, 1), QStringLiteral("8kHz"));
    EXPECT_EQ(ThirdOctaveBandName(17, 0), QStringLiteral("1,25kHz"));
    EXPECT_EQ(ThirdOctaveBandName(28, 1), QStringLiteral("16kHz"));
    // The first argument is the number of bands and chooses the series, 9 for octaves and 29 for
    // third octaves. Index 29 is past the last band and gives no name.
    EXPECT_EQ(BandName(29, 29, 1), QString());
    EXPECT_EQ(BandName(9, 1, 1), QStringLiteral("63Hz"));
}

TEST(Levels, WeightingAndParameterNames)
{
    // For type 5 the weighting byte holds two codes, the low half for the first set of parameters
    // and the high half for the second, with 0 for A, 1 for C and 2 for Z. So 0x21 gives CFmx at
    // index 3 and ZEX,T at index 30.
    struct Case { int kind, type, weighting; int index; const char* name; };
    const Case cases[] = {
        {0, 0, 1, 15, "AEX,T"}, {0, 0, 1, 16, "CF"},    {0, 0, 2, 1, "ZF"},    {0, 0, 3, 28, "ZMPk"},
        {0, 5, 0x10, 1, "AF"},  {0, 5, 0x10, 16, "CF"}, {0, 5, 0x21, 3, "CFmx"}, {0, 5, 0x21, 30, "ZEX,T"},
        {0, 5, 0x10, 11, "Aeq1s"},
        {0, 1, 1, 1, "Aeq"},    {0, 1, 1, 5, "CMPk"},   {0, 6, 1, 4, "ASmx"},  {0, 6, 1, 5, "CMPk"},
        {0, 7, 2, 6, "Aeq"},    {0, 3, 3, 5, "IPk"},    {0, 3, 3, 1, "GS"},    {0, 8, 7, 4, "IPk"},
        {0, 8, 7, 9, "GEX,T"},  {0, 4, 0, 3, "ASmx"},   {0, 4, 0, 2, "CMPk"},  {0, 2, 3, 2, "ZS"},
        {1, 0, 0, 8, "Aeq"},    {1, 0, 0, 16, "Zeq"},   {1, 5, 0x10, 7, "APk"}, {1, 5, 0x10, 9, "CFmn"},
        {1, 5, 0x10, 14, "CImx"}, {1, 2, 1, 1, "ASmx"}, {1, 3, 3, 3, "IMPk"},  {1, 8, 0, 4, "Geq"},
        {1, 7, 2, 1, "ZFmx"},
    };
    for (const Case& c : cases) {
        // The history stores a single parameter, yet names are asked up to index 16: the index
        // runs over the parameters of the type, not over those stored.
        QByteArray b = c.kind == 0 ? Meas(c.type, c.weighting) : Hist(c.type, {1}, 1, 1, c.weighting);
        auto d = fixture::Input(b, c.kind);
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->ParameterName(c.index), QLatin1String(c.name))
            << c.kind << "/" << c.type << "/" << c.weighting << "/" << c.index;
    }
    EXPECT_EQ(fixture::Input(Meas(5, 0x21), 0)->WeightingText(), QStringLiteral("C/Z"));
    EXPECT_EQ(fixture::Input(Meas(4, 0), 0)->WeightingText(), QStringLiteral("A/C"));
    EXPECT_EQ(fixture::Input(Meas(8, 0x55), 0)->WeightingText(), QStringLiteral("G"));

    // Here the index counts the stored parameters instead: the second of the two is a Leq. Index 6
    // in the last check is past the only one stored and gives false.
    auto leq = fixture::Input(Hist(5, {1, 16}, 1, 1, 0x02), 1);
    EXPECT_FALSE(leq->IsLeqParameter(0));
    EXPECT_TRUE(leq->IsLeqParameter(1));
    EXPECT_TRUE(fixture::Input(Hist(3, {4}, 1), 1)->IsLeqParameter(0));
    EXPECT_FALSE(fixture::Input(Hist(3, {4}, 1), 1)->IsLeqParameter(6));
}

TEST(Levels, TimeText)
{
    QLocale::setDefault(QLocale::c());
    TDateTime t = 0;
    ASSERT_TRUE(TryEncodeTime(9, 5, 3, 750, &t));
    // Tenths are cut off, not rounded: 3.750 s and slightly more still shows .7. With a step of
    // 1000 the fraction is left out.
    EXPECT_EQ(FormatTimeText(100, t + 45000), QStringLiteral("09:05:03.7"));
    EXPECT_EQ(FormatTimeText(1000, t), QStringLiteral("09:05:03"));
}

TEST(LevelEnergy, TableMatchesPowerAndMarksGiveNothing)
{
    using namespace ziruvav;
    for (int v : {-32767, -1000, -1, 0, 1, 155, 940, 1200, 32766})
        EXPECT_DOUBLE_EQ(LevelEnergy(int16_t(v)), std::pow(10.0, v / 100.0)) << v;
    EXPECT_EQ(LevelEnergy(LevelUnset), 0.0);
    EXPECT_EQ(LevelEnergy(LevelOverload), 0.0);
    double db = 0;
    ASSERT_TRUE(EnergyToDb(LevelEnergy(940) + LevelEnergy(940), &db));
    // Twice the energy adds 10 log10(2), about 3.01 dB, to the 94.0 dB of level 940.
    EXPECT_NEAR(db, 94.0 + 10 * std::log10(2.0), 1e-9);
    EXPECT_FALSE(EnergyToDb(0.0, &db));
}

TEST(LevelEnergy, LevelOfAnEnergySumWithoutALogarithm)
{
    using namespace ziruvav;
    // Against the logarithm over sums of a few levels and across the whole scale.
    uint32_t x = 2463534242u;
    for (int i = 0; i < 200000; ++i) {
        // A xorshift generator with a fixed start, so that a failure can be repeated. The start
        // must not be zero, as zero would stay zero.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const int n = 1 + int(x % 29);
        double e = 0;
        // The shift varies with k, so one random number yields up to eight different levels.
        // Without a shift the top bit can make the int negative, so the levels run from -3499 to
        // 2499.
        for (int k = 0; k < n; ++k)
            e += LevelEnergy(int16_t(int(x >> (k % 8)) % 3000 - 500));
        EXPECT_EQ(EnergyToLevel(e), RoundToLevel(100.0L * std::log10(static_cast<long double>(e)))) << e;
    }
    for (int v = -30000; v <= 30000; v += 7)
        EXPECT_EQ(EnergyToLevel(LevelEnergy(int16_t(v))), v) << v;
    EXPECT_EQ(EnergyToLevel(0.0), LevelUnset);
    EXPECT_EQ(EnergyToLevel(-1.0), LevelUnset);
    // Infinity is treated as no energy at all rather than as the highest level.
    EXPECT_EQ(EnergyToLevel(std::numeric_limits<double>::infinity()), LevelUnset);
    EXPECT_EQ(EnergyToLevel(std::numeric_limits<double>::quiet_NaN()), LevelUnset);
}

TEST(LevelEnergy, LevelOfAnEnergyAtEveryBoundAndAcrossEveryExponent)
{
    using namespace ziruvav;
    // Level L takes the energies from 10^((L - 0.5) / 100) up to 10^((L + 0.5) / 100),
    // the bounds as doubles (the lowest are 0 or below the smallest normal number, the
    // highest infinite); the lowest and the highest level take what lies beyond.
    std::vector<double> bound(65535);   // bound[i]: between the levels i - 32768 and i - 32767
    for (int i = 0; i < 65535; ++i)
        bound[size_t(i)] = double(std::pow(10.0L, (static_cast<long double>(i - 32768) + 0.5L) / 100.0L));
    // The number of bounds not above e, less 32768, is the level, so an energy equal to a bound
    // belongs to the level above it. For e = 1 there are 32768 such bounds, which gives level 0.
    // The search needs rising bounds; equal zeros and infinities at the ends do not disturb it.
    auto level = [&](double e) {
        return int16_t(std::upper_bound(bound.begin(), bound.end(), e) - bound.begin() - 32768);
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (double b : bound) {
        if (!(b > 0) || b == inf)
            continue;
        // The bound itself and the doubles right below and above it are where an error of one unit
        // would show. The one below the smallest bound can be 0, hence the test of e. ASSERT stops
        // at the first miss instead of printing thousands.
        for (double e : {b, std::nextafter(b, 0.0), std::nextafter(b, inf)})
            ASSERT_EQ(EnergyToLevel(e), e > 0 ? level(e) : LevelUnset) << e;
    }
    // Doubles of every exponent, the numbers below the smallest normal one among them.
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 1000000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The shift clears the sign bit. Reading random bits as a double spreads the values over
        // all exponents, while a random fraction would hardly reach the small ones; infinity and
        // NaN can come up and are skipped.
        const uint64_t bits = x >> 1;   // positive
        double e = 0;
        std::memcpy(&e, &bits, sizeof e);
        if (e == inf || e != e)
            continue;
        ASSERT_EQ(EnergyToLevel(e), e > 0 ? level(e) : LevelUnset) << e;
    }
    EXPECT_EQ(EnergyToLevel(std::numeric_limits<double>::denorm_min()), level(std::numeric_limits<double>::denorm_min()));
    EXPECT_EQ(EnergyToLevel(std::numeric_limits<double>::max()), level(std::numeric_limits<double>::max()));
    EXPECT_EQ(EnergyToLevel(-0.0), LevelUnset);
}
