/*
 * Builds blank measurement and history blocks as raw bytes, with the texts and the meter code that
 * go with them. Both block builders start from a zeroed array, mark the levels as unset and then
 * write the header fields from the settings. The history side rests on one record size:
 * BlankRecordSize decides the allowed count, the block's length, the position of each record and
 * the size stored in the header. A refused request gives an empty array, so callers must test for
 * that.
 */
#include "ZiruvavBlankData.h"

#include <algorithm>
#include <limits>

#include "ZiruvavBlock.h"
#include "ZiruvavDefs.h"

namespace ziruvav {

namespace {

constexpr int16_t kUnset = static_cast<int16_t>(0x8000);
// Bytes the meters leave in their records where the blank data has nothing to say.
constexpr uint8_t kFiller[3] = {59, 59, 99};

uint8_t HeaterByte(uint8_t heater) { return heater ? 255 : 0; }

// FAST counts only in mode 2; in the other modes the byte is 0 even when it is ticked.
uint8_t TimeWeightingByte(const TBlankSettings& s) { return s.Mode == 2 && s.Fast ? 1 : 0; }

int UsedParameters(const TBlankSettings& s)
{
    // Codes beyond the header's slots are ignored, so the size, the limit and the stored codes all
    // use this count.
    return std::min<int>(int(s.Parameters.size()), hist::ParamSlots);
}

// The length is in 16-bit words, not bytes.
void FillUnset(uint8_t* from, qsizetype words)
{
    for (qsizetype i = 0; i < words; ++i)
        PutI16(from + 2 * i, kUnset);
}

} // namespace

uint8_t BlankWeightingCode(uint8_t mode, int button)
{
    // In mode 0 button 3 gives 3 % 3 = 0, while 1 and 2 stay as they are.
    return static_cast<uint8_t>(mode == 0 ? button % 3 : button);
}

// A band count below 1 is raised to 1, so a record has at least one value per parameter.
int BlankBandCount(uint8_t mode) { return std::max(1, BandCountOfType(mode)); }

int BlankRecordSize(uint8_t mode, int parameters)
{
    // Two octave parameters take 2 x 9 x 2 + 1 = 37 bytes; the odd byte is the one before the
    // levels.
    return std::clamp(parameters, 0, hist::ParamSlots) * BlankBandCount(mode) * 2 + 1;
}

uint32_t MaxBlankSampleCount(uint8_t mode, int parameters)
{
    if (parameters <= 0)
        return 0;
    // One parameter in the meter mode makes 3-byte records: (268435456 - 30) / 3 gives 89478475.
    const qint64 bySize = (MaxBlankBlockSize - hist::HeaderSize) / BlankRecordSize(mode, parameters);
    return uint32_t(std::min<qint64>(bySize, std::numeric_limits<int32_t>::max()));
}

QByteArray BlankMeasurementBlock(const TBlankSettings& s)
{
    QByteArray block(MeasurementMinSize(s.Mode), '\0');
    // Guards the header writes below against a size too small for them.
    if (block.size() < meas::HeaderSize)
        return {};
    auto* b = reinterpret_cast<uint8_t*>(block.data());
    // The fill runs to the block's end and comes before the field writes, so it cannot overwrite a
    // field.
    FillUnset(b + meas::Levels, (block.size() - meas::Levels) / 2);
    b[meas::Second] = uint8_t(s.Second);
    b[meas::Minute] = uint8_t(s.Minute);
    b[meas::Hour] = uint8_t(s.Hour);
    b[meas::Day] = uint8_t(s.Day);
    b[meas::Month] = uint8_t(s.Month);
    PutU16(b + meas::Year, uint16_t(s.Year));
    b[meas::Type] = s.Mode;
    b[meas::RangeCode] = 0;
    b[meas::Weighting] = BlankWeightingCode(s.Mode, s.WeightingButton);
    b[meas::TimeWeighting] = TimeWeightingByte(s);
    b[meas::Heater] = HeaterByte(s.Heater);
    std::copy(std::begin(kFiller), std::end(kFiller), b + 13);
    b[meas::ExposureMinutes] = uint8_t(s.ExposureMinutes);
    b[meas::ExposureHours] = uint8_t(s.ExposureHours);
    b[meas::DurationSeconds] = uint8_t(s.DurationSeconds);
    b[meas::DurationMinutes] = uint8_t(s.DurationMinutes);
    b[meas::DurationHours] = uint8_t(s.DurationHours);
    return block;
}

QByteArray BlankHistoryBlock(const TBlankSettings& s)
{
    const int n = UsedParameters(s);
    // Checked before allocating, since the count directly sets the block's size.
    if (n == 0 || s.SampleCount == 0 || s.Interval == 0 ||
        s.SampleCount > MaxBlankSampleCount(s.Mode, n))
        return {};
    const int recordSize = BlankRecordSize(s.Mode, n);
    QByteArray block(hist::HeaderSize + qsizetype(recordSize) * s.SampleCount, '\0');
    auto* b = reinterpret_cast<uint8_t*>(block.data());
    // The first byte of each record is skipped and stays 0; the rest are whole words. The offset
    // is computed in qsizetype, as large blocks need it.
    for (uint32_t r = 0; r < s.SampleCount; ++r)
        FillUnset(b + hist::HeaderSize + qsizetype(r) * recordSize + 1, (recordSize - 1) / 2);
    b[hist::Interval] = s.Interval;
    b[hist::Type] = s.Mode;
    b[hist::RangeCode] = 0;
    b[hist::Weighting] = BlankWeightingCode(s.Mode, s.WeightingButton);
    b[hist::TimeWeighting] = TimeWeightingByte(s);
    b[hist::Heater] = HeaterByte(s.Heater);
    // Three bytes from hist::Duration on get the filler, so the settings' duration does not enter
    // a history.
    std::copy(std::begin(kFiller), std::end(kFiller), b + hist::Duration);
    b[hist::ExposureMinutes] = uint8_t(s.ExposureMinutes);
    b[hist::ExposureHours] = uint8_t(s.ExposureHours);
    // Slots past n keep the 0 of the fresh array.
    for (int i = 0; i < n; ++i)
        b[hist::Params + i] = s.Parameters[size_t(i)];
    PutU16(b + hist::RecordSize, uint16_t(recordSize));
    b[hist::Second] = uint8_t(s.Second);
    b[hist::Minute] = uint8_t(s.Minute);
    b[hist::Hour] = uint8_t(s.Hour);
    b[hist::Day] = uint8_t(s.Day);
    b[hist::Month] = uint8_t(s.Month);
    PutU16(b + hist::Year, uint16_t(s.Year));
    // The count fits in 31 bits: the data layer reads it as a signed number.
    PutI32(b + hist::RecordCount, int32_t(s.SampleCount));
    return block;
}

QString BlankDescription(const TBlankSettings& s, bool history, int lang)
{
    if (!history)
        return FormatStartTime(StartTimeFormat(), {unsigned(s.Day), unsigned(s.Month), unsigned(s.Year),
                                                   unsigned(s.Hour), unsigned(s.Minute), unsigned(s.Second)}) +
               ModeText(s.Mode, lang) + EndingMeasure.Pick(lang);
    // A count of 0 is treated as 1, so the end equals the start instead of lying before it.
    const int64_t count = s.SampleCount ? s.SampleCount : 1;
    // The last record lies count - 1 intervals after the start, wrapped at midnight: 23:59:30 with
    // 7 records 10 s apart gives 86430 % 86400 = 30, so 00:00:30. The date shown stays that of the
    // start.
    const int64_t end = (int64_t(s.Hour) * 3600 + s.Minute * 60 + s.Second + int64_t(s.Interval) * (count - 1)) % 86400;
    return FormatStartTime(TimeSpanFormat(),
                           {unsigned(s.Day), unsigned(s.Month), unsigned(s.Year), unsigned(s.Hour),
                            unsigned(s.Minute), unsigned(s.Second), unsigned(end / 3600),
                            unsigned(end / 60 % 60), unsigned(end % 60)}) +
           ModeShortText(s.Mode, lang) + EndingHistory.Pick(lang);
}

QString BlankMeterText(const QString& meterType, const QString& serialNumber)
{
    return serialNumber.isEmpty() ? meterType : meterType + QLatin1Char(' ') + serialNumber;
}

uint8_t BlankMeterCode(const QString& meterType)
{
    // The comparison is exact, including case; any other text gives the unknown code.
    return meterType == QLatin1String("ZEL-20") ? DeviceCodeZel20 : DeviceCodeUnknown;
}

QString TooManySamplesText(uint32_t maxCount, int lang)
{
    const TextPair text = {"Zbyt duża ilość próbek.\r\nDla wybranych parametrów historia może mieć "
                           "najwyżej %1 próbek.",
                           "Too many samples.\r\nA history of the chosen parameters holds at most "
                           "%1 samples."};
    return text.Pick(lang).arg(maxCount);
}

} // namespace ziruvav
