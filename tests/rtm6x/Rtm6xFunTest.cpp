// RTM6x's vocabulary: frames, weightings, intervals, parameter and channel names, level
// and duration texts, version comparison, and the identification reply read within
// its frame.
#include "Rtm6xTestHost.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace rtm6x;
using namespace rtm6xtest;

namespace {
// An en dash, U+2013. IntervalText and ParamList return it when there is nothing to name, so the
// tables below expect it for bad codes and empty lists.
const QString kDash = QString(QChar(0x2013));

// Sets the default locale for one scope. The old default is copied in the initializer, before the
// body replaces it, and put back even when an ASSERT leaves the test early. Scopes nest: the inner
// one ends first and restores the outer one's locale.
struct LocaleScope {
    explicit LocaleScope(const QLocale& l) : old(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(old); }
    QLocale old;
};
} // namespace

TEST(Rtm6xFun, FramesCarryTheLengthTheCommandAndDeviceSeven)
{
    // The length is two bytes, low byte first, and counts the whole frame from 68 to 16. An
    // identify command without data therefore says 06 00, and each data byte adds one.
    EXPECT_EQ(HexOf(MakeFrame(cmdIdentify)), "68 06 00 01 07 16");
    EXPECT_EQ(HexOf(MakeFrame(cmdStartStop, Bytes({1}))), "68 07 00 03 07 01 16");
    EXPECT_EQ(HexOf(MakeFrame(cmdSettings, Bytes({0}))), "68 07 00 06 07 00 16");
    const uint8_t d[2] = {0xAA, 0xBB};
    EXPECT_EQ(HexOf(MakeFrame(9, d, 2, 0x55)), "68 09 00 09 07 55 AA BB 16");   // optional byte first
    EXPECT_EQ(HexOf(MakeFrame(9, d, 0)), "68 06 00 09 07 16");
    // Start byte, two length bytes, command, device and end byte make six, so 65529 data bytes
    // give 65535, the most the length field can hold. One byte more yields an empty array instead
    // of a frame.
    EXPECT_EQ(MakeFrame(8, QByteArray(0xFFFF - 6, 'x')).size(), 0xFFFF);
    EXPECT_TRUE(MakeFrame(8, QByteArray(0xFFFF - 5, 'x')).isEmpty());            // the length would wrap
}

TEST(Rtm6xFun, WeightingsIntervalsAndParameterNames)
{
    EXPECT_EQ(FreqWeightingLetter(0), u'A');
    EXPECT_EQ(FreqWeightingLetter(1), u'C');
    EXPECT_EQ(FreqWeightingLetter(2), u'?');
    EXPECT_EQ(TimeWeightingLetter(0), u'F');
    EXPECT_EQ(TimeWeightingLetter(1), u'S');
    EXPECT_EQ(TimeWeightingLetter(-1), u'?');

    // A code outside 0 to 6 still has a period, 1000 ms, so the number alone does not tell an
    // unknown code from code 1. Only the text does: a null here stands for the dash.
    const struct { int code; uint32_t ms; const char* text; } intervals[] = {
        {0, 100, "100ms"}, {1, 1000, "1s"}, {2, 5000, "5s"}, {3, 10000, "10s"},
        {4, 15000, "15s"}, {5, 30000, "30s"}, {6, 60000, "60s"}, {7, 1000, nullptr}, {-1, 1000, nullptr},
    };
    for (const auto& c : intervals) {
        EXPECT_EQ(IntervalMs(c.code), c.ms) << c.code;
        EXPECT_EQ(IntervalText(c.code), c.text ? QString(c.text) : kDash) << c.code;
    }
    EXPECT_EQ(ParamName(1, false), "Lmx");
    EXPECT_EQ(ParamName(1, true), "L|mx|");
    EXPECT_EQ(ParamName(3, true), "L|CPk|");
    EXPECT_EQ(ParamName(5, true), "");
    // The first 0 ends the list, so the 2 behind it is not named. A code without a name ends it
    // too: {9, 1, 0, 0} gives the dash although 1 is valid.
    EXPECT_EQ(ParamList({1, 4, 0, 2}), "L|mx|, L|eq|");
    EXPECT_EQ(ParamList({2, 3, 4, 1}), "L|mn|, L|CPk|, L|eq|, L|mx|");
    EXPECT_EQ(ParamList({0, 1, 2, 3}), kDash);
    EXPECT_EQ(ParamList({9, 1, 0, 0}), kDash);
}

