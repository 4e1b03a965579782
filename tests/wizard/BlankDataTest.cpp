// Blank measurements and histories of the new-data wizard: their bytes, sizes, texts and
// refusals, and that the data layer takes every block they build.
#include <gtest/gtest.h>

#include "ZiruvavBlankData.h"
#include "ZiruvavBlock.h"
#include "ZiruvavData.h"

using namespace ziruvav;

namespace {

TBlankSettings Settings(uint8_t mode, int button, std::vector<uint8_t> params = {}, uint32_t count = 1,
                        uint8_t interval = 1)
{
    TBlankSettings s;
    s.Mode = mode;
    s.WeightingButton = button;
    s.Year = 2024; s.Month = 3; s.Day = 9; s.Hour = 14; s.Minute = 30; s.Second = 5;
    s.Parameters = std::move(params);
    s.SampleCount = count;
    s.Interval = interval;
    return s;
}

const uint8_t* Bytes(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

// Every record of `records` from `offset` on, `step` bytes apart, holds `levelBytes` of
// unset levels after `status` status bytes of 0.
bool AllUnset(const QByteArray& b, qsizetype offset, int step, int status, int levelBytes, int records)
{
    for (int r = 0; r < records; ++r) {
        const uint8_t* rec = Bytes(b) + offset + qsizetype(r) * step;
        for (int i = 0; i < status; ++i)
            if (rec[i] != 0)
                return false;
        for (int i = 0; i + 1 < levelBytes; i += 2)
            if (GetI16(rec + status + i) != int16_t(0x8000))
                return false;
    }
    return true;
}

} // namespace

TEST(BlankData, MeasurementOfTheEdgeCaseHasItsBytes)
{
    // A meter-mode measurement, A/C weighting, heater on, exposure 8 h, duration 15 min.
    TBlankSettings s = Settings(0, 1);
    s.Heater = 1;
    s.ExposureHours = 8;
    s.ExposureMinutes = 0;
    s.DurationHours = 0;
    s.DurationMinutes = 15;
    s.DurationSeconds = 0;
    const QByteArray b = BlankMeasurementBlock(s);
    ASSERT_EQ(b.size(), 78);
    const uint8_t* p = Bytes(b);
    const uint8_t head[22] = {0, 5, 30, 14, 9, 3, 2024 & 0xFF, 2024 >> 8, 0, 0, 1, 0, 255, 59, 59, 99, 0, 8, 0, 15, 0, 0};
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(p[i], head[i]) << "byte " << i;
    for (int i = 22; i < 78; i += 2) {
        EXPECT_EQ(p[i], 0x00);
        EXPECT_EQ(p[i + 1], 0x80);
    }
    EXPECT_EQ(BlankMeterCode("ZEL-20"), 2);
    EXPECT_EQ(BlankMeterCode("zel-20"), 0);
    EXPECT_EQ(BlankMeterCode("TAV-20"), 0);
}

TEST(BlankData, BlocksByModeWeightingParametersAndCountPassTheBlockCheck)
{
    struct Row {
        bool history;
        uint8_t mode;
        int button;
        bool fast;
        std::vector<uint8_t> params;
        uint32_t count;
        int size;            // expected block size
        uint8_t weighting;   // expected weighting code
        uint8_t timeWeighting;
        int recordSize;      // histories
        int codes;           // parameter codes written
    };
    const Row rows[] = {
        {false, 0, 1, false, {}, 1, 78, 1, 0, 0, 0},
        {false, 0, 2, false, {}, 1, 78, 2, 0, 0, 0},
        {false, 0, 3, true, {}, 1, 78, 0, 0, 0, 0},     // A/Z gives 0; FAST counts only in 1/3
        {false, 1, 2, false, {}, 1, 90, 2, 0, 0, 0},
        {false, 2, 1, true, {}, 1, 142, 1, 1, 0, 0},
        {false, 2, 3, false, {}, 1, 142, 3, 0, 0, 0},
        {false, 3, 3, false, {}, 1, 34, 3, 0, 0, 0},
        {true, 0, 1, false, {8}, 5, 30 + 5 * 3, 1, 0, 3, 1},
        {true, 0, 3, false, {16, 1, 8, 3, 9, 12}, 4, 30 + 4 * 13, 0, 0, 13, 6},
        {true, 0, 1, false, {1, 2, 3, 4, 5, 6, 7}, 2, 30 + 2 * 13, 1, 0, 13, 6},   // six at most
        {true, 1, 1, false, {3, 1, 2}, 3, 30 + 3 * 55, 1, 0, 55, 3},
        {true, 2, 2, true, {1, 2}, 10, 1200, 2, 1, 117, 2},
        {true, 3, 3, false, {4, 3, 2, 1}, 7, 30 + 7 * 9, 3, 0, 9, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "history " << r.history << " mode " << int(r.mode) << " button "
                                        << r.button << " params " << r.params.size());
        const TBlankSettings s = Settings(r.mode, r.button, r.params, r.count, 5);
        TBlankSettings fast = s;
        fast.Fast = r.fast;
        const QByteArray b = r.history ? BlankHistoryBlock(fast) : BlankMeasurementBlock(fast);
        ASSERT_EQ(b.size(), r.size);
        const uint8_t* p = Bytes(b);
        EXPECT_TRUE(TData::CheckBlock(p, b.size(), r.history ? KindHistory : KindMeasurement))
            << TData::LastBlockErrorText().toStdString();
        if (!r.history) {
            EXPECT_EQ(p[meas::Type], r.mode);
            EXPECT_EQ(p[meas::Weighting], r.weighting);
            EXPECT_EQ(p[meas::TimeWeighting], r.timeWeighting);
            EXPECT_TRUE(AllUnset(b, meas::Levels, 0, 0, r.size - meas::Levels, 1));
            continue;
        }
        EXPECT_EQ(p[hist::Interval], 5);
        EXPECT_EQ(p[hist::Type], r.mode);
        EXPECT_EQ(p[hist::Weighting], r.weighting);
        EXPECT_EQ(p[hist::TimeWeighting], r.timeWeighting);
        EXPECT_EQ(p[6], 59);
        EXPECT_EQ(p[7], 59);
        EXPECT_EQ(p[8], 99);
        EXPECT_EQ(HistoryRecordSize(p), r.recordSize);
        EXPECT_EQ(HistoryParameterCount(p), r.codes);
        for (int i = 0; i < hist::ParamSlots; ++i)
            EXPECT_EQ(p[hist::Params + i], i < r.codes ? r.params[size_t(i)] : 0) << "code " << i;
        EXPECT_EQ(HistoryRecordCount(p), int32_t(r.count));
        EXPECT_EQ(p[hist::Hour], 14);
        EXPECT_EQ(GetU16(p + hist::Year), 2024);
        EXPECT_TRUE(AllUnset(b, hist::HeaderSize, r.recordSize, 1, r.recordSize - 1, int(r.count)));
    }
}

TEST(BlankData, HistoriesThatCannotBeBuiltAreRefused)
{
    // Without parameters, records or interval nothing is built.
    EXPECT_TRUE(BlankHistoryBlock(Settings(0, 1, {}, 10)).isEmpty());
    EXPECT_TRUE(BlankHistoryBlock(Settings(0, 1, {1}, 0)).isEmpty());
    EXPECT_TRUE(BlankHistoryBlock(Settings(0, 1, {1}, 10, 0)).isEmpty());

    // The sample count field takes up to 4294967295: a count whose block would pass the
    // limit (or the signed 32-bit count) is refused before anything is allocated.
    const uint32_t thirdOctave = MaxBlankSampleCount(2, 2);
    EXPECT_EQ(thirdOctave, uint32_t((MaxBlankBlockSize - 30) / 117));
    EXPECT_TRUE(BlankHistoryBlock(Settings(2, 1, {1, 2}, thirdOctave + 1)).isEmpty());
    EXPECT_TRUE(BlankHistoryBlock(Settings(0, 1, {1}, 4294967295u)).isEmpty());
    EXPECT_TRUE(BlankHistoryBlock(Settings(0, 1, {1}, 2147483648u)).isEmpty());
    EXPECT_LE(MaxBlankSampleCount(0, 1), 2147483647u);
    EXPECT_EQ(MaxBlankSampleCount(0, 0), 0u);
    EXPECT_NE(TooManySamplesText(thirdOctave, 1).indexOf(QString::number(thirdOctave)), -1);

    // A large count that fits is built, and its count reads back positive.
    const QByteArray big = BlankHistoryBlock(Settings(0, 1, {8}, 1000000));
    ASSERT_EQ(big.size(), 30 + 3 * 1000000);
    EXPECT_EQ(HistoryRecordCount(Bytes(big)), 1000000);
    EXPECT_TRUE(TData::CheckBlock(Bytes(big), big.size(), KindHistory));
}

TEST(BlankData, DescriptionsAndMeterText)
{
    TBlankSettings s = Settings(1, 1);
    EXPECT_EQ(BlankDescription(s, false, 0), QString::fromUtf8("09-03-2024  14:30:05  tryb analizatora oktawowego POMIAR"));
    EXPECT_EQ(BlankDescription(s, false, 1), QString::fromUtf8("09-03-2024  14:30:05  1/1 octave analyzer MEASURE"));

    // Ten records 5 s apart end 45 s after the start; the history phrase is the short one.
    s = Settings(2, 1, {1, 2}, 10, 5);
    EXPECT_EQ(BlankDescription(s, true, 0),
              QString::fromUtf8("09-03-2024  14:30:05 ÷ 14:30:50  tryb analizatora 1/3 okt. HISTORIA"));
    s = Settings(1, 1, {1}, 10, 5);
    EXPECT_EQ(BlankDescription(s, true, 1),
              QString::fromUtf8("09-03-2024  14:30:05 ÷ 14:30:50  1/1 octave alalyzer HISTORY"));
    // Past midnight the time of day runs on; very long histories do not overflow.
    s.Hour = 23; s.Minute = 59; s.Second = 50; s.SampleCount = 4;
    EXPECT_TRUE(BlankDescription(s, true, 1).startsWith(QString::fromUtf8("09-03-2024  23:59:50 ÷ 00:00:05")));
    s.Interval = 255; s.SampleCount = 4294967295u;
    const int64_t end = (int64_t(23 * 3600 + 59 * 60 + 50) + 255LL * 4294967294LL) % 86400;
    const QString endText = QStringLiteral("%1:%2:%3")
                                .arg(end / 3600, 2, 10, QLatin1Char('0'))
                                .arg(end / 60 % 60, 2, 10, QLatin1Char('0'))
                                .arg(end % 60, 2, 10, QLatin1Char('0'));
    EXPECT_NE(BlankDescription(s, true, 1).indexOf(QString::fromUtf8("÷ ") + endText), -1);

    EXPECT_EQ(BlankMeterText("ZEL-20", ""), "ZEL-20");
    EXPECT_EQ(BlankMeterText("TAV-20", "123/45"), "TAV-20 123/45");
}
