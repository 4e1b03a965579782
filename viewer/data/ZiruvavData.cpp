/*
 * Creates measurement and history units from raw blocks and answers questions about them. The
 * public factories end in Create, which checks the block first, then lets Init store the bytes and
 * derive the name, band arrays and exposure time, and finally assigns an id. Most accessors read
 * the header bytes on demand at offsets chosen by block kind, relying on that check. Live units
 * are listed by id in one process-wide table, which the destructor leaves again. The name, file
 * list, flag and version setters report real changes through Fire().
 */
#include "ZiruvavData.h"

#include <QDateTime>
#include <chrono>
#include <random>
#include <unordered_map>

#include "ZiruvavDataDialogs.h"
#include "ZiruvavDefs.h"
#include "ZiruvavLevels.h"
#include "ZiruvavVersions.h"

namespace ziruvav {

namespace {

// ---- Module state (main thread only) ---------------------------------------------------
int g_lastErrorCode = 0;
// Once set, refused blocks are still rejected, but Create no longer shows a window for them.
bool g_refusalSilenced = false;

// A multimap, because SetDataId accepts an id that another live unit already holds.
std::unordered_multimap<int32_t, TData*>& LiveUnits()
{
    // Never destroyed: units that outlive static destruction still unregister safely.
    static auto* units = new std::unordered_multimap<int32_t, TData*>();
    return *units;
}

void Register(int32_t id, TData* unit) { LiveUnits().emplace(id, unit); }

// Matches the pointer as well as the id, so another unit with the same id stays listed. Does
// nothing when the pair is absent.
void Unregister(int32_t id, TData* unit)
{
    auto range = LiveUnits().equal_range(id);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == unit) {
            LiveUnits().erase(it);
            return;
        }
}

// One generator for the program run, seeded once.
std::mt19937& Random()
{
    // The clock is mixed in because the standard allows random_device to be deterministic.
    static std::mt19937 gen([] {
        std::random_device rd;
        const auto now = static_cast<uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
        std::seed_seq seq{rd(), rd(), static_cast<unsigned>(now), static_cast<unsigned>(now >> 32)};
        return std::mt19937(seq);
    }());
    return gen;
}

const TextPair kNoData = {"brak danych ", "no data "};
const TextPair kInitError = {"Wystąpił błąd podczas inicjowania danych pomiarowych.",
                             "Error during data initialization occurred."};
const TextPair kDontShowSession = {"Nie pokazuj więcej tego okna dla bieżącej sesji programu",
                                   "Don't show it again for current application session"};

// Flags count as changed only when they cross between zero and nonzero: 0 to 1 is a change, 1 to 2
// is not.
bool NonZeroChanged(uint8_t oldValue, uint8_t newValue) { return (oldValue != 0) != (newValue != 0); }

} // namespace

// ---- Validation ------------------------------------------------------------------------

bool TData::CheckBlock(const uint8_t* block, qint64 size, int kind)
{
    const int code = CheckBlockCode(block, size, kind);
    if (code == BlockOk)
        return true;
    // Success leaves the stored code alone, so LastBlockErrorCode() and LastBlockErrorText()
    // describe the latest refusal, not the latest check.
    g_lastErrorCode = code;
    return false;
}

int TData::LastBlockErrorCode() { return g_lastErrorCode; }
QString TData::LastBlockErrorText() { return BlockCheckText(g_lastErrorCode); }

QString TData::RefusalWarningText(uint8_t category, const QString& description,
                                  const QString& checkText, int lang)
{
    QStringList parts;
    for (const QString& raw : description.split(QStringLiteral(", "))) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        // Repeated parts are dropped regardless of case and the first spelling stays: "Hall, hall,
        // Yard" gives the two lines "Hall" and "Yard".
        if (std::any_of(parts.begin(), parts.end(), [&](const QString& p) {
                return QString::compare(p, part, Qt::CaseInsensitive) == 0;
            }))
            continue;
        parts << part;
    }
    const QString crlf = QStringLiteral("\r\n");
    return kInitError.Pick(lang) + crlf + WordCategory.Pick(lang) + QStringLiteral(": ") +
           (category == CategoryProcessed ? WordProcessedData : WordInputData).Pick(lang) + crlf +
           parts.join(crlf) + crlf + crlf + checkText;
}

