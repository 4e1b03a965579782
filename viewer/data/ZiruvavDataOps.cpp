// Operations of the data unit: record and band use, the compacted copy and the
// index maps, ranges and limits, zoom steps, sound, memory cells, pictures, keys.
// None of them fires the change event.
#include "ZiruvavData.h"

#include <QLocale>
#include <algorithm>

#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"
#include "ZiruvavLevels.h"
#include "ZiruvavVersions.h"

namespace ziruvav {

namespace {
// Marks a range end or a limit that holds no value. It equals -32768, and LimitHundredths never
// goes below -32700, so a computed limit can't be mistaken for it.
constexpr int16_t kUnset = static_cast<int16_t>(0x8000);

bool HasFolderPart(const QString& name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}
} // namespace

// ---- Record and band use -----------------------------------------------------------------

const uint8_t* TData::RecordAt(int32_t stored) const
{
    return BlockData() + hist::HeaderSize + static_cast<qint64>(stored) * HistoryRecordSize(BlockData());
}

// Counts on the first call and keeps the result; a negative cache means not counted yet.
// SetRecordUsed adjusts the cache along with the bit, so other code that changes skip bits must do
// the same or reset the cache.
int TData::SkippedRecordCount()
{
    if (m_blockKind != KindHistory)
        return 0;
    if (m_skippedRecordCache < 0) {
        const int32_t n = RecordCount();
        const int recordSize = HistoryRecordSize(BlockData());
        const uint8_t* p = BlockData() + hist::HeaderSize;
        int32_t skipped = 0;
        // The skip flag sits in the first byte of a record, so stepping by the record size is
        // enough and the rest of the record is not read.
        for (int32_t i = 0; i < n; ++i, p += recordSize)
            if (*p & hist::SkippedBit)
                ++skipped;
        m_skippedRecordCache = skipped;
    }
    return m_skippedRecordCache;
}

int TData::UnusedBandCount()
{
    if (m_bandCount == 0)
        return 0;
    // A zero in m_bandUse means the band is left out. As with records, a negative cache asks for a
    // fresh count.
    if (m_skippedBandCache < 0)
        m_skippedBandCache = static_cast<int32_t>(std::count(m_bandUse.begin(), m_bandUse.end(), 0));
    return m_skippedBandCache;
}

// Anything but a history counts as used whatever the index; in a history an index out of range
// counts as not used.
bool TData::IsRecordUsed(int32_t stored) const
{
    if (m_blockKind != KindHistory)
        return true;
    if (stored < 0 || stored >= RecordCount())
        return false;   // no such record
    return !(*RecordAt(stored) & hist::SkippedBit);
}

// Returns true only when the flag really changed, so a caller can tell whether anything needs
// refreshing.
bool TData::SetRecordUsed(int32_t stored, bool used)
{
    if (m_blockKind != KindHistory || stored < 0 || stored >= RecordCount())
        return false;
    if (IsRecordUsed(stored) == used)
        return false;
    // Must be read before the bit is changed: with an empty cache the count would otherwise
    // already include the change, and the step of one below would be counted twice.
    const int skipped = SkippedRecordCount();
    // At least one record stays in use. With 10 records of which 9 are skipped, 10 == 9 + 1 and
    // skipping the last one is refused.
    if (!used && RecordCount() == skipped + 1)
        return false;
    uint8_t* p = MutableBlockData() + (RecordAt(stored) - BlockData());
    if (used) {
        *p &= static_cast<uint8_t>(~hist::SkippedBit);
        m_skippedRecordCache = skipped - 1;
    } else {
        *p |= hist::SkippedBit;
        m_skippedRecordCache = skipped + 1;
    }
    return true;
}

bool TData::ToggleRecordUsed(int32_t stored)
{
    if (m_blockKind != KindHistory || stored < 0 || stored >= RecordCount())
        return false;
    return SetRecordUsed(stored, !IsRecordUsed(stored));
}

// A band outside the list, or a unit without bands, counts as used, whereas SetBandUsed refuses
// both.
bool TData::BandUsed(int band) const
{
    if (m_bandCount == 0 || band < 0 || band >= m_bandCount)
        return true;
    return m_bandUse[band] != 0;
}

bool TData::SetBandUsed(int band, bool used)
{
    if (m_bandCount == 0 || band < 0 || band >= m_bandCount)
        return false;
    if ((m_bandUse[band] != 0) == used)
        return false;
    const int unused = UnusedBandCount();
    // The last used band can't be switched off: with 8 bands and 7 unused, 7 + 1 reaches 8 and the
    // call fails.
    if (!used && unused + 1 >= m_bandCount)
        return false;
    m_bandUse[band] = used ? 255 : 0;
    m_skippedBandCache = used ? unused - 1 : unused + 1;
    return true;
}

// Returns whether any band was off before, that is, whether the call changed something.
bool TData::UseAllBands()
{
    if (m_bandCount == 0)
        return false;
    const bool anyOff = std::find(m_bandUse.begin(), m_bandUse.end(), 0) != m_bandUse.end();
    std::fill(m_bandUse.begin(), m_bandUse.end(), 255);
    m_skippedBandCache = 0;
    return anyOff;
}

bool TData::ToggleBandUsed(int band)
{
    if (m_bandCount == 0 || band < 0 || band >= m_bandCount)
        return false;
    return SetBandUsed(band, m_bandUse[band] == 0);
}

uint8_t TData::ParameterCount()
{
    if (m_blockKind != KindHistory)
        return 0;
    // Zero stands for not read yet, so a history whose count really is zero is simply asked again
    // each time.
    if (m_parameterCountCache == 0)
        m_parameterCountCache = static_cast<uint8_t>(HistoryParameterCount(BlockData()));
    return m_parameterCountCache;
}

// ---- Shown and stored indexes ------------------------------------------------------------

void TData::ReleaseUsedRecords()
{
    // The copy, its count and the map describe one another and are dropped together; squeeze and
    // shrink_to_fit also give up spare capacity.
    m_usedBlock.clear();
    m_usedBlock.squeeze();
    m_usedCount = 0;
    m_shownMap.clear();
    m_shownMap.shrink_to_fit();
    m_hasMap = false;
}

// Makes a second block with the header and only the used records, plus the map from shown to
// stored index. Whatever was built before is released first, so after a false return neither copy
// nor map exists. Later changes of the skip bits don't reach the copy; it has to be built again.
bool TData::BuildUsedRecords()
{
    ReleaseUsedRecords();
    if (m_category != CategoryProcessed || m_blockKind != KindHistory || m_block.isEmpty())
        return false;
    const int32_t n = RecordCount();
    const int recordSize = HistoryRecordSize(BlockData());
    const qint64 used = static_cast<qint64>(n) - SkippedRecordCount();
    try {
        // The size is computed in 64 bits because used is a qint64: 1000 records with 40 skipped
        // need room for 960 records and the header.
        m_usedBlock.resize(used * recordSize + hist::HeaderSize);
        m_shownMap.resize(static_cast<size_t>(used));
    } catch (const std::bad_alloc&) {
        // The first resize may have succeeded before the second failed; releasing both avoids a
        // copy without a map.
        ReleaseUsedRecords();
        return false;
    }
    uint8_t* out = reinterpret_cast<uint8_t*>(m_usedBlock.data());
    std::memcpy(out, BlockData(), hist::HeaderSize);
    out += hist::HeaderSize;
    const uint8_t* p = BlockData() + hist::HeaderSize;
    int32_t count = 0;
    // The test against used keeps the writes inside the buffers, which were sized from the cached
    // count, should the bits hold more used records than that.
    for (int32_t s = 0; s < n && count < used; ++s, p += recordSize) {
        if (*p & hist::SkippedBit)
            continue;
        std::memcpy(out, p, recordSize);
        out += recordSize;
        // Stored indexes go in rising order, which the binary search in FindShownIndex relies on.
        // With records 1 and 3 of 0 to 4 skipped, the map is {0, 2, 4}.
        m_shownMap[count++] = s;
    }
    m_usedCount = count;
    m_hasMap = true;
    return true;
}

bool TData::BuildAllRecordsMap()
{
    // The views then read the stored block: a compacted copy left behind would give
    // them records that the identity map does not describe.
    ReleaseUsedRecords();
    // A negative count is taken as zero, since converted to size_t it would ask for an enormous
    // map.
    const int32_t n = std::max<int32_t>(RecordCount(), 0);
    try {
        m_shownMap.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        m_shownMap.clear();
        return false;
    }
    for (int32_t i = 0; i < n; ++i)
        m_shownMap[i] = i;
    m_hasMap = true;
    return true;
}

int32_t TData::ShownIndexOf(int32_t stored) const
{
    if (!m_hasMap)
        return 0;
    // Passing the last position as the fallback asks for the nearest shown record when the stored
    // one is skipped.
    return FindShownIndex(stored, static_cast<int32_t>(m_shownMap.size()) - 1);
}

// Here f is both the fallback result and a switch. When k is not in the map, a positive f asks for
// a neighbour, while zero or a negative f is returned as it is. With the map {0, 2, 4}, k = 3 and
// f = 2 give position 2, the next shown record; k = 3 and f = -1 give -1.
int32_t TData::FindShownIndex(int32_t k, int32_t f) const
{
    if (k < 0 && f < 0)
        return f;
    if (!m_hasMap)
        return 0;
    const auto it = std::lower_bound(m_shownMap.begin(), m_shownMap.end(), k);
    if (it != m_shownMap.end() && *it == k)
        return static_cast<int32_t>(it - m_shownMap.begin());
    if (f <= 0 || m_shownMap.empty())
        return f;
    if (it == m_shownMap.end())
        return static_cast<int32_t>(m_shownMap.size()) - 1;   // above all: the last one
    return static_cast<int32_t>(it - m_shownMap.begin());      // the next shown record (0 below all)
}

// The reverse of ShownIndexOf, clamped at the top: with the map {0, 2, 4}, shown 1 gives 2 and
// shown 7 gives 4. Without a map the answer is 0, and only a negative index gives -1.
int32_t TData::StoredIndexOf(int32_t shown) const
{
    if (shown < 0)
        return -1;
    if (!m_hasMap || m_shownMap.empty())
        return 0;
    if (static_cast<size_t>(shown) >= m_shownMap.size())
        return m_shownMap.back();
    return m_shownMap[shown];
}

int TData::StoredBandIndexOf(int shownBand) const
{
    const int t = BlockType();
    if (m_bandCount == 0 || !(t == 1 || t == 2 || t == 6 || t == 7))
        return -1;
    if (shownBand < 0 || shownBand >= m_bandCount)
        return -1;
    // When skipped items are shown too, shown and stored positions are the same.
    if (m_showSkipped != 0)
        return shownBand;
    int used = 0;
    // Counts used bands until the wanted one is met. With bands 0 and 2 off, shown band 1 is
    // stored band 3.
    for (int b = 0; b < m_bandCount; ++b)
        if (m_bandUse[b] != 0 && used++ == shownBand)
            return b;
    // Reached when shownBand is not below the number of used bands, so the result is m_bandCount
    // or more: with 10 bands and 7 used, position 7 gives 10. That is not a valid index into
    // m_bandUse.
    return shownBand + (m_bandCount - used);
}

// Hands out a pointer into the unit's own buffers, not a copy, so it must not be kept across a
// rebuild, a release or a replacement of the block.
TViewBlock TData::ViewBlock() const
{
    // The compacted copy serves only while skipped records are hidden; in all other cases the view
    // reads the stored block with its full count.
    if (!m_usedBlock.isEmpty() && m_showSkipped == 0 && m_category == CategoryProcessed &&
        m_blockKind == KindHistory)
        return {reinterpret_cast<const uint8_t*>(m_usedBlock.constData()), m_usedBlock.size(), m_usedCount};
    return {BlockData(), m_block.size(), RecordCount()};
}

// ---- Ranges and limits ---------------------------------------------------------------------

void TData::SetRange(int16_t low, int16_t high)
{
    // Equal or reversed ends are not stored as given: both become unset, and the getters fall back
    // to their defaults.
    if (low < high) {
        m_storedRangeLow = low;
        m_storedRangeHigh = high;
    } else {
        m_storedRangeLow = m_storedRangeHigh = kUnset;
    }
}

int16_t TData::RangeLow() const
{
    const int16_t v = m_storedRangeLow;
    // The stored value counts only if it is set and lies below the high end; an unset high end of
    // -32768 fails that test too. In formats before the FormatAtLeast260 limit a zero also means
    // that nothing was stored.
    if (IsLevelSet(v) && v < m_storedRangeHigh && (FormatAtLeast260() || v != 0))
        return v;
    if (IsAnalyserData())
        return RangeLowDb(BlockType(), RangeCode());
    return 75;
}

int16_t TData::RangeHigh() const
{
    const int16_t v = m_storedRangeHigh;
    if (IsLevelSet(v) && v > m_storedRangeLow && (FormatAtLeast260() || v != 0))
        return v;
    if (IsAnalyserData())
        return RangeHighDb(BlockType(), RangeCode());
    return 135;
}

void TData::SetShowRange(int16_t low, int16_t high)
{
    if (low < high) {
        // The first valid range given also becomes the default range. Later calls change only the
        // shown range, so the default stays available to return to.
        if (!IsLevelSet(m_defaultShowRangeLowDb))
            m_defaultShowRangeLowDb = low;
        if (!IsLevelSet(m_defaultShowRangeHighDb))
            m_defaultShowRangeHighDb = high;
        m_showRangeLowDb = low;
        m_showRangeHighDb = high;
    } else {
        m_showRangeLowDb = m_showRangeHighDb = kUnset;
    }
}

// Computes the low end when needed and stores it, so this getter changes the unit. A span under 5
// dB is not accepted: 70 to 73 counts as no range. From a RangeLow of 75 the value before rounding
// to a step of 5 is 70.
int16_t TData::ShowRangeLow()
{
    const bool old = !FormatAtLeast260();
    if (!IsLevelSet(m_showRangeLowDb) || (old && m_showRangeLowDb == 0) ||
        int(m_showRangeHighDb) < int(m_showRangeLowDb) + 5)
        m_showRangeLowDb = RoundDownToStep(static_cast<int16_t>(RangeLow() - 5), 5);
    return m_showRangeLowDb;
}

int16_t TData::ShowRangeHigh()
{
    const bool old = !FormatAtLeast260();
    // The span test uses the low end as it stands now. For a stored 70 to 73, calling this method
    // first replaces the high end, while calling ShowRangeLow first replaces the low one.
    if (!IsLevelSet(m_showRangeHighDb) || (old && m_showRangeHighDb == 0) ||
        int(m_showRangeHighDb) < int(m_showRangeLowDb) + 5)
        m_showRangeHighDb = RoundUpToStep(static_cast<int16_t>(RangeHigh() + 5), 5);
    return m_showRangeHighDb;
}

// The first call without a default takes the present shown value and fixes it; SetShowRange then
// leaves it alone.
int16_t TData::DefaultShowRangeLow()
{
    if (!IsLevelSet(m_defaultShowRangeLowDb))
        m_defaultShowRangeLowDb = ShowRangeLow();
    return m_defaultShowRangeLowDb;
}

int16_t TData::DefaultShowRangeHigh()
{
    if (!IsLevelSet(m_defaultShowRangeHighDb))
        m_defaultShowRangeHighDb = ShowRangeHigh();
    return m_defaultShowRangeHighDb;
}

namespace {
// Maps a group to one of four pairs of limits, where pair p keeps its low limit at index 2p and
// its high limit at 2p + 1. Groups 0 and 4 therefore share entries 0 and 1. For other groups -1
// means that nothing is cached.
int PairOfGroup(int group)
{
    switch (group) {
    case 0: case 4: return 0;
    case 1: case 5: return 1;
    case 2: case 6: return 2;
    case 3: return 3;
    default: return -1;
    }
}
// Limits are held in hundredths of a decibel: 135 becomes 13500. The clamp keeps extreme values
// inside int16_t, so 400 gives 32700 instead of wrapping round.
int16_t LimitHundredths(int db)
{
    return static_cast<int16_t>(std::clamp(db * 100, -32700, 32700));
}
} // namespace

// Returns a limit already set for the pair, or else derives it from RangeLow and stores it. A
// group without a pair is derived anew on each call.
int16_t TData::UnderRangeLimit(int group)
{
    const int pair = PairOfGroup(group);
    if (pair >= 0 && IsLevelSet(m_levelLimits[2 * pair]))
        return m_levelLimits[2 * pair];
    const int16_t v = LimitHundredths(RangeLow());
    if (pair >= 0)
        m_levelLimits[2 * pair] = v;
    return v;
}

int16_t TData::OverRangeLimit(int group)
{
    const int pair = PairOfGroup(group);
    if (pair >= 0 && IsLevelSet(m_levelLimits[2 * pair + 1]))
        return m_levelLimits[2 * pair + 1];
    const bool peak = group == 1 || group == 3 || group == 6;
    // For analyser data the peak groups get 5 dB of headroom: a RangeHigh of 130 gives 13000 for
    // group 0 and 13500 for group 3.
    const int16_t v = LimitHundredths(RangeHigh() + ((peak && IsAnalyserData()) ? 5 : 0));
    if (pair >= 0)
        m_levelLimits[2 * pair + 1] = v;
    return v;
}

void TData::ResetRangeLimits(TLevelLimits& limits)
{
    // Unset entries make UnderRangeLimit and OverRangeLimit derive their values again from the
    // current range.
    limits.fill(kUnset);
}

// ---- Zoom history ----------------------------------------------------------------------------

namespace {
QString ZoomText(double pxPerSample)
{
    // Writes the fewest digits that still read back as the same double, then puts in the decimal
    // point of the current locale.
    QString s = QString::number(pxPerSample, 'g', QLocale::FloatingPointShortest);
    return s.replace(QLatin1Char('.'), QLocale().decimalPoint());
}
} // namespace

// Stores a view as one line such as "0.5=1200", the zoom before the sign and the first sample
// after it. A view equal to the last line is not stored twice.
bool TData::PushZoom(int32_t firstSample, double pxPerSample)
{
    const QString line = ZoomText(pxPerSample) + QLatin1Char('=') + QString::number(firstSample);
    if (!m_zoomHistory.isEmpty() && m_zoomHistory.last() == line)
        return false;
    m_zoomHistory << line;
    m_zoomHistoryCount = static_cast<int32_t>(m_zoomHistory.size());
    return true;
}

// The last line is the present view, so the one before it is wanted, and at least two are needed.
// Both are removed: from A, B, C it returns B and leaves A, and B is in the history again only
// once it is pushed.
bool TData::PopZoom(double* pxPerSample, int32_t* firstSample)
{
    m_zoomHistoryCount = 0;
    if (m_zoomHistory.size() <= 1)
        return false;
    const QString line = m_zoomHistory[m_zoomHistory.size() - 2];
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    QString number = line.left(eq);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    if (QLocale().decimalPoint() != QLatin1String("."))
        number.replace(QLocale().decimalPoint(), QLatin1String("."));
    bool ok1 = false, ok2 = false;
    const double zoom = number.toDouble(&ok1);
    const int first = line.mid(eq + 1).toInt(&ok2);
    if (!ok1 || !ok2)
        return false;
    // Lines are removed only after both numbers have been read, so a malformed line leaves the
    // list as it was.
    m_zoomHistory.removeLast();
    m_zoomHistory.removeLast();
    m_zoomHistoryCount = static_cast<int32_t>(m_zoomHistory.size());
    if (pxPerSample)
        *pxPerSample = zoom;
    if (firstSample)
        *firstSample = first;
    return true;
}

// ---- Sound -----------------------------------------------------------------------------------

QString TData::SoundFileName() const
{
    // Joins the start stamp with the CRC of the meter text as four upper-case hex digits, padded
    // with zeros: 0xA3F gives "_0A3F.wav" at the end.
    return StartStamp() + QLatin1Char('_') +
           QStringLiteral("%1").arg(TextCrc16(MeterText()), 4, 16, QLatin1Char('0')).toUpper() +
           QStringLiteral(".wav");
}

bool TData::AddSoundEvent(const QString& fileName, int32_t byteRate, uint32_t flags, int64_t start,
                          int64_t fileStart, int64_t length)
{
    if (byteRate == 0 || start < 0 || fileStart < 0 || length < 0)
        return false;
    const QString name = fileName.isEmpty() ? SoundFileName() : fileName;
    const QString bare = BareFileName(name);
    // Files are known by bare name without regard to case or folder. After "a/x.wav" has been
    // registered, "b/X.wav" adds no second entry, and the search by full name below then fails and
    // refuses the event.
    const bool known = std::any_of(m_soundFiles.begin(), m_soundFiles.end(), [&](const TSoundFile& f) {
        return QString::compare(BareFileName(f.name), bare, Qt::CaseInsensitive) == 0;
    });
    if (!known)
        m_soundFiles.push_back({name, byteRate});
    const auto it = std::find_if(m_soundFiles.begin(), m_soundFiles.end(), [&](const TSoundFile& f) {
        return QString::compare(f.name, name, Qt::CaseInsensitive) == 0;
    });
    if (it == m_soundFiles.end())
        return false;   // a same-named file of another folder
    // Events refer to their file by position in m_soundFiles, so that list must not be reordered
    // or shortened while events exist.
    m_soundEvents.push_back({static_cast<uint16_t>(it - m_soundFiles.begin()), start, fileStart, length, flags});
    m_soundEventsDeleted = 0;
    return true;
}

bool TData::CopySoundEvents(const TData& source, const QString& folder)
{
    return AppendSoundEvents(source, folder, 0);
}

bool TData::AppendSoundEvents(const TData& source, const QString& folder, int64_t offsetMs)
{
    if (!source.HasSoundEvents())
        return false;
    bool result = false;
    for (const TWaveData& e : source.m_soundEvents) {
        if (e.fileIndex >= source.m_soundFiles.size()) {
            result = false;
            continue;
        }
        const TSoundFile& file = source.m_soundFiles[e.fileIndex];
        // A bare name is tied to the source's folder, since this unit may belong to an object in
        // another one; a name that already has a folder is kept.
        const QString name = HasFolderPart(file.name) ? file.name : WithDelimiter(folder) + file.name;
        // The offset moves the event along this unit's time but not the position within the sound
        // file: a start of 2000 with an offset of 60000 becomes 62000, and fileStart is unchanged.
        result = AddSoundEvent(name, file.byteRate, e.flags, e.start + offsetMs, e.fileStart, e.length);
    }
    return result;
}

bool TData::SetSoundEvent(int index, const TWaveData& entry)
{
    if (index < 0 || static_cast<size_t>(index) >= m_soundEvents.size())
        return false;
    m_soundEvents[static_cast<size_t>(index)] = entry;
    return true;
}

bool TData::DeleteSoundEvents()
{
    if (!HasSoundEvents())
        return false;
    // Events and files stay in their lists and are only marked; HasSoundEvents reports false until
    // AddSoundEvent succeeds again.
    m_soundEventsDeleted = 1;
    return true;
}

bool TData::HasSoundEvents() const
{
    return m_soundEventsDeleted == 0 && !m_soundEvents.empty() && !m_soundFiles.empty();
}

void TData::SetSoundFileName(int index, const QString& name)
{
    if (index >= 0 && static_cast<size_t>(index) < m_soundFiles.size())
        m_soundFiles[index].name = name;
}

void TData::ClearSound()
{
    m_soundFiles.clear();
    m_soundEvents.clear();
}

void TData::CollectSoundUsers(const QString& folder, const void* node, TWaveCntArray& users) const
{
    // Lists the files even when the events are marked as deleted, with the folder added to bare
    // names so that units can be compared by file.
    for (const TSoundFile& f : m_soundFiles)
        users.push_back({HasFolderPart(f.name) ? f.name : WithDelimiter(folder) + f.name, node, m_dataId});
}

// ---- Memory cells and pictures ---------------------------------------------------------------

void TData::AddMemoryCell(uint16_t cell)
{
    // Cells beyond 65535 entries are dropped without notice, so the count fits into 16 bits.
    if (m_memoryCells.size() < 65535)
        m_memoryCells.push_back(cell);
}

void TData::AddMemoryCells(const TCellIndexesArray& cells)
{
    for (uint16_t c : cells)
        AddMemoryCell(c);
}

// For an empty list the result tells whether there was anything to clear; for any other list it is
// true, even if nothing differs.
bool TData::SetPictureIndexes(const TPictureIndexes& indexes)
{
    bool result = true;
    if (indexes.empty()) {
        result = !m_pictureIndexes.empty();
        m_pictureIndexes.clear();
    } else {
        m_pictureIndexes = indexes;
    }
    // Keeps the current picture inside the shorter list; with no pictures left it becomes -1.
    if (m_currentPicture > PictureCount() - 1)
        m_currentPicture = PictureCount() - 1;
    return result;
}

bool TData::AddPictureIndexes(const TPictureIndexes& indexes)
{
    bool added = false;
    // The search runs over the growing list, so an index repeated within the argument is added
    // only once.
    for (int32_t i : indexes)
        if (std::find(m_pictureIndexes.begin(), m_pictureIndexes.end(), i) == m_pictureIndexes.end()) {
            m_pictureIndexes.push_back(i);
            added = true;
        }
    return added;
}

bool TData::RemovePictureAt(int position)
{
    if (position < 0 || position >= PictureCount())
        return false;
    m_pictureIndexes.erase(m_pictureIndexes.begin() + position);
    if (m_currentPicture > PictureCount() - 1)
        m_currentPicture = PictureCount() - 1;
    return true;
}

// Follows the removal of a picture from the object: references to it go, and higher indexes move
// down by one. Removing 5 from {2, 5, 7, 5} leaves {2, 6}. The shift takes place even when this
// unit didn't use the picture.
bool TData::RemovePicture(int32_t objectPictureIndex)
{
    if (objectPictureIndex < 0 || m_pictureIndexes.empty())
        return false;
    bool removed = false;
    // Running backwards keeps the positions still to be visited valid after each erase.
    for (int pos = PictureCount() - 1; pos >= 0; --pos)
        if (m_pictureIndexes[pos] == objectPictureIndex) {
            RemovePictureAt(pos);
            removed = true;
        }
    for (int32_t& i : m_pictureIndexes)
        if (i > objectPictureIndex)
            --i;
    return removed;
}

// ---- Keys --------------------------------------------------------------------------------------

QString KeyMeterPart(const QString& key)
{
    // A key without the separator is returned whole, both here and by KeyDescriptionPart.
    const qsizetype at = key.indexOf(QLatin1String(TData::KeySeparator));
    return at < 0 ? key : key.left(at);
}

QString KeyDescriptionPart(const QString& key)
{
    const qsizetype at = key.indexOf(QLatin1String(TData::KeySeparator));
    // The 2 skips the separator, so this depends on KeySeparator being two characters long.
    return at < 0 ? key : key.mid(at + 2);
}

namespace {
// Finds and deletes every occurrence of each word, noting (position at that moment, number).
void TakeWords(QString& text, const std::vector<std::pair<QString, int>>& words,
               std::vector<std::pair<qsizetype, int>>& notes)
{
    for (const auto& [word, number] : words) {
        // An empty word would be found at position 0 for ever, and the loop below would never end.
        if (word.isEmpty())
            continue;
        qsizetype at;
        while ((at = text.indexOf(word, 0, Qt::CaseSensitive)) >= 0) {
            // The position refers to the text as already shortened by earlier removals, so the
            // order of the words affects the notes.
            notes.emplace_back(at, number);
            text.remove(at, word.size());
        }
    }
}

QString NotePart(std::vector<std::pair<qsizetype, int>>& notes)
{
    // Sorts by position in the text; notes with equal positions keep the order in which they were
    // found. The pairs (7, 4) and (0, 1) give "_00010004".
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QString part = QStringLiteral("_");
    for (const auto& n : notes)
        part += QStringLiteral("%1").arg(n.second, 4, 16, QLatin1Char('0')).toUpper();
    return part;
}
} // namespace

// Reduces a description to a form that doesn't depend on its language: its digits, then the mode
// numbers, then the measure or history marks. The Polish and English words for a mode are noted
// under the same number. Digits "1230" with mode 1 and a history ending give "1230_0001_0001".
QString NormalizeDescription(const QString& description)
{
    QString text = description;
    std::vector<std::pair<QString, int>> modes;
    for (int t = 0; t <= MaxBlockType; ++t) {
        modes.emplace_back(ModeShortText(t, LangIndexPolish), t);
        modes.emplace_back(ModeShortText(t, LangIndexEnglish), t);
    }
    std::vector<std::pair<qsizetype, int>> modeNotes;
    TakeWords(text, modes, modeNotes);
    const std::vector<std::pair<QString, int>> kinds = {
        {EndingMeasure.Pick(LangIndexPolish), 0},
        {EndingMeasure.Pick(LangIndexEnglish), 0},
        {EndingHistory.Pick(LangIndexPolish), 1},
        {EndingHistory.Pick(LangIndexEnglish), 1},
    };
    std::vector<std::pair<qsizetype, int>> kindNotes;
    TakeWords(text, kinds, kindNotes);
    // Digits are collected only after the words are gone, so that a digit inside a mode name is
    // not taken for part of the description.
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits + NotePart(modeNotes) + NotePart(kindNotes);
}

// Tries the plain comparison first and normalizes only when it fails. The meter parts must match
// as text apart from case; only the descriptions may differ in wording.
bool SameDataKey(const QString& a, const QString& b)
{
    if (QString::compare(a, b, Qt::CaseInsensitive) == 0)
        return true;
    return QString::compare(KeyMeterPart(a), KeyMeterPart(b), Qt::CaseInsensitive) == 0 &&
           QString::compare(NormalizeDescription(KeyDescriptionPart(a)),
                            NormalizeDescription(KeyDescriptionPart(b)), Qt::CaseInsensitive) == 0;
}

QString TData::SortKey() const
{
    QString key = UnitKey();
    // The first ten characters of the internal name are taken as the date. If they don't occur in
    // the key it is returned unchanged; otherwise only their first occurrence is replaced by the
    // sortable form.
    const QString date = m_internalName.left(10);
    const qsizetype at = date.isEmpty() ? -1 : key.indexOf(date);
    if (at < 0)
        return key;
    return key.replace(at, date.size(), DateTextToSortable(date));
}

} // namespace ziruvav
