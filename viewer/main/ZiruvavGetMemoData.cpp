/*
 * Converts raw RTM-6x cells and histories into meter blocks, cuts a reply into its cells, and
 * builds and reads the texts of list entries and cell ranges. The functions keep no state between
 * calls; the results depend on the arguments alone. SamplesPerRecord serves both
 * RtmHistoryMeterRecords and ConvertHistory, so the number of records to ask for and the way they
 * are unpacked rest on the same layout. CutReplyCells yields the offset and length of each cell,
 * which fit the pointer and byte count ConvertMeasurement takes. Functions that take a bare header
 * or record pointer do not check its length, so the caller must supply all the bytes.
 */
#include "ZiruvavGetMemoData.h"

#include <QStringList>

#include <algorithm>

#include "ZiruvavBlock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavLevels.h"
#include "ZiruvavVersions.h"

namespace ziruvav {

namespace {

// The lowest int16_t marks a level or limit without a value. Rounding cannot produce it by
// accident, since RtmLevelToTenths gives nothing below -3276 for other input.
constexpr int16_t kUnset = -32768;

// Offsets of a stored RTM-6x cell (after its status byte at 0).
namespace rcell {
// The last field, Leq1s at 44, is two bytes long and ends at RtmCellSize (46), so the length check
// in ConvertMeasurement covers every offset here.
constexpr int Limit1 = 1, Limit2 = 3, FreqWeighting = 5, TimeWeighting = 6, Nominal = 11, Factor = 13;
constexpr int L = 15, Lmx = 17, Lmn = 19, LCPk = 23, LCMPk = 25, Leq = 27, LE = 29;
constexpr int Flag = 31, Overload = 32, Duration = 33, When = 37, Year = 42, Leq1s = 44;
} // namespace rcell

// Offsets of an RTM-6x history header.
namespace rhist {
// Count is four bytes at 24 and ends at RtmHistoryHeaderSize (28), where the records begin.
constexpr int FreqWeighting = 0, TimeWeighting = 1, Nominal = 6, Factor = 8, Interval = 10, Params = 11;
constexpr int RecordSize = 15, When = 17, Year = 22, Count = 24;
constexpr int ParamSlots = 4;
} // namespace rhist

// Seconds of each RTM-6x interval code.
constexpr uint8_t kIntervalSeconds[7] = {1, 1, 5, 10, 15, 30, 60};

// Counts the parameter codes up to the first zero slot; a code after a zero is not counted. Slots
// 1, 3, 0, 2 give 2 channels. Unknown codes do count, because their levels still take up room in
// the sample.
int RtmChannels(const uint8_t* header)
{
    int n = 0;
    while (n < rhist::ParamSlots && header[rhist::Params + n] != 0)
        ++n;
    return n;
}

// Samples held by one meter record: one, or for interval code 0 those of one second as
// far as the record's size holds them (0 when not even one fits).
int SamplesPerRecord(const uint8_t* header)
{
    // With 4 channels a sample takes 9 bytes. For interval code 0 a record size of 90 then gives
    // 10 samples, and 45 gives 5.
    const int recordSize = GetU16(header + rhist::RecordSize);
    const int sample = 1 + 2 * RtmChannels(header);
    if (recordSize < sample)
        return 0;
    return header[rhist::Interval] == 0 ? std::min(10, recordSize / sample) : 1;
}

// Writes three bytes: seconds, minutes, hours. Whole days are dropped and a negative duration
// becomes zero, so 90061 s is stored as 1, 1, 1.
void PutDuration(uint8_t* p, int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    p[0] = uint8_t(seconds % 60);
    p[1] = uint8_t((seconds / 60) % 60);
    p[2] = uint8_t((seconds / 3600) % 24);
}

} // namespace

int16_t RtmLevelToTenths(int16_t v)
{
    if (v == kUnset || v > 32766)
        return v;
    int w;
    // Integer division truncates toward zero, so the 5 takes the sign of v: 6745 gives 675 and
    // -6745 gives -675. Near the ends of the range the sum is held at 32766 or -32767.
    if (v >= 0)
        w = v >= 32762 ? 32766 : v + 5;
    else
        w = v <= -32763 ? -32767 : v - 5;
    return int16_t(w / 10);
}

// Places the levels by the cell's weightings and leaves every slot the cell cannot fill unset. The
// limits and calibration values are handed over as read, without the rounding to tenths.
std::optional<TRtmMeasurement> ConvertMeasurement(const uint8_t* cell, qsizetype available, const QString& version)
{
    if (!cell || available < 1)
        return std::nullopt;
    TRtmMeasurement r;
    r.Limits.fill(kUnset);
    // The status is tested before the length because an empty cell may be a single byte, as in
    // CutReplyCells; asking for 46 bytes first would reject it.
    if (cell[0] != 0) {
        r.Block = QByteArray(1, char(255));
        return r;
    }
    if (available < RtmCellSize)
        return std::nullopt;
    const int16_t limit1 = GetI16(cell + rcell::Limit1), limit2 = GetI16(cell + rcell::Limit2);
    r.Limits[0] = r.Limits[4] = limit1;
    r.Limits[2] = r.Limits[6] = limit2;
    r.Nominal = GetI16(cell + rcell::Nominal);
    r.Factor = GetI16(cell + rcell::Factor);

    // The zero fill also leaves the status byte at 0, which marks a cell in use.
    QByteArray block(78, '\0');
    auto* b = reinterpret_cast<uint8_t*>(block.data());
    std::copy(cell + rcell::When, cell + rcell::When + 5, b + 1);
    PutU16(b + 6, GetU16(cell + rcell::Year));
    const bool weightingC = cell[rcell::FreqWeighting] != 0;
    const bool slow = cell[rcell::TimeWeighting] != 0;
    b[10] = weightingC ? 2 : 1;
    b[13] = 59;
    b[14] = 59;
    b[15] = 99;
    b[17] = 8;
    PutDuration(b + 18, GetU32(cell + rcell::Duration));
    // Bit 0 carries the cell's flag and bit 1 the overload, so both together give 3.
    b[21] = uint8_t((cell[rcell::Flag] ? 1 : 0) + (cell[rcell::Overload] ? 2 : 0));
    // Must run before the levels are put in: it covers all 28 level slots, and those not written
    // afterwards stay unset instead of reading as 0 dB.
    for (int at = 22; at < 78; at += 2)
        PutI16(b + at, kUnset);
    // Frequency weighting C moves the levels by 30 bytes and slow time weighting by 6 more. L
    // therefore goes to 22 with neither, and to 22 + 30 + 6 = 58 with both. Leq and Leq1s move
    // with the frequency weighting only.
    const int W = weightingC ? 30 : 0, T = slow ? 6 : 0;
    const auto put = [&](int at, int from) { PutI16(b + at, RtmLevelToTenths(GetI16(cell + from))); };
    put(22 + W + T, rcell::L);
    put(24 + W + T, rcell::Lmn);
    put(26 + W + T, rcell::Lmx);
    put(40 + W, rcell::Leq);
    // For firmware that compares lower, the 1-second slot keeps the unset value.
    if (CompareLastVersionPart(version, QLatin1String(RtmLeq1sVersion)) >= 0)
        put(42 + W, rcell::Leq1s);
    put(48, rcell::LE);
    put(50, rcell::Leq);
    put(74, rcell::LCPk);
    put(76, rcell::LCMPk);
    r.Block = block;
    return r;
}

// For interval code 0, N = 3, a 9-byte sample and a record size of 45, there are 30 samples at 5
// per record, hence 6 meter records. The sums use 64 bits because 10 x N can exceed 32.
int32_t RtmHistoryMeterRecords(const uint8_t* header)
{
    const int32_t n = GetI32(header + rhist::Count);
    const int perRecord = SamplesPerRecord(header);
    if (n < 1 || perRecord < 1 || header[rhist::Interval] > 6)
        return 0;
    const int64_t samples = header[rhist::Interval] == 0 ? 10 * int64_t(n) : n;
    return int32_t(std::min<int64_t>((samples + perRecord - 1) / perRecord, INT32_MAX));
}

// Builds the new header first, then copies the samples with only the known parameters kept. With
// headerOnly it returns before the record size is examined, and Nominal and Factor stay 0.
std::optional<TRtmHistory> ConvertHistory(const QByteArray& data, bool headerOnly)
{
    if (data.size() < RtmHistoryHeaderSize)
        return std::nullopt;
    const auto* h = reinterpret_cast<const uint8_t*>(data.constData());
    const uint8_t code = h[rhist::Interval];
    if (code > 6)
        return std::nullopt;
    TRtmHistory r;
    QByteArray header(hist::HeaderSize, '\0');
    auto* b = reinterpret_cast<uint8_t*>(header.data());
    b[0] = kIntervalSeconds[code];
    const bool weightingC = h[rhist::FreqWeighting] != 0;
    const bool slow = h[rhist::TimeWeighting] != 0;
    b[3] = weightingC ? 2 : 1;
    b[4] = h[rhist::TimeWeighting];
    const int32_t n = std::max<int32_t>(0, GetI32(h + rhist::Count));
    // Must come before b[0] is cleared for code 0: the duration needs the table's 1 second per
    // count, while the stored interval 0 means 100 ms. N = 90 gives 1 min 30 s here and 900
    // samples below.
    PutDuration(b + 6, int64_t(n) * b[0]);
    if (code == 0)
        b[0] = 0;
    b[10] = 8;
    // The known parameter codes, in their order; each keeps its place in the meter's sample.
    const int B = weightingC ? 8 : 0, S = slow ? 2 : 0;
    const int channels = RtmChannels(h);
    std::vector<int> places;
    for (int p = 0; p < channels; ++p) {
        int converted = 0;
        switch (h[rhist::Params + p]) {
        case 1: converted = B + S + 2; break;
        case 2: converted = B + S + 1; break;
        case 3: converted = 15; break;
        case 4: converted = B + 8; break;
        default: break;
        }
        if (converted == 0)
            continue;
        // Known codes are packed together in the new header while places remembers their old
        // slots. If the middle one of three codes is unknown, places is {0, 2}: the meter's sample
        // has 7 bytes, the new record 5.
        b[hist::Params + places.size()] = uint8_t(converted);
        places.push_back(p);
    }
    const int recordSize = 2 * int(places.size()) + 1;
    PutU16(b + hist::RecordSize, uint16_t(recordSize));
    std::copy(h + rhist::When, h + rhist::When + 5, b + hist::Second);
    PutU16(b + hist::Year, GetU16(h + rhist::Year));
    const int64_t wanted = code == 0 ? 10 * int64_t(n) : n;
    PutI32(b + hist::RecordCount, int32_t(std::min<int64_t>(wanted, INT32_MAX)));
    if (headerOnly) {
        r.Block = header;
        return r;
    }

    // The records, as far as the received data hold them.
    const int meterRecord = GetU16(h + rhist::RecordSize);
    const int perRecord = SamplesPerRecord(h);
    if (meterRecord == 0 || perRecord < 1)
        return std::nullopt;
    const int sample = 1 + 2 * channels;
    const qsizetype area = data.size() - RtmHistoryHeaderSize;
    // A record cut off at the end still contributes its complete samples. With 200 bytes, 90-byte
    // records and 9-byte samples, that is 2 x 10 + 20 / 9 = 22. The min keeps padding within a
    // record from being counted as samples.
    const int64_t held = int64_t(area / meterRecord) * perRecord
                         + std::min<int64_t>(perRecord, (area % meterRecord) / sample);
    const int64_t count = std::min(wanted, held);
    r.Nominal = GetI16(h + rhist::Nominal);
    r.Factor = GetI16(h + rhist::Factor);
    QByteArray block;
    // The size follows from received data, so a failed allocation ends as no result instead of an
    // exception in the caller.
    try {
        block.resize(qsizetype(hist::HeaderSize + count * recordSize));
    } catch (...) {
        return std::nullopt;
    }
    // The count in the header is lowered to what the block really holds; this must precede the
    // copy of the header into the block.
    PutI32(b + hist::RecordCount, int32_t(count));
    std::copy(b, b + hist::HeaderSize, reinterpret_cast<uint8_t*>(block.data()));
    auto* out = reinterpret_cast<uint8_t*>(block.data()) + hist::HeaderSize;
    const uint8_t* records = h + RtmHistoryHeaderSize;
    for (int64_t k = 0; k < count; ++k) {
        // Steps by whole meter records first, then by samples within one. With 10 samples of 9
        // bytes in 90-byte records, k = 13 lies at 90 + 3 x 9 = 117.
        const uint8_t* s = records + (k / perRecord) * meterRecord + (k % perRecord) * sample;
        *out++ = s[0] ? 1 : 0;
        for (int p : places) {
            PutI16(out, RtmLevelToTenths(GetI16(s + 1 + 2 * p)));
            out += 2;
        }
    }
    r.Block = block;
    return r;
}

// Both outputs are written before any test, so neither pointer may be null. Names are matched by
// their beginning, so any suffix is accepted.
void RtmMeasurementRange(const QString& deviceName, uint8_t selector, int16_t* low, int16_t* high)
{
    *low = *high = kUnset;
    if (selector > 1)
        return;
    if (deviceName.startsWith(QLatin1String("RTM-61")))
        *low = selector == 0 ? 20 : 25;
    else if (deviceName.startsWith(QLatin1String("RTM-62")))
        *low = selector == 0 ? 35 : 40;
    else
        return;
    *high = 135;
}

QString CalibrationComment(int16_t nominal, int16_t factor, int lang)
{
    // Every language index other than English gets the Polish text.
    const bool en = lang == LangIndexEnglish;
    const auto value = [](int16_t v) { return FormatFixed(v / 100.0L, 5, 2); };
    return QString::fromUtf8(en ? "CALIBRATION" : "KALIBRACJA") + QStringLiteral("\r\n")
           + QString::fromUtf8(en ? "  - calibrator nominal sound level:" : "  - poziom nominalny kalibratora:")
           + QLatin1Char(' ') + value(nominal) + QStringLiteral(" dB\r\n")
           + QString::fromUtf8(en ? "  - calibration factor:" : "  - współczynnik kalibracji:") + QLatin1Char(' ')
           + value(factor) + QStringLiteral(" dB");
}

// The 0 for an unknown type is what makes CutReplyCells stop, since without a length the next cell
// cannot be found.
int Zel20RecordLength(uint8_t type)
{
    static const int lengths[4] = {78, 90, 142, 34};
    return type < 4 ? lengths[type] : 0;
}

// Walks the data cell by cell, each offset being the sum of the lengths before it. For RTM-6x, a
// stored, an empty and a stored cell start at 0, 46 and 47 and need 93 bytes; with 92 the first
// two are returned and Stopped is set.
TReplyCells CutReplyCells(const uint8_t* data, qsizetype size, int firstCell, int count, bool rtm)
{
    TReplyCells r;
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        if (!data || at >= size) {
            r.Stopped = true;
            break;
        }
        TReplyCell c;
        c.Number = firstCell + i;
        c.Offset = at;
        if (data[at] != 0) {
            c.Empty = true;
            c.Length = 1;
        } else {
            c.Length = rtm ? RtmCellSize : (at + meas::Type < size ? Zel20RecordLength(data[at + meas::Type]) : 0);
            // A record of an unknown type: its length is unknown, so is every later cell's place.
            if (c.Length == 0 || at + c.Length > size) {
                r.Stopped = true;
                break;
            }
        }
        r.Cells.push_back(c);
        at += c.Length;
    }
    return r;
}