bool TData::RefusalWarningSilenced() { return g_refusalSilenced; }
void TData::SetRefusalWarningSilenced(bool silenced) { g_refusalSilenced = silenced; }

// ---- Construction ----------------------------------------------------------------------

TData::TData()
{
    m_levelLimits.fill(static_cast<int16_t>(0x8000));
}

TData::~TData()
{
    // The table holds plain pointers; without this FindByDataId could hand out a destroyed unit.
    Unregister(m_dataId, this);
}

// Returns null for a refused block, after the warning unless it is silenced. When owned is given,
// block must point into it; a refusal leaves the caller's array untouched, because only Init moves
// it.
std::unique_ptr<TData> TData::Create(uint8_t category, const QString& a, const QString& b, int kind,
                                     qint64 size, const uint8_t* block, QByteArray* owned)
{
    if (!CheckBlock(block, size, kind)) {
        if (!g_refusalSilenced) {
            // A processed unit has no description of its own, so it is taken from the key: the
            // text after the separator, which is skipped as two characters, or the whole key if
            // there is no separator.
            const QString description =
                category == CategoryProcessed
                    ? (a.indexOf(QLatin1String(KeySeparator)) >= 0
                           ? a.mid(a.indexOf(QLatin1String(KeySeparator)) + 2)
                           : a)
                    : b;
            TDataMessage message;
            message.text = RefusalWarningText(category, description, LastBlockErrorText());
            message.caption = QStringLiteral("ZEL-20");
            message.checkCaption = kDontShowSession.Pick();
            message.iconFlags = 48;
            bool silence = false;
            ShowDataMessage(message, &silence);
            if (silence)
                g_refusalSilenced = true;
        }
        return nullptr;
    }
    std::unique_ptr<TData> unit(new TData());
    unit->Init(block, size, kind, owned);
    unit->m_category = category;
    QString key;
    if (category == CategoryInput) {
        unit->m_inputMeterText = a;
        unit->m_inputDescription = b;
        // Key() joins the two texts set just above, so they must be stored first.
        key = unit->Key();
    } else {
        unit->m_processedKey = a;
        key = a;
    }
    // The key's checksum becomes the upper half of the id, so units with equal keys share those 16
    // bits and differ in the random lower half.
    unit->AssignNewId(TextCrc16(key));
    return unit;
}

std::unique_ptr<TData> TData::CreateInput(const QString& meterText, int kind, qint64 size,
                                          const uint8_t* block, const QString& description)
{
    return Create(CategoryInput, meterText, description, kind, size, block);
}

std::unique_ptr<TData> TData::CreateInput(const QString& meterText, int kind, const QByteArray& block,
                                          const QString& description)
{
    return CreateInput(meterText, kind, block.size(),
                       block.isNull() ? nullptr : reinterpret_cast<const uint8_t*>(block.constData()),
                       description);
}

std::unique_ptr<TData> TData::CreateInput(const QString& meterText, int kind, QByteArray&& block,
                                          const QString& description)
{
    // A null array goes to the const overload, which passes nullptr on; a missing block thus stays
    // distinct from an empty one. The named parameter is an lvalue here, so this call does not
    // recurse.
    if (block.isNull())
        return CreateInput(meterText, kind, block, description);
    return Create(CategoryInput, meterText, description, kind, block.size(),
                  reinterpret_cast<const uint8_t*>(block.constData()), &block);
}

std::unique_ptr<TData> TData::CreateProcessed(const QString& key, int kind, QByteArray&& block)
{
    // As in CreateInput, a null array takes the copying overload and reaches the check as nullptr.
    if (block.isNull())
        return CreateProcessed(key, kind, block);
    return Create(CategoryProcessed, key, QString(), kind, block.size(),
                  reinterpret_cast<const uint8_t*>(block.constData()), &block);
}

std::unique_ptr<TData> TData::CreateProcessed(const QString& key, int kind, qint64 size,
                                              const uint8_t* block)
{
    return Create(CategoryProcessed, key, QString(), kind, size, block);
}

std::unique_ptr<TData> TData::CreateProcessed(const QString& key, int kind, const QByteArray& block)
{
    return CreateProcessed(key, kind, block.size(),
                           block.isNull() ? nullptr : reinterpret_cast<const uint8_t*>(block.constData()));
}

