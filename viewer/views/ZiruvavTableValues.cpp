/*
 * Moves levels and flags between a unit's block and two outside forms: the text of the cell editor
 * and the value buffer of a table file. For the editor, a stored value becomes text, typed text is
 * filtered, and the result is parsed back into a level in tenths of a dB. For a file,
 * TableValueBytes sizes the buffer and ApplyTableValues spreads it over the block through
 * TValueWriter, which checks each write against the block size. SameValueLayout compares the block
 * shapes of two units.
 */
#include "ZiruvavTableValues.h"

#include <QLocale>
#include <cmath>

#include "ZiruvavBlock.h"
#include "ZiruvavData.h"
#include "ZiruvavLevels.h"

namespace ziruvav {

// An offset outside the block reads as unset, so callers need no check of their own: in a block of
// 11 bytes, offset 10 would also need byte 11 and gives LevelUnset.
int16_t BlockLevelAt(const TData& unit, qint64 offset)
{
    if (offset < 0 || offset + 2 > qint64(unit.BlockSize()))
        return LevelUnset;
    return GetI16(unit.BlockData() + offset);
}

// ---- The cell editor ----------------------------------------------------------------

QString FlagYesWord(int lang) { return lang == 0 ? QStringLiteral("TAK") : QStringLiteral("YES"); }
QString FlagNoWord(int lang) { return lang == 0 ? QStringLiteral("NIE") : QStringLiteral("NO"); }
QString EditorFlagText(bool on, int lang) { return on ? FlagYesWord(lang) : FlagNoWord(lang); }

// QString::number writes a point whatever the locale, and the point is then replaced: 853 with a
// comma as separator gives 85,3.
QString EditorLevelText(int16_t level, const QString& separator)
{
    if (!IsLevelSet(level))
        return QString();
    QString t = QString::number(level / 10.0, 'f', 1);
    t.replace(QLatin1Char('.'), separator);
    return t;
}

// Reduces typed text to a digit or to the beginning of the yes or no word. The first fitting
// letter chooses the word, and later letters stay only if they continue it: in Polish "xtaz"
// becomes "TA" with 2 removed. This relies on the two words starting with different letters.
QString FilterFlagText(const QString& text, int lang, int* removed)
{
    const QString up = text.toUpper();
    QString out;
    if (up == QLatin1String("0") || up == QLatin1String("1")) {
        out = up;
    } else {
        const QString yes = FlagYesWord(lang), no = FlagNoWord(lang);
        QString word;
        for (const QChar ch : up) {
            if (out.isEmpty()) {
                if (ch == yes[0])
                    word = yes;
                else if (ch == no[0])
                    word = no;
                else if (ch == QLatin1Char('0') || ch == QLatin1Char('1')) {
                    out = ch;   // a digit stays only on its own
                    break;
                } else
                    continue;
                out += ch;
            } else if (out.size() < word.size() && ch == word[out.size()]) {
                out += ch;
            }
        }
    }
    if (removed)
        *removed = int(text.size() - out.size());
    return out;
}

// Both comma and point count as the separator, and only the first one is kept. With a comma as
// separator "ab-1.2.3" becomes "-1,23" with 3 removed.
QString FilterLevelText(const QString& text, const QString& separator, int* removed)
{
    const QChar sep = separator.isEmpty() ? QLatin1Char('.') : separator[0];
    QString s = text;
    for (QChar& c : s)
        if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            c = sep;
    qsizetype lead = 0;
    while (lead < s.size() && s[lead] != QLatin1Char('-') && !s[lead].isDigit() && s[lead] != sep)
        ++lead;
    s.remove(0, lead);
    QString out;
    bool seenSep = false;
    for (const QChar c : s) {
        if (c == sep) {
            if (seenSep)
                continue;
            seenSep = true;
            out += c;
        } else if (c.isDigit() && c.unicode() < 128) {
            out += c;
        } else if (c == QLatin1Char('-') && out.isEmpty()) {
            out += c;
        }
    }
    if (removed)
        *removed = int(text.size() - out.size());
    return out;
}

int ParseFlagText(const QString& text, int lang)
{
    const QString up = text.toUpper();
    // Needed before the prefix tests: every word starts with the empty string, so empty text would
    // count as yes.
    if (up.isEmpty())
        return -1;
    // A beginning of the word is enough, in either case: "t" or "ta" means yes in Polish.
    if (up == QLatin1String("1") || FlagYesWord(lang).startsWith(up))
        return 1;
    if (up == QLatin1String("0") || FlagNoWord(lang).startsWith(up))
        return 0;
    return -1;
}

bool ParseLevelText(const QString& text, const QString& separator, int16_t oldLevel, int16_t* level)
{
    // Empty text keeps an overload that was there before; otherwise the level becomes unset.
    if (text.isEmpty()) {
        *level = oldLevel == LevelOverload ? LevelOverload : LevelUnset;
        return true;
    }
    QString s = text;
    if (!separator.isEmpty())
        s.replace(separator, QStringLiteral("."));
    bool ok = false;
    const double x = s.toDouble(&ok);
    if (!ok || !std::isfinite(x))
        return false;
    // Values at or beyond these limits become the special levels. What is left gives at most 3277
    // tenths in size, so the cast to int16_t cannot overflow; 85.26 becomes 853.
    if (x >= 327.67)
        *level = LevelOverload;
    else if (x <= -327.68)
        *level = LevelUnset;
    else
        *level = int16_t(std::nearbyint(x * 10.0));
    return true;
}

// Mask of the overload bit in a status byte: 1 for a history record or a type 4 result, 2 for
// other results.
uint8_t OverBitOf(const TData& unit)
{
    if (unit.IsHistory())
        return 1;
    return unit.BlockType() == 4 ? 1 : 2;
}

// ---- Table files --------------------------------------------------------------------

namespace {

// Types without bands count as one band, so the same offset formula serves both kinds of history
// record.
int BandsOrOne(int type)
{
    const int b = BandCountOfType(type);
    return b ? b : 1;
}

// Writes levels in order, each only while values remain and inside the block.
class TValueWriter {
public:
    TValueWriter(TData& unit, const std::vector<int16_t>& values, int byteCount)
        : unit_(unit), values_(values), count_(std::min<qint64>(byteCount / 2, qint64(values.size())))
    {
    }
    bool More() const { return next_ < count_; }
    // Takes the next value and writes it at the offset (a value is taken even when its
    // place lies outside the block, so that the order stays the file's).
    void Put(qint64 offset)
    {
        if (!More())
            return;
        const int16_t v = values_[size_t(next_++)];
        if (offset < 0 || offset + 2 > qint64(unit_.BlockSize()))
            return;
        PutI16(unit_.MutableBlockData() + offset, v);
        ++written_;
    }
    // Takes the value at a given index of the buffer.
    void PutFrom(qint64 index, qint64 offset)
    {
        if (index < 0 || index >= count_)
            return;
        if (offset < 0 || offset + 2 > qint64(unit_.BlockSize()))
            return;
        PutI16(unit_.MutableBlockData() + offset, values_[size_t(index)]);
        ++written_;
    }
    // Counts the values really stored; those whose place lay outside the block are not included.
    int Written() const { return written_; }
    qint64 Count() const { return count_; }

private:
    TData& unit_;
    const std::vector<int16_t>& values_;
    // The smaller of the announced bytes and the real buffer size, in whole values: 5 bytes allow
    // 2 values.
    qint64 count_;
    qint64 next_ = 0;
    int written_ = 0;
};

} // namespace

// Size in bytes of the values for a unit. The sample range is inclusive and matters only for a
// history; unused bands and skipped samples are counted too.
int TableValueBytes(TData& unit, int32_t first, int32_t last)
{
    const int type = unit.BlockType();
    if (type > MaxBlockType)
        return 0;
    if (unit.BlockKind() == KindMeasurement) {
        static const int counts[9] = {56, 68, 120, 12, 8, 60, 68, 186, 18};
        return counts[type];
    }
    if (unit.BlockKind() != KindHistory || first < 0 || last < first)
        return 0;
    // Ten samples of 2 parameters with 29 bands need 10 * 29 * 2 * 2 = 1160 bytes. The product is
    // formed in 64 bits and capped, since the result is an int.
    const qint64 n = (qint64(last) - first + 1) * BandsOrOne(type) * unit.ParameterCount() * 2;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : int(n);
}

// Returns the number of levels stored. With skip set, unused bands and skipped samples take no
// value from the buffer, so the buffer must have been made without them; otherwise each later
// value would land in the wrong place.
int ApplyTableValues(TData& unit, const std::vector<int16_t>& values, int byteCount, int32_t first,
                     int32_t last, bool skip)
{
    const int type = unit.BlockType();
    if (type > MaxBlockType || byteCount <= 0)
        return 0;
    TValueWriter w(unit, values, byteCount);
    if (unit.BlockKind() == KindHistory) {
        const int bands = BandsOrOne(type);
        const bool banded = BandCountOfType(type) > 0;
        const int params = unit.ParameterCount();
        const qint64 recordSize = HistoryRecordSize(unit.BlockData());
        const int32_t count = unit.RecordCount();
        for (int32_t i = std::max(first, 0); i <= last && i < count && w.More(); ++i) {
            const qint64 r = hist::HeaderSize + qint64(i) * recordSize;
            // Stops at the first record that does not fit in the block; the levels written before
            // it stay.
            if (recordSize <= 0 || r + recordSize > qint64(unit.BlockSize()))
                break;
            if (skip && !unit.IsRecordUsed(i))
                continue;
            for (int p = 0; p < params; ++p)
                for (int b = 0; b < bands; ++b) {
                    if (skip && banded && !unit.BandUsed(b))
                        continue;
                    // Parameter by parameter, then band by band, which is also the order in the
                    // record after its status byte.
                    w.Put(r + 1 + 2 * (qint64(p) * bands + b));
                }
        }
    } else if (unit.BlockKind() == KindMeasurement) {
        switch (type) {
        case 0:
        case 5: {
            // Here the buffer order differs from the block order, so values are picked by index.
            // Type 0 with a weighting code above 1 uses just the first 26 values, 52 bytes.
            const int table = (type == 0 && unit.WeightingCode() > 1) ? 52 : TableValueBytes(unit, 0, 0);
            const qint64 l = std::min<qint64>(table, 2 * w.Count());
            for (qint64 i = 0; i < std::min<qint64>(l, 26) / 2; ++i)
                w.PutFrom(i, meas::Levels + 2 * i);
            // l counts bytes: the first 13 values take 26, and the next 13 go to the second list
            // at offset 52.
            if (l >= 27)
                for (qint64 i = 0; i < std::min<qint64>(l - 26, 26) / 2; ++i)
                    w.PutFrom(13 + i, 52 + 2 * i);
            // The last two values return to the end of the first list, and only when both are
            // present: 28 values are 56 bytes.
            if (type == 0 && unit.WeightingCode() <= 1 && l > 55) {
                w.PutFrom(26, 48);
                w.PutFrom(27, 50);
            }
            // Type 5 has two more levels at the end of each list, written only when all 30 values
            // are present.
            if (type == 5 && l >= 60) {
                w.PutFrom(26, 48);
                w.PutFrom(27, 50);
                w.PutFrom(28, 78);
                w.PutFrom(29, 80);
            }
            break;
        }
        case 3:
        case 4:
        case 8: {
            const qint64 l = std::min<qint64>(TableValueBytes(unit, 0, 0), 2 * w.Count());
            for (qint64 i = 0; i < l / 2; ++i)
                w.PutFrom(i, meas::Levels + 2 * i);
            break;
        }
        default: {   // 1, 2, 6, 7
            const int bands = BandCountOfType(type);
            const int k = type == 2 ? 2 : 3;
            const int v0 = (type == 1 || type == 6) ? 24 : meas::Levels;
            for (int p = 0; p < k; ++p)
                for (int b = 0; b < bands; ++b) {
                    if (skip && !unit.BandUsed(b))
                        continue;
                    // The buffer runs through all bands of one parameter before the next, while
                    // the block keeps the parameters of a band together; hence k * b + p.
                    w.Put(v0 + 2 * (k * b + p));
                }
            if ((type == 1 && unit.WeightingCode() == 1) || type == 6 || type == 7) {
                // The three extra levels start one band slot after the last band: for type 1 with
                // 9 bands at 24 + 2 * 3 * 10 = 84, where BandMeasurement reads them.
                const qint64 base = v0 + 2 * k * (bands + 1);
                for (int i = 0; i < 3; ++i)
                    w.Put(base + 2 * i);
            }
            break;
        }
        }
    }
    // A call that stored nothing leaves the edit mark as it was.
    if (w.Written() > 0)
        unit.SetEditedByUser(255);
    return w.Written();
}

// ---- Linked units -------------------------------------------------------------------

bool SameValueLayout(const TData& shown, const TData& linked)
{
    if (shown.BlockKind() != linked.BlockKind() || shown.BlockType() != linked.BlockType())
        return false;
    // For single results the same kind and type are enough.
    if (!shown.IsHistory())
        return true;
    // The record size is read from the header, so both blocks must hold a complete one first.
    if (shown.BlockSize() < uint32_t(hist::HeaderSize) || linked.BlockSize() < uint32_t(hist::HeaderSize))
        return false;
    // With equal record size and count, an offset inside a record of one unit falls in the same
    // record of the other.
    return HistoryRecordSize(shown.BlockData()) == HistoryRecordSize(linked.BlockData())
           && shown.RecordCount() == linked.RecordCount();
}

} // namespace ziruvav