// The number shown is 1-based while cellNumber is 0-based; EntryNumber gives back the shown one,
// so subtract 1 to reach the cell.
QString MeasurementListText(int cellNumber, const uint8_t* record, int lang)
{
    return FormatStartTime(QStringLiteral("%.2u.  "), {unsigned(cellNumber + 1)})
           + FormatStartTime(StartTimeFormat(), record[meas::Day], record[meas::Month], GetU16(record + meas::Year),
                             record[meas::Hour], record[meas::Minute], record[meas::Second])
           + ModeText(record[meas::Type], lang);
}

QString HistoryListText(int historyNumber, const uint8_t* header, int lang)
{
    const int64_t count = std::max<int32_t>(0, HistoryRecordCount(header));
    const int64_t span = header[hist::Interval] == 0 ? count / 10 : count * header[hist::Interval];
    const int64_t start = header[hist::Hour] * 3600 + header[hist::Minute] * 60 + header[hist::Second];
    // The end wraps past midnight: a start at 23:59:30 with 900 samples of 100 ms gives 86370 + 90
    // = 86460, shown as 00:01:00.
    const int64_t end = (start + span) % 86400;
    return FormatStartTime(QStringLiteral("%.2u.  "), {unsigned(historyNumber + 1)})
           + FormatStartTime(TimeSpanFormat(),
                           {header[hist::Day], header[hist::Month], GetU16(header + hist::Year), header[hist::Hour],
                            header[hist::Minute], header[hist::Second], unsigned(end / 3600),
                            unsigned((end / 60) % 60), unsigned(end % 60)})
           + ModeShortText(header[hist::Type], lang);
}