// Expects a block that has passed CheckBlock, since header bytes are read here without a size
// test.
void TData::Init(const uint8_t* block, qint64 size, int kind, QByteArray* owned)
{
    m_blockKind = static_cast<uint8_t>(kind);
    m_internalName = kNoData.Pick();
    if (owned) {
        // After the move, block must not be used any more, as it pointed into *owned; the header
        // is therefore read through BlockData() below.
        m_block = std::move(*owned);
        m_block.detach(); // the unit's bytes are its own
    } else {
        m_block = QByteArray(reinterpret_cast<const char*>(block), size);
    }
    const uint8_t* b = BlockData();

    unsigned day, month, year, hour, minute, second;
    int type;
    if (kind == KindMeasurement) {
        day = b[meas::Day]; month = b[meas::Month]; year = GetU16(b + meas::Year);
        hour = b[meas::Hour]; minute = b[meas::Minute]; second = b[meas::Second];
        type = b[meas::Type];
    } else {
        day = b[hist::Day]; month = b[hist::Month]; year = GetU16(b + hist::Year);
        hour = b[hist::Hour]; minute = b[hist::Minute]; second = b[hist::Second];
        type = b[hist::Type];
    }
    // The name is the start time and the type letter, so a third octave block (type 2) ends in "
    // T". For another type the "no data" text set above remains.
    if (type <= MaxBlockType)
        m_internalName = FormatStartTime(StartTimeFormatTight(), day, month, year, hour, minute, second) +
                         QLatin1Char(' ') + TypeLetter(type);

    // There is one more limit than there are bands: type 1 gets 9 use bytes and 10 limits. Types
    // without bands leave both arrays as they were.
    m_bandCount = static_cast<uint8_t>(BandCountOfType(type));
    if (m_bandCount) {
        m_bandUse.assign(m_bandCount, 255);
        m_bandLimits.assign(m_bandCount + 1, static_cast<int16_t>(0x8000));
    }

    // Exposure time: 8 hours unless the block holds one. Types 5..8 keep it as 32-bit
    // seconds (type 8 where the ZEL-40 import writes it, as for types 5..7).
    m_exposureTime = 8.0 / 24.0;
    if (kind == KindMeasurement) {
        // Kept as a fraction of a day: 8 hours 0 minutes give 480 / 1440 = 0.333, as do 28800
        // seconds / 86400. Types 3 and 4 keep the default.
        if (type <= 2)
            m_exposureTime = (b[meas::ExposureHours] * 60.0 + b[meas::ExposureMinutes]) / 1440.0;
        else if (type >= 5 && type <= 8)
            m_exposureTime = GetU32(b + meas::Exposure32) / 86400.0;
    } else {
        if (type <= 2)
            m_exposureTime = (b[hist::ExposureHours] * 60.0 + b[hist::ExposureMinutes]) / 1440.0;
        else if (type >= 5 && type <= 8)
            m_exposureTime = GetU32(b + hist::Exposure32) / 86400.0;
    }
}

// ---- Identity --------------------------------------------------------------------------

void TData::AssignNewId(uint16_t high)
{
    // Draws lower halves until the id is free among the other live units; this unit's own entry is
    // no clash. The attempt limit ends the loop even if all 65536 values are taken, and the last
    // id drawn is then used although it is shared.
    std::uniform_int_distribution<int> low(0, 65535);
    int32_t id = 0;
    for (int attempt = 0;; ++attempt) {
        id = static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | static_cast<uint32_t>(low(Random())));
        auto range = LiveUnits().equal_range(id);
        bool taken = false;
        for (auto it = range.first; it != range.second; ++it)
            if (it->second != this)
                taken = true;
        if (!taken || attempt > 1000000)
            break;
    }
    // Must run before m_dataId is overwritten, because the old id is what finds the entry.
    Unregister(m_dataId, this);
    m_dataId = id;
    Register(m_dataId, this);
}

// Takes the id without looking for clashes. If several units hold the same id, FindByDataId
// returns one of them, with no promise which.
void TData::SetDataId(int32_t id)
{
    Unregister(m_dataId, this);
    m_dataId = id;
    Register(m_dataId, this);
}

