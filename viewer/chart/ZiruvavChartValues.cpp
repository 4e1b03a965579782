/*
 * Turns typed text, track-bar positions and stored levels into one another, without touching a
 * widget. Typed numbers pass through a cleaner that follows the caret and a reader that takes
 * either separator; the dB edit and the limit cells build on these. The bar functions go from
 * position to dB and back through one scale, in which position 0 is the top. The range fit walks
 * the raw bytes of a unit's block, and the last functions format times. No state is kept between
 * calls.
 */
#include "ZiruvavChartValues.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ZiruvavBlock.h"
#include "ZiruvavChartMath.h"
#include "ZiruvavData.h"
#include "ZiruvavLevels.h"
#include "ZiruvavTime.h"

namespace ziruvav {

QChar DecimalSeparator() { return QLocale().decimalPoint().at(0); }

// ---------------------------------------------------------------- typed numbers

namespace {

// A text whose characters remember where they stood, so that the caret can follow.
struct TTracked {
    QString text;
    // origin[i] is the place text[i] had in the text as typed; Remove shortens both together, so
    // the two stay the same length.
    std::vector<int> origin;
    explicit TTracked(const QString& s) : text(s)
    {
        origin.resize(size_t(s.size()));
        for (int i = 0; i < s.size(); ++i)
            origin[size_t(i)] = i;
    }
    void Remove(int i)
    {
        text.remove(i, 1);
        origin.erase(origin.begin() + i);
    }
};

} // namespace

QString CleanNumberText(const QString& text, const TNumberTextRules& rules, int* removed, int caretAt,
                        int* removedBefore)
{
    const QChar sep = DecimalSeparator();
    TTracked t(text);
    // One character is exchanged for one, so the origins still hold.
    for (QChar& c : t.text)
        if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            c = sep;
    auto leadingOk = [&](QChar c) {
        return c.isDigit() || c == sep || (rules.LeadingSign && c == QLatin1Char('-'));
    };
    while (!t.text.isEmpty() && !leadingOk(t.text[0]))
        t.Remove(0);
    if (rules.DropSeparatorAfterSign && t.text.size() > 1 && t.text[0] == QLatin1Char('-') && t.text[1] == sep)
        t.Remove(1);
    const int first = t.text.indexOf(sep);
    // Going backwards, a removal shifts only characters already looked at, and the index of the
    // first separator stays valid.
    for (int i = t.text.size() - 1; first >= 0 && i > first; --i)
        if (t.text[i] == sep)
            t.Remove(i);
    auto isExp = [&](QChar c) { return rules.Exponent && (c == QLatin1Char('E') || c == QLatin1Char('e')); };
    for (int i = t.text.size() - 1; i >= 0; --i) {
        const QChar c = t.text[i];
        if (!(c.isDigit() || c == sep || c == QLatin1Char('-') || isExp(c)))
            t.Remove(i);
    }
    // Runs after the stray characters are gone, so the neighbour tested is the one that remains:
    // in "1x-2" the "x" goes first, then the "-" is found after "1" and goes too. "1E--5" becomes
    // "1E-5".
    for (int i = t.text.size() - 1; i >= 1; --i)
        if (t.text[i] == QLatin1Char('-') && !isExp(t.text[i - 1]))
            t.Remove(i);
    if (removed)
        *removed = int(text.size() - t.text.size());
    if (removedBefore) {
        int kept = 0;
        // Counts the survivors that stood before the caret. For "1a2b" with the caret at 3, "1"
        // and "2" survive, so 3 - 2 = 1 character was removed before it. A caret past the end
        // counts as the end.
        for (int o : t.origin)
            if (o < caretAt)
                ++kept;
        *removedBefore = std::min<int>(caretAt, int(text.size())) - kept;
    }
    return t.text;
}

std::optional<double> ReadReal(const QString& text)
{
    QString s = text.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    // With every separator now a point, the C locale can read the number whatever the user's
    // locale. A text with two separators, such as "1,234.5", becomes "1.234.5" and is refused.
    s.replace(DecimalSeparator(), QLatin1Char('.'));
    bool ok = false;
    const double x = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(x))
        return std::nullopt;
    return x;
}

// ---------------------------------------------------------------- the dB edit and bar

std::optional<int> DbEditLevel(const QString& text, int showLow, int showHigh)
{
    const QChar sep = DecimalSeparator();
    QString s;
    for (QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            c = sep;
        if (c.isDigit() || c == QLatin1Char('-') || c == sep)
            s += c;
    }
    // One dB under the scale: showLow 20 gives 190. A lone "-" is not empty, so it goes on to
    // ReadReal and gives none.
    if (s.isEmpty())
        return 10 * showLow - 10;
    const std::optional<double> x = ReadReal(s);
    if (!x)
        return std::nullopt;
    // The cap is applied in dB before scaling to tenths; nothing is raised at the lower end, so a
    // level below showLow comes back as typed.
    return int(RoundToLevel(std::min(*x, double(showHigh)) * 10));
}