TEST(Rtm6xFun, ChannelNamesFollowTheWeightingsTheyUse)
{
    THistoryHeader h;
    h.FreqWeighting = 0;   // A
    h.TimeWeighting = 0;   // F
    h.Params = {1, 2, 3, 4};
    EXPECT_EQ(ChannelName(0, h, false), "LAFmx");
    EXPECT_EQ(ChannelName(0, h, true), "L|AFmx|");
    EXPECT_EQ(ChannelName(1, h, false), "LAFmn");
    EXPECT_EQ(ChannelName(2, h, false), "LCPk");     // the peak ignores both weightings
    h.FreqWeighting = 1;
    h.TimeWeighting = 1;
    EXPECT_EQ(ChannelName(2, h, true), "L|CPk|");
    EXPECT_EQ(ChannelName(3, h, false), "LCeq");      // Leq ignores the time weighting
    // There are four parameter slots, 0 to 3. Channel 4 lies past them and gets an empty name, as
    // does a slot holding 0.
    EXPECT_EQ(ChannelName(4, h, false), "");
    h.Params = {0, 0, 0, 0};
    EXPECT_EQ(ChannelName(0, h, false), "");
}

TEST(Rtm6xFun, LevelTexts)
{
    const LocaleScope c(QLocale::c());
    // Values are hundredths of a decibel, rounded half away from zero: 9450 without decimals is
    // 95, and -5 with one decimal is -0.1. More than two decimals are cut to two. Negative
    // decimals print a value with one decimal, but a marker as an empty text. The markers are
    // 32767 and -32768; their neighbours still print as levels.
    const struct { int decimals, value; const char* text; } cases[] = {
        {1, 9400, "94.0"},   {2, 9400, "94.00"},  {0, 9450, "95"},    {1, 32767, "---.-"},
        {2, -32768, "---.--"}, {0, -32768, "---"}, {-1, 32767, ""},   {-1, 9400, "94.0"},
        {2, -32767, "-327.67"}, {2, 32766, "327.66"}, {5, 12345, "123.45"}, {1, -5, "-0.1"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(LevelText(t.decimals, t.value), t.text) << t.decimals << " " << t.value;
    EXPECT_FALSE(IsLevelValid(32767));
    EXPECT_FALSE(IsLevelValid(-32768));
    EXPECT_TRUE(IsLevelValid(-32767));
    EXPECT_EQ(HundredthsText(-1, 9385), "93.9");
    EXPECT_EQ(HundredthsText(2, 40000), "400.00");   // no range test
    // Nested in the C locale scope. The decimal sign of the locale also goes into the dashes of a
    // missing value.
    const LocaleScope pl{QLocale(QLocale::Polish)};
    EXPECT_EQ(LevelText(1, 32767), "---,-");
    EXPECT_EQ(LevelText(1, 9400), "94,0");
}

TEST(Rtm6xFun, DurationTexts)
{
    // Only the two largest units are shown, so 3725 s reads 1h 2min without its 5 s. Hours start
    // again after a day: 25 h reads 1h 0min.
    const struct { uint32_t ms; int lang; const char* text; } cases[] = {
        {(3600 + 120 + 5) * 1000u, 0, "1h 2min"}, {(120 + 5) * 1000u, 0, "2min 5s"},
        {(120 + 5) * 1000u, 1, "2min 5sec"},      {45000, 0, "45s"},
        {45000, 1, "45sec"},                       {25u * 3600000u, 1, "1h 0min"},
        {0, 0, "0s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationText(c.ms, c.lang), c.text) << c.ms;
    // The estimate of a download: half of 10 s gone leaves 10 s; a header claiming
    // 4294967295 records after one record stops at the longest time there is.
    EXPECT_EQ(DownloadRemainingMs(1000, 11000, 50, 100), 10500u);
    // The arguments are start tick, present tick, records done and records in all. Elapsed time is
    // an unsigned difference, so 9000 - 4294966296 gives 10000 ms across the wrap. With half done,
    // 10000 ms remain, and the result carries 500 ms on top.
    EXPECT_EQ(DownloadRemainingMs(4294966296u, 9000, 50, 100), 10500u);   // the tick count wrapped
    EXPECT_EQ(DownloadRemainingMs(1000, 3001000, 1, UINT32_MAX), UINT32_MAX);
    // With no record done there is no rate to work from, so the estimate is 0.
    EXPECT_EQ(DownloadRemainingMs(1000, 1000, 0, 100), 0u);
}

TEST(Rtm6xFun, FirmwareVersionsComparePartByPart)
{
    const struct { const char* a; const char* b; int result; } cases[] = {
        {"1.9.0021", "1.9.0021", 0}, {"1.9.0020", "1.9.0021", -1}, {"2.0.0001", "1.9.0021", 1},
        {"1.10.0001", "1.9.0021", -1},   // "10" against "90": compared as text
        {"1.9", "1.9.0021", 0},          // no further part: the last pair decides
        {"", "", 0}, {"", "1.9.0021", -1}, {"1.9.0021a", "1.9.0021", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersion(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(Rtm6xFun, IdentificationIsReadWithinItsFrame)
{
    const QByteArray full = IdentReply({"RTM-62 meter", "TAVORIX", "Line 2", "1.9.0021"}, 123, 2008);
    TRtmIdentification id = ReadIdentification(full);
    EXPECT_TRUE(id.HasHistory);
    EXPECT_EQ(id.Name, "RTM-62 meter");
    EXPECT_EQ(id.InfoLines, "TAVORIX\r\nLine 2");
    EXPECT_EQ(id.Firmware, "1.9.0021");
    EXPECT_EQ(id.Serial, 123);
    EXPECT_EQ(id.Year, 2008);
    // The 13 bytes outside Info are 8 of the reply's envelope, the history byte, and two each for
    // the serial number and the year.
    EXPECT_EQ(id.Info.size(), full.size() - 13);
    EXPECT_EQ(ModelOfName(id.Name), "RTM-62");
    EXPECT_EQ(ModelOfName("meter RTM-61x"), "RTM-61");
    EXPECT_EQ(ModelOfName("ZEL-40"), "?");

    // A name without its NUL stops at the serial number; no information lines.
    QByteArray open = Reply(0x81, 0, Bytes({0}) + QByteArray("RTM-61") + Bytes({1, 0, 2, 0}));
    id = ReadIdentification(open);
    // The last four data bytes, 01 00 02 00, are serial number 1 and year 2, low byte first. They
    // bound the name when no NUL does.
    EXPECT_EQ(id.Name, "RTM-61");
    EXPECT_EQ(id.Firmware, "");
    EXPECT_EQ(id.Serial, 1);
    EXPECT_EQ(id.Year, 2);

    // Under 13 bytes: no serial and year; under 10 no texts.
    id = ReadIdentification(Reply(0x81, 0, Bytes({1}) + QByteArray("RTM")));   // 12 bytes
    EXPECT_EQ(id.Name, "RTM");
    EXPECT_EQ(id.Serial, 0);
    EXPECT_EQ(id.Year, 0);
    EXPECT_TRUE(id.Info.isEmpty());
    id = ReadIdentification(Reply(0x81, 0, Bytes({1})));                         // 9 bytes
    // The single data byte is the history flag. It is read although no byte is left for a name,
    // which becomes the question mark.
    EXPECT_EQ(id.Name, "?");
    EXPECT_TRUE(id.HasHistory);
}