void TData::RenewId()
{
    // Keeps the upper half, so the link to the key's checksum survives: 0x12340007 becomes 0x1234
    // followed by a new random half.
    AssignNewId(static_cast<uint16_t>(static_cast<uint32_t>(m_dataId) >> 16));
}

TData* TData::FindByDataId(int32_t id)
{
    auto it = LiveUnits().find(id);
    return it == LiveUnits().end() ? nullptr : it->second;
}

QString TData::Key() const
{
    return m_inputMeterText + QLatin1String(KeySeparator) + m_inputDescription;
}

QString TData::UnitKey() const
{
    return m_category == CategoryProcessed ? m_processedKey : Key();
}

QString TData::MeterText() const
{
    if (m_category == CategoryInput)
        return m_inputMeterText;
    // Processed keys start with the meter text as input keys do; a key without a separator gives
    // an empty text.
    const qsizetype at = m_processedKey.indexOf(QLatin1String(KeySeparator));
    return at < 0 ? QString() : m_processedKey.left(at);
}

// ---- Block accessors -------------------------------------------------------------------

uint8_t* TData::MutableBlockData()
{
    // data() detaches the array if its bytes are shared, so writing here changes no other copy.
    // The internal name, band count and exposure time come from Init and do not follow header
    // bytes changed through this pointer.
    return reinterpret_cast<uint8_t*>(m_block.data());
}

uint8_t TData::BlockType() const
{
    if (m_blockKind == KindMeasurement)
        return BlockData()[meas::Type];
    if (m_blockKind == KindHistory)
        return BlockData()[hist::Type];
    return 0;
}

// A measurement counts as a single record.
int32_t TData::RecordCount() const
{
    return m_blockKind == KindHistory ? HistoryRecordCount(BlockData()) : 1;
}

// The header holds whole seconds, with 0 standing for 100 ms: 5 gives 5000, 0 gives 100.
// Measurements other than dose results store no interval and also give 100.
uint32_t TData::IntervalMs() const
{
    const uint8_t* b = BlockData();
    if (m_blockKind == KindHistory)
        return b[hist::Interval] ? b[hist::Interval] * 1000u : 100u;
    if (b[meas::Type] == 4)
        return b[meas::DoseInterval] ? b[meas::DoseInterval] * 1000u : 100u;
    return 100;
}

uint8_t TData::RangeCode() const
{
    return BlockData()[m_blockKind == KindHistory ? hist::RangeCode : meas::RangeCode];
}

uint8_t TData::WeightingCode() const
{
    return BlockData()[m_blockKind == KindHistory ? hist::Weighting : meas::Weighting];
}

uint8_t TData::TimeWeightingCode() const
{
    return BlockData()[m_blockKind == KindHistory ? hist::TimeWeighting : meas::TimeWeighting];
}

uint8_t TData::HeaderHeater() const
{
    return BlockData()[m_blockKind == KindHistory ? hist::Heater : meas::Heater];
}

// Returns days with the time as the fraction. An invalid time gives 0; a valid time with an
// invalid date gives the time alone, so 12:00:00 without a date is 0.5. HasNoStartDate() relies on
// such values staying below 1.
TDateTime TData::StartTime() const
{
    const uint8_t* b = BlockData();
    int day, month, year, hour, minute, second;
    if (m_blockKind == KindHistory) {
        day = b[hist::Day]; month = b[hist::Month]; year = GetU16(b + hist::Year);
        hour = b[hist::Hour]; minute = b[hist::Minute]; second = b[hist::Second];
    } else {
        day = b[meas::Day]; month = b[meas::Month]; year = GetU16(b + meas::Year);
        hour = b[meas::Hour]; minute = b[meas::Minute]; second = b[meas::Second];
    }
    TDateTime date = 0, time = 0;
    if (!TryEncodeTime(hour, minute, second, 0, &time))
        return 0;
    if (TryEncodeDate(year, month, day, &date))
        return date + time;
    return time;
}