namespace {

int PositionOfLevel(const TDbBarScale& s, double v)
{
    if (v < s.ShowLow)
        return s.Max;
    return RoundInt((s.ShowHigh - v) * s.PixelsPerDb);
}

} // namespace

int DbBarKeyPosition(const TDbBarScale& s, int position, TDbBarKey key)
{
    const bool lower = key == TDbBarKey::PageDown || key == TDbBarKey::Right || key == TDbBarKey::Down;
    if (key == TDbBarKey::End)
        return position < s.Max - 6 ? s.Max - 6 : s.Max;
    // The strip below the plot has two stops only, Max - 6 and Max, so a key here does not step by
    // dB.
    if (position > s.Max - 6)
        return lower ? s.Max : s.Max - 6;
    if (!(s.PixelsPerDb > 0))
        return position;
    const bool page = key == TDbBarKey::PageUp || key == TDbBarKey::PageDown;
    const double step = (page ? 1.0 : 0.1) * (lower ? -1 : 1);
    // The level is carried on in v and not read back from the pixel, so steps smaller than a pixel
    // add up. With ShowHigh 100, PixelsPerDb 2 and position 40 (80 dB), Down tries 79.9 and 79.8,
    // which still round to 40, and stops at 79.7, position 41.
    double v = s.ShowHigh - position / s.PixelsPerDb;
    int p = position;
    // Each pass moves by one step and onto the raster of the step, until the thumb moves.
    for (int guard = 0; guard < 100000; ++guard) {
        v = step * RoundInt((v + step) / step);
        p = PositionOfLevel(s, v);
        if (p != position || p >= s.Max || p < 0)
            break;
    }
    return p;
}

int DbBarSnapPosition(const TDbBarScale& s, int position)
{
    if (!(s.PixelsPerDb > 0))
        return position;
    // With ShowHigh 100 and PixelsPerDb 30, position 40 is 98.67 dB; the nearest tenth is 98.7,
    // whose position is 39.
    const double v = 0.1 * RoundInt((s.ShowHigh - position / s.PixelsPerDb) / 0.1);
    return PositionOfLevel(s, v);
}

int DbBarLevel(const TDbBarScale& s, int plotHeight, int position)
{
    if (!(s.PixelsPerDb > 0))
        return LevelUnset;
    // Measured up from the plot's bottom, not down from ShowHigh: with plotHeight 200, ShowLow 20
    // and PixelsPerDb 2, position 110 gives 90 * 10 / 2 + 200 = 650.
    const int level = std::min(RoundInt((plotHeight - position) * 10 / s.PixelsPerDb) + 10 * s.ShowLow,
                               10 * s.ShowHigh);
    return level < 10 * s.ShowLow ? LevelUnset : level;
}

// ---------------------------------------------------------------- the band-limit editor

std::optional<int16_t> LimitCellValue(const QString& text)
{
    if (text.isEmpty())
        return LevelUnset;
    const std::optional<double> x = ReadReal(text);
    if (!x)
        return std::nullopt;
    // Within these bounds ten times x is at most about 3277 in size, so the cast to int16_t cannot
    // overflow.
    if (*x > -327.68 && *x < 327.67)
        return int16_t(RoundInt(*x * 10));
    return LevelUnset;
}

QString CleanLimitCellText(const QString& text, int caretAt, int* removedBefore)
{
    TNumberTextRules rules;
    rules.LeadingSign = true;
    rules.Exponent = false;
    return CleanNumberText(text, rules, nullptr, caretAt, removedBefore);
}

QString NewLimitName(const QStringList& names, int language)
{
    const QString word = language == 1 ? QStringLiteral("New") : QStringLiteral("Nowy");
    auto taken = [&](const QString& n) { return names.contains(n, Qt::CaseInsensitive); };
    if (!taken(word))
        return word;
    // Ends because the list is finite: with "new" and "New1" present and language 1, the result is
    // "New2".
    for (int k = 1;; ++k)
        if (!taken(word + QString::number(k)))
            return word + QString::number(k);
}

// ---------------------------------------------------------------- viewing range