// Without a dot the text to convert is empty, the conversion fails and the result is 0, which no
// real entry has. "07.  ..." gives 7.
int EntryNumber(const QString& entryText)
{
    const qsizetype dot = entryText.indexOf(QLatin1Char('.'));
    bool ok = false;
    const int n = entryText.left(dot < 0 ? 0 : dot).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// With final, "a3,-7 ,12-" becomes "3,7,12" and *removed is 4; without it the last "-" stays and 3
// are removed.
QString FilterCellText(const QString& text, bool final, int* removed)
{
    QString s = text;
    qsizetype from = 0;
    while (from < s.size() && !s[from].isDigit())
        ++from;
    s.remove(0, from);
    if (final) {
        qsizetype to = s.size();
        while (to > 0 && !s[to - 1].isDigit())
            --to;
        s.truncate(to);
    }
    QString out;
    for (const QChar c : s) {
        const bool separator = c == QLatin1Char(',') || c == QLatin1Char('-');
        if (!c.isDigit() && !separator)
            continue;
        // Compares with the last character kept, not the last one read, so separators parted only
        // by dropped characters also collapse and the first one wins.
        if (separator && !out.isEmpty() && (out.back() == QLatin1Char(',') || out.back() == QLatin1Char('-')))
            continue;
        out += c;
    }
    if (removed)
        *removed = int(text.size() - out.size());
    return out;
}

// "0-3,150,7-7,9-5" is first brought to "1-3,99,7-7,9-5". Then 7-7 shrinks to 7 and 9-5 is
// dropped, giving the text "1-3,99,7" and items 1, 2, 3, 7 and 99. Writing "a-a" as "a" does not
// by itself set Corrected.
TCellRanges ParseCellRanges(const QString& text)
{
    TCellRanges r;
    // Numbers into 1..99.
    QString pass1;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == QLatin1Char(',') || text[i] == QLatin1Char('-')))
            ++i;
        if (i >= text.size())
            break;
        qsizetype end = i;
        while (end < text.size() && text[end] != QLatin1Char(',') && text[end] != QLatin1Char('-'))
            ++end;
        QString number = text.mid(i, end - i);
        bool ok = false;
        const qlonglong v = number.toLongLong(&ok);
        // The length decides before the value does, so a number too long for toLongLong, whose
        // conversion fails, still becomes 99.
        if (number.size() >= 10) {
            number = QStringLiteral("99");
            r.Corrected = true;
        } else if (ok && v < 1) {
            number = QStringLiteral("1");
            r.Corrected = true;
        } else if (ok && v > 99) {
            number = QStringLiteral("99");
            r.Corrected = true;
        }
        pass1 += number;
        if (end < text.size())
            pass1 += text[end];
        i = end + 1;
    }
    // Items: "a-a" becomes "a", "a-b" with b < a goes.
    QStringList items;
    // Runs after the numbers are corrected, so ends that become equal collapse too: "120-150" is
    // "99-99" by now and ends as "99".
    for (const QString& item : pass1.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = item.split(QLatin1Char('-'));
        if (ends.size() == 2) {
            bool okA = false, okB = false;
            const int a = ends[0].toInt(&okA), b = ends[1].toInt(&okB);
            if (okA && okB && a == b) {
                items << ends[1];
                continue;
            }
            if (okA && okB && b < a) {
                r.Corrected = true;
                continue;
            }
        }
        items << item;
    }
    r.Text = items.join(QLatin1Char(','));
    // The wanted items.
    for (const QString& item : items) {
        const QStringList ends = item.split(QLatin1Char('-'));
        if (ends.size() > 2)
            continue;
        bool okA = false, okB = true;
        const int a = ends[0].toInt(&okA);
        const int b = ends.size() == 2 ? ends[1].toInt(&okB) : a;
        if (!okA || !okB || b < a)
            continue;
        // Overlapping items merely set the same flag again, so "3,1-5" wants item 3 once.
        for (int n = std::max(a, 1); n <= std::min(b, 99); ++n)
            r.Wanted[size_t(n - 1)] = true;
    }
    return r;
}

} // namespace ziruvav