// For a history this is the moment of the last record, hence the count minus one: 60 records at
// 1000 ms end 59 s after the start. A dose result adds its duration bytes; other measurements
// return the start itself.
TDateTime TData::EndTime() const
{
    const TDateTime start = StartTime();
    if (m_blockKind == KindHistory) {
        const int32_t n = RecordCount();
        return start + static_cast<double>(IntervalMs()) * (static_cast<double>(n) - 1) / MsPerDay;
    }
    const uint8_t* b = BlockData();
    if (b[meas::Type] == 4) {
        const double seconds = b[meas::DoseDurationSeconds] + 60.0 * b[meas::DoseDurationMinutes] +
                               3600.0 * b[meas::DoseDurationHours] + 86400.0 * b[meas::DoseDurationDays];
        return start + seconds / 86400.0;
    }
    return start;
}

bool TData::HasNoStartDate() const
{
    return StartTime() < 1.0;
}

QString TData::DateTimeFormat() const
{
    const QChar t = DataTimeSeparator();
    QString f = QStringLiteral("hh") + t + QStringLiteral("mm") + t + QStringLiteral("ss");
    // Without a date only the time is shown, so no made-up day appears.
    if (!HasNoStartDate()) {
        const QChar d = DataDateSeparator();
        f += QStringLiteral(" dd") + d + QStringLiteral("MM") + d + QStringLiteral("yyyy");
    }
    return f;
}

QString TData::FormatDateTime(TDateTime t) const
{
    return ToQDateTime(t).toString(DateTimeFormat());
}

// Twelve digits, year first, so that stamps of one century sort by time: 5 March 2024, 07:08:09
// gives "240305070809".
QString TData::StartStamp() const
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(StartTime(), &y, &mo, &d, &h, &mi, &s, &ms);
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return two(y % 100) + two(mo) + two(d) + two(h) + two(mi) + two(s);
}

// Returns false, leaving the outputs untouched, for histories and for dose results with a record
// interval. Null may be passed for an output that is not needed.
bool TData::MeasurementDuration(int* hours, int* minutes, int* seconds) const
{
    if (m_blockKind != KindMeasurement)
        return false;
    const uint8_t* b = BlockData();
    const int type = b[meas::Type];
    int h = 0, m = 0, s = 0;
    if (type == 4) {
        if (b[meas::DoseInterval] != 0)
            return false;
        s = b[meas::DoseDurationSeconds];
        m = b[meas::DoseDurationMinutes];
        // Days are folded into the hours: 2 days and 3 hours give 51.
        h = b[meas::DoseDurationHours] + 24 * b[meas::DoseDurationDays];
    } else if (type >= 5 && type <= 8) {
        // Type 8 too: the ZEL-40 import writes its duration at byte 13 as for 5..7.
        const uint32_t total = GetU32(b + meas::Duration32);
        // Splits the 32-bit seconds: 3725 gives 1 h, 2 min, 5 s.
        s = static_cast<int>(total % 60);
        m = static_cast<int>((total / 60) % 60);
        h = static_cast<int>((total / 3600) % 24);
    } else {
        s = b[meas::DurationSeconds];
        m = b[meas::DurationMinutes];
        h = b[meas::DurationHours];
    }
    if (hours) *hours = h;
    if (minutes) *minutes = m;
    if (seconds) *seconds = s;
    return true;
}

bool TData::IsAnalyserData() const
{
    if (m_meterTypeCode == DeviceCodeZel20)
        return true;
    // The meter's name is consulted only if no device code is known and the unit was neither
    // imported nor created by hand.
    if (m_meterTypeCode != 0 || m_imported || m_createdManually)
        return false;
    const QString text = MeterText();
    if (text.isEmpty())
        return false;
    // Each listed meter must be a ZEL-20; a single other name in a merged list makes the answer
    // false.
    for (const QString& part : text.split(QStringLiteral(", ")))
        if (!part.contains(QLatin1String("ZEL-20"), Qt::CaseSensitive))
            return false;
    return true;
}

// ---- Names and flags -------------------------------------------------------------------

void TData::Fire()
{
    if (m_onChange)
        m_onChange(this);
}

void TData::SetUserName(const QString& name)
{
    // Returning early also protects m_previousUserName, which would otherwise be overwritten with
    // the current name.
    if (name == m_userName)
        return;
    m_previousUserName = m_userName;
    m_userName = name;
    Fire();
}

QString TData::DisplayName() const
{
    return m_userName.isEmpty() ? m_internalName : m_userName;
}