namespace {

struct TRangeScan {
    // min starts above max, so min > max after the scan means that no set level was taken.
    int min = 3000;
    int max = -3000;
    void Take(int v)
    {
        if (!IsLevelSet(v))
            return;
        min = std::min(min, v);
        max = std::max(max, v);
    }
};

// The bands of a set of strided values: each used band's value, then their Total.
void TakeBands(TRangeScan& scan, const uint8_t* first, int bands, int stride, const TData& unit, bool usedOnly)
{
    std::vector<int16_t> values;
    values.reserve(size_t(bands));
    for (int k = 0; k < bands; ++k) {
        if (usedOnly && !unit.BandUsed(k))
            continue;
        // The stride counts 16-bit values, not bytes. With usedOnly, the bands skipped above are
        // missing from the Total as well.
        const int16_t v = GetI16(first + 2 * k * stride);
        values.push_back(v);
        scan.Take(v);
    }
    scan.Take(EnergeticSum(values.data(), int(values.size())));
}

} // namespace

bool FitShowRange(TData& unit, bool usedOnly, int16_t* low, int16_t* high)
{
    const uint8_t* b = unit.BlockData();
    const int64_t size = unit.BlockSize();
    const int type = unit.BlockType();
    TRangeScan scan;
    if (!unit.IsHistory()) {
        if (!IsBandType(type))
            return false;
        // Outside a history the parameters of one band stand side by side: parameter j of band k
        // is at base + 2 * (k * params + j), hence the stride of params below.
        const int bands = BandCountOfType(type);
        const int params = type == 2 ? 2 : 3;
        const int base = (type == 1 || type == 6) ? 24 : 22;
        if (base + int64_t(2) * bands * params > size)
            return false;
        for (int j = 0; j < params; ++j)
            TakeBands(scan, b + base + 2 * j, bands, params, unit, usedOnly);
    } else {
        if (size < hist::HeaderSize)
            return false;
        const int recordSize = HistoryRecordSize(b);
        const int32_t n = unit.RecordCount();
        const int params = unit.ParameterCount();
        const int bands = BandCountOfType(type);
        const bool single = type == 0 || type == 3 || type == 5 || type == 8;
        if (recordSize <= 0 || (!bands && !single))
            return false;
        // A record is one leading byte, then its 16-bit levels: three parameters without bands
        // need 1 + 2 * 3 = 7 bytes.
        const int need = 1 + 2 * params * std::max(bands, 1);
        for (int32_t r = 0; r < n; ++r) {
            const int64_t at = hist::HeaderSize + int64_t(r) * recordSize;
            // A block that ends early stops the scan, and the records read so far still count.
            if (at + recordSize > size || need > recordSize)
                break;
            if (usedOnly && !unit.IsRecordUsed(r))
                continue;
            const uint8_t* rec = b + at;
            for (int p = 0; p < params; ++p) {
                // In a history record the bands of one parameter stand together, so the stride is
                // 1.
                if (bands)
                    TakeBands(scan, rec + 1 + 2 * p * bands, bands, 1, unit, usedOnly);
                else
                    scan.Take(GetI16(rec + 1 + 2 * p));
            }
        }
    }
    if (scan.min > scan.max)
        return false;
    // Integer division cuts towards zero, so negative values need their own branch to go down: -12
    // gives -50. Levels 437 to 812 become 400 to 850, that is 40 to 85 dB.
    auto floorTo = [](int v, int m) { return v >= 0 ? v / m * m : -((-v + m - 1) / m * m); };
    auto ceilTo = [&](int v, int m) { return -floorTo(-v, m); };
    *low = int16_t(floorTo(scan.min, 50) / 10);
    *high = int16_t(ceilTo(scan.max, 50) / 10);
    return true;
}

// ---------------------------------------------------------------- the printed cursor table

QString ExposureTimeText(double days)
{
    // Days are a fraction, so the product is rounded to whole milliseconds before it is split.
    // Hours are not reduced by days: 1.5 days gives "36h 00min".
    const int64_t ms = std::llround(days * 86400000.0);
    const int64_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, z = ms % 1000;
    QString t = QString::asprintf("%lldh %02lldmin", (long long)h, (long long)m);
    // Milliseconds bring the seconds with them even when these are zero, as in "8h 00min 00s
    // 250ms".
    if (z != 0)
        return t + QString::asprintf(" %02llds %03lldms", (long long)s, (long long)z);
    if (s != 0)
        return t + QString::asprintf(" %02llds", (long long)s);
    return t;
}

QString SpanDurationText(int64_t ms, uint32_t intervalMs)
{
    const QString sep(DataTimeSeparator());
    const int64_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60;
    QString t = QString::asprintf("%02lld", (long long)h) + sep + QString::asprintf("%02lld", (long long)m) + sep +
                QString::asprintf("%02lld", (long long)s);
    // The tenths are cut, not rounded: 1990 ms ends in "01.9", so the digit can never carry into
    // the seconds.
    if (intervalMs < 1000)
        t += QString::asprintf(".%lld", (long long)(ms % 1000 / 100));
    return t;
}

} // namespace ziruvav
