// The value rules of the chart's controls and dialogs, without windows: the dB bar's
// key steps and snapping, levels typed into the dB edit and the band-limit editor,
// cleaning of typed numbers, the fit of the viewing range, the name of a new band limit
// and the times of the printed cursor table.
#include <gtest/gtest.h>

#include <cmath>

#include "ChartFixtures.h"
#include "ZiruvavChartValues.h"
#include "ZiruvavLevels.h"
#include "ZiruvavValToCut.h"

using namespace ziruvav;
using namespace chartfix;

namespace {

// 10 .. 100 dB on 900 pixels (10 pixels per dB): position p stands for 100 - p / 10 dB.
const TDbBarScale kScale{906, 10, 100, 10.0};

int PositionOf(double db) { return int(std::lround((100 - db) * 10)); }

QString Sep(QString s) { return s.replace(QLatin1Char('.'), DecimalSeparator()); }

} // namespace

TEST(ChartDbBar, KeyStepsLandOnTheRasterOfTheStep)
{
    struct Case {
        double from;
        TDbBarKey key;
        int expected;   // position
    };
    const Case cases[] = {
        {63.4, TDbBarKey::PageUp, PositionOf(64.0)},   {63.4, TDbBarKey::Up, PositionOf(63.5)},
        {63.4, TDbBarKey::Left, PositionOf(63.5)},     {63.4, TDbBarKey::Down, PositionOf(63.3)},
        {63.4, TDbBarKey::Right, PositionOf(63.3)},    {63.4, TDbBarKey::PageDown, PositionOf(62.0)},
        {63.6, TDbBarKey::PageUp, PositionOf(65.0)},   {63.6, TDbBarKey::PageDown, PositionOf(63.0)},
        {10.4, TDbBarKey::PageDown, kScale.Max},       // below the viewing range: no limit
        {10.5, TDbBarKey::PageDown, PositionOf(10.0)}, // 9.5 goes to the even 10
        {10.0, TDbBarKey::Down, kScale.Max},
        {100.0, TDbBarKey::Up, PositionOf(100.1)},     // above the top: the bar keeps it at 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(DbBarKeyPosition(kScale, PositionOf(c.from), c.key), c.expected) << c.from << " " << int(c.key);
    // In the "no limit" zone below the plot.
    const int noLimit = kScale.Max - 3;
    EXPECT_EQ(DbBarKeyPosition(kScale, noLimit, TDbBarKey::PageUp), kScale.Max - 6);
    EXPECT_EQ(DbBarKeyPosition(kScale, noLimit, TDbBarKey::Up), kScale.Max - 6);
    EXPECT_EQ(DbBarKeyPosition(kScale, noLimit, TDbBarKey::PageDown), kScale.Max);
    // End goes to the lowest level, then to "no limit".
    EXPECT_EQ(DbBarKeyPosition(kScale, PositionOf(50), TDbBarKey::End), kScale.Max - 6);
    EXPECT_EQ(DbBarKeyPosition(kScale, kScale.Max - 6, TDbBarKey::End), kScale.Max);
}

TEST(ChartDbBar, ReleaseSnapsToATenthAndPositionsGiveLevels)
{
    // 20 pixels per dB: a pixel is 0.05 dB, halves go to the even tenth.
    const TDbBarScale fine{1806, 10, 100, 20.0};
    EXPECT_EQ(DbBarSnapPosition(fine, 0), 0);
    EXPECT_EQ(DbBarSnapPosition(fine, 1), 0);   // 99.95 -> 100.0
    EXPECT_EQ(DbBarSnapPosition(fine, 3), 4);   // 99.85 -> 99.8
    EXPECT_EQ(DbBarSnapPosition(fine, 4), 4);
    EXPECT_EQ(DbBarSnapPosition(fine, fine.Max - 2), fine.Max);   // below the scale
    // An odd scale: every snapped position stands for a multiple of 0.1 dB.
    const TDbBarScale odd{700, 20, 90, 9.7};
    for (int p = 0; p < odd.Max - 6; p += 7) {
        const int s = DbBarSnapPosition(odd, p);
        const double level = odd.ShowHigh - s / odd.PixelsPerDb;
        EXPECT_NEAR(level * 10, std::round(level * 10), 10 / odd.PixelsPerDb / 2 + 1e-9) << p;
    }
    // The level at a position, unset below the plot.
    EXPECT_EQ(DbBarLevel(kScale, 900, PositionOf(63.4)), 634);
    EXPECT_EQ(DbBarLevel(kScale, 900, 0), 1000);
    EXPECT_EQ(DbBarLevel(kScale, 900, 900), 100);
    EXPECT_EQ(DbBarLevel(kScale, 900, 903), LevelUnset);
}

TEST(ChartDbEdit, TypedLevels)
{
    struct Case {
        const char* text;
        std::optional<int> level;
    };
    const Case cases[] = {
        {"72,5", 725}, {"72.5", 725}, {"7a2", 720}, {"-5", -50}, {"150", 1000},   // capped at the top (100 dB)
        {"", 90},                                                                  // below the scale (10 dB)
        {"abc", 90},   {"1-2", std::nullopt}, {",", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DbEditLevel(QString::fromUtf8(c.text), 10, 100), c.level) << c.text;
}

TEST(ChartLimitEditor, TypedValuesAndTheInputFilter)
{
    struct Case {
        const char* text;
        std::optional<int16_t> value;
    };
    const Case cases[] = {
        {"70", 700},          {"70,25", 702},       {"327.66", 3277},    {"327.67", LevelUnset},
        {"-327.67", -3277},   {"-327.68", LevelUnset}, {"", LevelUnset}, {"x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LimitCellValue(QString::fromUtf8(c.text)), c.value) << c.text;
    // A letter, 1, a point, 2, a point, 3: 1, the separator, 2, 3; a "-" after the first
    // position goes; the caret moves back by what went before it.
    int before = 0;
    EXPECT_EQ(CleanLimitCellText(QStringLiteral("a1.2.3"), 6, &before), Sep(QStringLiteral("1.23")));
    EXPECT_EQ(before, 2);
    EXPECT_EQ(CleanLimitCellText(QStringLiteral("12-3"), 1, &before), QStringLiteral("123"));
    EXPECT_EQ(before, 0);
    EXPECT_EQ(CleanLimitCellText(QStringLiteral("-5e3"), 4, &before), QStringLiteral("-53"));
    EXPECT_EQ(before, 1);
}

TEST(ChartThreshold, TypedTextIsCleaned)
{
    struct Case {
        const char* typed;
        const char* cleaned;
    };
    const Case cases[] = {
        {"-,5", "-5"},          // a separator right after the leading minus goes
        {"1,2.3", "1.23"},      // only the first separator stays
        {"1e-5", "1e-5"},       // a minus after the exponent letter stays
        {"5-3", "53"},          // elsewhere it goes
        {"x-3dB", "-3"},        // leading letters go, the sign stays
        {"--4", "-4"},
    };
    for (const Case& c : cases) {
        int caret = 0;
        EXPECT_EQ(TFormValToCut::CleanThresholdText(QString::fromUtf8(c.typed), &caret),
                  Sep(QString::fromUtf8(c.cleaned)))
            << c.typed;
    }
    EXPECT_EQ(ReadReal(QStringLiteral("1e-5")), 1e-5);
}

TEST(ChartLimitNames, NewNamesAreFreeWithoutRegardToCase)
{
    EXPECT_EQ(NewLimitName({}, 0), QStringLiteral("Nowy"));
    EXPECT_EQ(NewLimitName({QStringLiteral("nowy")}, 0), QStringLiteral("Nowy1"));
    EXPECT_EQ(NewLimitName({QStringLiteral("Nowy"), QStringLiteral("NOWY1")}, 0), QStringLiteral("Nowy2"));
    EXPECT_EQ(NewLimitName({QStringLiteral("Nowy")}, 1), QStringLiteral("New"));
}

TEST(ChartViewingRange, FitToTheSetLevels)
{
    fixture::Language en(1);
    struct Case {
        int16_t lowest, highest;
        int16_t low, high;
    };
    const Case cases[] = {{423, 970, 40, 100}, {-30, 120, -5, 15}, {500, 500, 50, 50}};
    for (const Case& c : cases) {
        auto unit = fixture::Processed(History(0, {8}, 3, [&](int r, int, int) -> int16_t {
            return r == 0 ? c.lowest : r == 1 ? c.highest : int16_t(-32768);
        }), 1);
        int16_t low = 0, high = 0;
        ASSERT_TRUE(FitShowRange(*unit, false, &low, &high));
        EXPECT_EQ(low, c.low) << c.lowest;
        EXPECT_EQ(high, c.high) << c.highest;
    }
    // Used samples only leave the skipped one out; all samples take it.
    auto unit = fixture::Processed(History(0, {8}, 4, [](int r, int, int) -> int16_t {
        return r == 2 ? int16_t(1200) : int16_t(600);
    }), 1);
    unit->SetRecordUsed(2, false);
    int16_t low = 0, high = 0;
    ASSERT_TRUE(FitShowRange(*unit, true, &low, &high));
    EXPECT_EQ(high, 60);
    ASSERT_TRUE(FitShowRange(*unit, false, &low, &high));
    EXPECT_EQ(high, 120);
    // Nothing set: nothing to fit to, the range is left alone.
    auto empty = fixture::Processed(History(0, {8}, 4, [](int, int, int) -> int16_t { return -32768; }), 1);
    low = high = 7;
    EXPECT_FALSE(FitShowRange(*empty, false, &low, &high));
    EXPECT_EQ(low, 7);
    EXPECT_EQ(high, 7);
}

TEST(ChartViewingRange, SpectraAreReadWithTheirParametersPerBandAndTheirTotals)
{
    fixture::Language en(1);
    // Type 7 keeps three parameters per band, type 2 two: the third parameter counts.
    auto third = fixture::Processed(Spectrum(7, [](int p, int) -> int16_t { return p == 2 ? 1100 : 500; }), 0);
    int16_t low = 0, high = 0;
    ASSERT_TRUE(FitShowRange(*third, false, &low, &high));
    EXPECT_EQ(low, 50);
    EXPECT_EQ(high, 125);   // 29 bands of 110 dB add up to 124.6 dB
    auto two = fixture::Processed(Spectrum(2, [](int p, int) -> int16_t { return p == 1 ? 800 : 400; }), 0);
    ASSERT_TRUE(FitShowRange(*two, false, &low, &high));
    EXPECT_EQ(low, 40);
    EXPECT_EQ(high, 95);    // 80 dB in 29 bands: 94.6 dB
    // Bands out of use count only for the fit over all bands.
    auto octave = fixture::Processed(Spectrum(1, [](int, int b) -> int16_t { return b == 4 ? 900 : 300; }), 0);
    octave->SetBandUsed(4, false);
    ASSERT_TRUE(FitShowRange(*octave, true, &low, &high));
    EXPECT_EQ(high, 40);    // eight bands of 30 dB: 39.0 dB
    ASSERT_TRUE(FitShowRange(*octave, false, &low, &high));
    EXPECT_EQ(high, 90);
}

TEST(ChartCursorTable, TimeTexts)
{
    const double hour = 1.0 / 24;
    EXPECT_EQ(ExposureTimeText(8 * hour), QStringLiteral("8h 00min"));
    EXPECT_EQ(ExposureTimeText(8 * hour + 30.0 / 86400), QStringLiteral("8h 00min 30s"));
    EXPECT_EQ(ExposureTimeText(8 * hour + 30.25 / 86400), QStringLiteral("8h 00min 30s 250ms"));
    EXPECT_EQ(ExposureTimeText(0), QStringLiteral("0h 00min"));
    const QString t(DataTimeSeparator());
    EXPECT_EQ(SpanDurationText(40000, 1000), "00" + t + "00" + t + "40");
    EXPECT_EQ(SpanDurationText(3723500, 100), "01" + t + "02" + t + "03.5");
}