QStringList TData::SourceFileList() const
{
    return m_sourceFiles.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Rebuilds the list through AddSourceFile, which drops empty and repeated names:
// "a.txt|A.TXT|b.txt" becomes "a.txt|b.txt". A list that differs from the present one only in case
// is ignored.
void TData::SetSourceFiles(const QString& list)
{
    if (QString::compare(list, m_sourceFiles, Qt::CaseInsensitive) == 0)
        return;
    // The handler is set aside during the rebuild so that the added files cause one notification,
    // not one each.
    ChangeHandler keep = std::move(m_onChange);
    m_onChange = nullptr;
    m_sourceFiles.clear();
    for (const QString& part : list.split(QLatin1Char('|')))
        AddSourceFile(part);
    m_onChange = std::move(keep);
    Fire();
}

void TData::AddSourceFile(const QString& name)
{
    if (name.isEmpty())
        return;
    // Whole list items are compared: "b.txt" is another file than "ab.txt".
    for (const QString& item : m_sourceFiles.split(QLatin1Char('|')))
        if (QString::compare(item, name, Qt::CaseInsensitive) == 0)
            return;
    // Adds a separator only where one is needed, so the list gets no empty items.
    if (!m_sourceFiles.isEmpty() && !m_sourceFiles.endsWith(QLatin1Char('|')))
        m_sourceFiles += QLatin1Char('|');
    m_sourceFiles += name;
    Fire();
}

void TData::SetCreatedManually(uint8_t v)
{
    if (!NonZeroChanged(m_createdManually, v))
        return;
    m_createdManually = v;
    Fire();
}

void TData::SetImported(uint8_t v)
{
    if (!NonZeroChanged(m_imported, v))
        return;
    m_imported = v;
    Fire();
}

void TData::SetDosemeterMode(uint8_t v)
{
    if (!NonZeroChanged(m_dosemeterMode, v))
        return;
    m_dosemeterMode = v;
    Fire();
}

void TData::SetEditedByUser(uint8_t v)
{
    if (!NonZeroChanged(m_editedByUser, v))
        return;
    m_editedByUser = v;
    Fire();
}

// Unlike the other flags, the value is stored even when it stays nonzero: going from 1 to 2 is
// kept but does not fire.
void TData::SetMerged(uint8_t v)
{
    const bool changed = NonZeroChanged(m_merged, v);
    m_merged = v;
    const QString mark = QStringLiteral("++");
    if (v != 0) {
        // The test keeps the mark single when the flag is set repeatedly. It belongs to the
        // internal name, so DisplayName() shows it only while there is no user name.
        if (!m_internalName.endsWith(mark))
            m_internalName += mark;
    } else if (m_internalName.endsWith(mark)) {
        m_internalName.chop(2);
    }
    if (changed)
        Fire();
}

void TData::SetFormatVersion(const QString& v)
{
    if (v == m_formatVersion)
        return;
    m_formatVersion = v;
    Fire();
}

bool TData::FormatAtLeast260() const
{
    // Versions are compared by CompareVersions and not as plain text, where "2.7" and "2.60" could
    // sort differently than as versions.
    return CompareVersions(m_formatVersion, QStringLiteral("2.60")) >= 0;
}

// ---- Bands -----------------------------------------------------------------------------

void TData::SetBandUse(const uint8_t* bytes, int count)
{
    // Surplus bytes are ignored, and a shorter list leaves the remaining bands unchanged.
    const int n = std::min<int>(count, m_bandCount);
    for (int i = 0; i < n; ++i)
        m_bandUse[i] = bytes[i];
    // The cached result depends on the band use, so -1 discards it.
    m_skippedBandCache = -1;
}

// Copies the common length only; the array keeps the size that Init gave it from the band count.
void TData::SetBandLimits(const TLimitArray& values)
{
    const size_t n = std::min(values.size(), m_bandLimits.size());
    std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), m_bandLimits.begin());
}

// An index outside the array is ignored, which covers each index for types without bands.
void TData::SetBandLimit(int index, int16_t value)
{
    if (index >= 0 && static_cast<size_t>(index) < m_bandLimits.size())
        m_bandLimits[index] = value;
}

} // namespace ziruvav
