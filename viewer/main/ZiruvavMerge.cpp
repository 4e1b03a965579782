/*
 * Turns several recorded histories into one and works out the order in which to join them. Sort
 * keys are built first and a locale-aware sort turns them into a list of positions; the join
 * itself takes the units in whatever order they are passed. The join copies the first unit's
 * header, appends the records of each unit, then patches header fields and gathers texts, flags,
 * limits and comments into the result. Small helpers decide how the count, flag, heater and meter
 * values of the sources combine. The result is meant for use only when the join returns true.
 */
#include "ZiruvavMerge.h"

#include <QCollator>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"

namespace ziruvav {

QStringList MergeSortKeys(const std::vector<const TData*>& units)
{
    QStringList keys;
    int longest = 0;
    for (const TData* u : units) {
        const QString name = u->InternalName();
        // Between units whose sortable text is equal, the "0" puts a merged one ahead of the "1"
        // of a plain one.
        const bool merged = u->Merged() != 0 || name.endsWith(QLatin1String("++"));
        keys << DateTextToSortable(name) + (merged ? QLatin1Char('0') : QLatin1Char('1'));
        longest = std::max(longest, int(keys.last().size()));
    }
    // A second pass is needed because the padding width is known only once each key exists. Equal
    // widths put the position digits in the same column: keys of 11 and 9 characters both become
    // 11, then 15 with the digits. Position 10 gives "000A"; only the low 16 bits are kept, so the
    // digits repeat after 65536 units.
    for (int i = 0; i < keys.size(); ++i)
        keys[i] = keys[i].leftJustified(longest, QLatin1Char(' '))
                  + QStringLiteral("%1").arg(uint(i) & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
    return keys;
}

std::vector<int> SortedKeyOrder(const QStringList& keys)
{
    std::vector<int> order(size_t(keys.size()));
    std::iota(order.begin(), order.end(), 0);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Positions are sorted, not the keys, so element k of the result is the input place of the
    // k-th key. Keys the collator finds equal keep their given order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(keys[a], keys[b]) < 0; });
    return order;
}

std::optional<int32_t> MergedRecordCount(const std::vector<int64_t>& counts)
{
    int64_t sum = 0;
    for (int64_t c : counts) {
        if (c < 0)
            return std::nullopt;
        sum += c;
        // Tested after each addition, so the sum stops at the first overflow: 2147483647 and 1
        // give none. An empty list gives 0.
        if (sum > std::numeric_limits<int32_t>::max())
            return std::nullopt;
    }
    return int32_t(sum);
}

uint8_t MergedFlag(const std::vector<uint8_t>& flags)
{
    int set = 0;
    bool part = false;
    for (uint8_t f : flags) {
        if (f) {
            ++set;
            // A byte other than 0 and 255 means the source is itself mixed, for instance the
            // result of an earlier merge.
            part = part || f != 255;
        }
    }
    // 255 is kept for "all", hence the cap of 254 on a plain count. {255, 255, 0} gives 2 and
    // {255, 255} gives 255, while {255, 255, 3} first gives 255 and is then lowered to 1 as
    // partial.
    int result = !flags.empty() && set == int(flags.size()) ? 255 : std::min(set, 254);
    if (result && part)
        result = 1;
    return uint8_t(result);
}

uint8_t MergedHeater(const std::vector<uint8_t>& heaters)
{
    int on = 0;
    bool part = false;
    for (uint8_t h : heaters) {
        if (h) {
            ++on;
            part = part || h > 1;
        }
    }
    if (on == 0)
        return 0;
    // Must come before the test for all on: {1, 2} has both sources on, yet the second only in
    // part, so it gives 255 and not 1.
    if (part)
        return 255;
    if (on == int(heaters.size()))
        return 1;
    // A count of 1 would read as all on, so {1, 0} gives 255, while {1, 1, 0} gives 2.
    return on == 1 || on > 255 ? 255 : uint8_t(on);
}

QString MergedMeterText(const QStringList& meterTexts)
{
    QStringList parts;
    for (const QString& text : meterTexts)
        for (const QString& raw : text.split(QStringLiteral(", "))) {
            const QString part = raw.trimmed();
            if (part.isEmpty())
                continue;
            // The first spelling met is the one kept: "A, B" and "b, C" give "A, B, C".
            if (std::none_of(parts.begin(), parts.end(),
                             [&](const QString& p) { return p.compare(part, Qt::CaseInsensitive) == 0; }))
                parts << part;
        }
    return parts.join(QStringLiteral(", "));
}

namespace {

QString WithoutTrailingBreaks(QString text)
{
    // Only line breaks at the end go; blanks and inner breaks stay. A text of nothing but breaks
    // becomes empty and is dropped before joining.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

// An exposure time in milliseconds: from the header's hours and minutes where the type
// keeps it there, else (or when the minutes are no minutes) the unit's stored one.
int64_t ExposureMs(const TData& u)
{
    const uint8_t* b = u.BlockData();
    if (u.BlockType() <= 2 && b[hist::ExposureMinutes] < 60)
        return (int64_t(b[hist::ExposureHours]) * 60 + b[hist::ExposureMinutes]) * 60000;
    // The stored time is a fraction of a day; rounding to whole milliseconds lets exposures be
    // compared exactly.
    return std::llround(u.ExposureTime() * MsPerDay);
}

} // namespace

bool MergeHistories(const std::vector<const TData*>& units, bool mergeComments, int lang,
                    TMergedHistory& out)
{
    out = TMergedHistory();
    if (units.empty())
        return false;
    const TData& first = *units.front();
    if (!first.IsHistory() || first.BlockSize() < uint32_t(hist::HeaderSize))
        return false;
    std::vector<int64_t> counts;
    for (const TData* u : units)
        counts.push_back(u->RecordCount());
    // Settled before any copying, since the header field that receives the total is a signed
    // 32-bit one.
    const std::optional<int32_t> total = MergedRecordCount(counts);
    if (!total)
        return false;

    // The block: the first unit's header, then each unit's records.
    const qint64 recordSize = HistoryRecordSize(first.BlockData());
    try {
        out.Block.reserve(hist::HeaderSize + recordSize * *total);
        out.Block.append(first.Block().constData(), hist::HeaderSize);
        int64_t offset = 0;
        for (const TData* u : units) {
            const qint64 bytes = qint64(u->RecordCount()) * HistoryRecordSize(u->BlockData());
            // The record count decides how much is read, so the block must hold that many bytes
            // after its header. Anything beyond them is not copied.
            if (hist::HeaderSize + bytes > qint64(u->BlockSize()))
                return false;
            out.Block.append(u->Block().constData() + hist::HeaderSize, bytes);
            // Sources follow each other without gaps: after 100 records at 60000 ms the next one
            // starts at 6000000 ms.
            out.OffsetsMs.push_back(offset);
            offset += int64_t(u->RecordCount()) * u->IntervalMs();
        }
    } catch (const std::bad_alloc&) {
        out = TMergedHistory();
        return false;
    }
    // Taken only after the last append, because growing the array may move its bytes. The pointer
    // is used again below, so the block must not be resized before the exposure is written.
    auto* header = reinterpret_cast<uint8_t*>(out.Block.data());
    // Replaces the first unit's own count, which came along with its header.
    PutI32(header + hist::RecordCount, *total);

    // Texts and values.
    QStringList meters, descriptions;
    std::vector<uint8_t> codes, created, imported, dose, edited, heaters;
    QStringList versions;
    QStringList notes, comments;
    for (const TData* u : units) {
        meters << u->MeterText();
        descriptions << u->InputDescription();
        const QString sources = u->SourceFiles();
        if (u == units.front())
            out.SourceFiles = sources;
        else if (!sources.isEmpty())
            out.SourceFiles += (out.SourceFiles.isEmpty() ? QString() : QStringLiteral("|")) + sources;
        codes.push_back(u->MeterTypeCode());
        created.push_back(u->CreatedManually());
        imported.push_back(u->Imported());
        dose.push_back(u->DosemeterMode());
        edited.push_back(u->EditedByUser());
        heaters.push_back(u->BlockData()[hist::Heater]);
        versions << u->FormatVersion();
        // The first unit seeds both ends; otherwise the default of -32768 would win as the lowest.
        const int16_t low = u->RangeLow(), high = u->RangeHigh();
        if (u == units.front() || low < out.RangeLow)
            out.RangeLow = low;
        if (u == units.front() || high > out.RangeHigh)
            out.RangeHigh = high;
        for (int32_t p : u->PictureIndexes())
            if (std::find(out.Pictures.begin(), out.Pictures.end(), p) == out.Pictures.end())
                out.Pictures.push_back(p);
        if (mergeComments) {
            notes << WithoutTrailingBreaks(u->Note());
            comments << WithoutTrailingBreaks(u->DataComment());
        }
    }
    out.MeterText = MergedMeterText(meters);
    out.Description = descriptions.join(QStringLiteral(", "));
    // With differing codes the numeric code stays 0 and the text lists them once each: 3, 5, 3
    // gives "3, 5".
    if (std::all_of(codes.begin(), codes.end(), [&](uint8_t c) { return c == codes.front(); })) {
        out.MeterTypeCode = codes.front();
    } else {
        QStringList distinct;
        for (uint8_t c : codes)
            if (!distinct.contains(QString::number(c)))
                distinct << QString::number(c);
        out.MeterTypeText = distinct.join(QStringLiteral(", "));
    }
    out.CreatedManually = MergedFlag(created);
    out.Imported = MergedFlag(imported);
    out.DosemeterMode = MergedFlag(dose);
    out.EditedByUser = MergedFlag(edited);
    header[hist::Heater] = MergedHeater(heaters);
    versions.removeDuplicates();
    out.FormatVersion = versions.size() == 1 ? versions.front() : QString::fromLatin1(TData::CurrentFormatVersion);

    // Range limits: the lowest set under-range and the highest set over-range limit.
    out.Limits.fill(int16_t(-32768));
    for (const TData* u : units) {
        const TLevelLimits& l = u->LevelLimits();
        for (int pair = 0; pair < LevelLimitPairs; ++pair) {
            // Limits lie in pairs, the under-range one at the even index and the over-range one
            // right after it.
            const int16_t under = l[size_t(2 * pair)], over = l[size_t(2 * pair + 1)];
            int16_t& mu = out.Limits[size_t(2 * pair)];
            int16_t& mo = out.Limits[size_t(2 * pair + 1)];
            // The first set limit is taken as it is, later ones only if lower: 200 then 150 gives
            // 150. A limit set in no source keeps the filled value.
            if (IsLevelSet(under) && (!IsLevelSet(mu) || under < mu))
                mu = under;
            if (IsLevelSet(over) && (!IsLevelSet(mo) || over > mo))
                mo = over;
        }
    }

    // Exposure: the first unit's when every other one has the same time of day, else 8 h.
    // Only the types that keep it as hours and minutes of the header take it there.
    if (first.BlockType() <= 2) {
        const int64_t day = int64_t(MsPerDay);
        const int64_t exposure = ExposureMs(first);
        bool same = true;
        // The remainder drops whole days, so 8 h and 32 h count as equal; the first unit's full
        // value is then used.
        for (size_t i = 1; i < units.size(); ++i)
            same = same && ExposureMs(*units[i]) % day == exposure % day;
        // Whole minutes only: 9000000 ms is 150 minutes, stored as 2 hours and 30 minutes. Hours
        // are capped to fit their byte.
        const int64_t minutes = (same ? exposure : 8 * 3600000) / 60000;
        header[hist::ExposureMinutes] = uint8_t(minutes % 60);
        header[hist::ExposureHours] = uint8_t(std::min<int64_t>(minutes / 60, 255));
    }

    // The summary, then the merged comments.
    const bool en = lang == 1;
    QStringList lines;
    for (const TData* u : units)
        lines << u->InternalName() + (u->UserName().isEmpty() ? QString() : QStringLiteral(" (") + u->UserName() + QLatin1Char(')'))
                     + (en ? QStringLiteral("; samples: ") : QStringLiteral("; próbek: ")) + QString::number(u->RecordCount());
    out.DataComment = (en ? QStringLiteral("Merged data:") : QStringLiteral("Połączone dane:")) + QStringLiteral("\r\n")
                      + lines.join(QStringLiteral("\r\n"));
    if (mergeComments) {
        // A null QString equals an empty one, so this removes all empty texts and the join leaves
        // no blank lines for them.
        notes.removeAll(QString());
        comments.removeAll(QString());
        if (!comments.isEmpty())
            out.DataComment += QStringLiteral("\r\n") + comments.join(QStringLiteral("\r\n"));
        out.Note = notes.join(QStringLiteral("\r\n"));
    }
    return true;
}

} // namespace ziruvav
