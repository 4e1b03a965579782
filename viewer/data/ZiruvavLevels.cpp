/*
 * Turns stored levels, 16-bit numbers in tenths of a dB, into text, range states and energies, and
 * energies back into levels. Naming and limit lookup go by the kind and type of a unit's block:
 * its weighting code gives the letters, the parameter number gives the rest of the name, and a
 * zero-based index gives the group of limits to test against. Values that are not set pass through
 * the rounding steps unchanged and appear as dashes in formatted levels. The tables for energy
 * conversion are built on first use and then shared by all callers.
 */
#include "ZiruvavLevels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include <QLocale>
#include <cmath>

#include "ZiruvavData.h"
#include "ZiruvavDefs.h"

namespace ziruvav {

// ---- Rounding and formatting -------------------------------------------------------------

int16_t RoundToLevel(long double x)
{
    // Written as a negated test so that NaN, which fails every comparison, also ends as
    // LevelUnset. In the default rounding mode nearbyint takes halves to the even neighbour: 2.5
    // gives 2 and 3.5 gives 4.
    if (!(x >= -32768.0L && x <= 32767.0L))
        return LevelUnset;
    return static_cast<int16_t>(std::nearbyint(static_cast<double>(x)));
}

QString NoLevelText()
{
    return QStringLiteral("- - - ");
}

// Rounds to precision significant digits first and then writes digits decimals, so digits beyond
// the precision become zeros: 1234.56 with 4 and 1 gives 1235.0. NaN and infinities give the
// dashes.
QString FormatFixed(long double xl, int precision, int digits)
{
    const double x = static_cast<double>(xl);
    if (!std::isfinite(x))
        return NoLevelText();
    // Integer digits after rounding to `precision` significant digits.
    int intDigits = 1;
    if (x != 0.0) {
        // The exponent is taken from the rounded text because rounding can add a digit: 99.96 with
        // precision 3 becomes 1.00e+02, so it has three integer digits, not two.
        const QString e = QString::number(x, 'e', precision - 1);   // d.ddde+XX
        const int exp10 = e.mid(e.indexOf(QLatin1Char('e')) + 1).toInt();
        intDigits = exp10 >= 0 ? exp10 + 1 : 1;
        // More integer digits than the precision allows need the exponent form: 12346 with
        // precision 4 gives 1.235E+04.
        if (intDigits > precision) {
            QString s = QString::number(x, 'E', precision - 1);
            return s.replace(QLatin1Char('.'), QLocale().decimalPoint());
        }
    }
    // Rounded to the significant digits, written with all the asked decimals.
    const int rounding = std::clamp(precision - intDigits, 0, digits);
    QString s = QString::number(QString::number(x, 'f', rounding).toDouble(), 'f', digits);
    if (s.startsWith(QLatin1Char('-')) && s.toDouble() == 0.0)
        s.remove(0, 1);
    return s.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString FormatLevel(double x)
{
    // x is in dB; the test is made on tenths, the unit of stored levels, so a number outside their
    // 16-bit range also gives the dashes.
    if (!IsLevelSet(RoundToLevel(static_cast<long double>(x) * 10.0L)))
        return NoLevelText();
    return FormatFixed(x, 4, 1);
}

// Scales x by steps of 1000 until it lies between 1 and 1000 and reports the steps in exponent,
// ready for PowerPrefix: 0.00025 becomes 250.0 with exponent -2, shown with the prefix u. Numbers
// below 1e-24, negative ones included, count as 0 and give the dashes with exponent 0.
QString FormatScaled(long double x, int* exponent)
{
    long double b = x < 1e-24L ? 0.0L : x;
    int e = 0;
    while (b > 1000.0L && e < 8) {
        b /= 1000.0L;
        ++e;
    }
    // The bound on e also ends the loop for 0, which no multiplication brings up to 1.
    while (b < 1.0L && e >= -7) {
        b *= 1000.0L;
        --e;
    }
    if (b < 0.001L || b > 1000.0L) {
        if (exponent)
            *exponent = 0;
        return NoLevelText();
    }
    int decimals;
    // The decimals aim at four significant digits, as in 1.234, 12.34 and 123.4. The test uses the
    // rounded number, so 99.96 already counts as 100 and is written 100.0.
    if (b > 10.0L && std::nearbyint(static_cast<double>(b * 10.0L)) < 1000.0)
        decimals = 2;
    else if (b < 10.0L && std::nearbyint(static_cast<double>(b * 1000.0L)) >= 1000.0)
        decimals = 3;
    else if (b >= 1.0L)
        decimals = 1;
    else
        decimals = 4;
    if (exponent)
        *exponent = e;
    return FormatFixed(b, 4, decimals);
}

QString PowerPrefix(int exponent)
{
    static const char* const prefixes[17] = {"y", "z", "a", "f", "p", "n", "u", "m", "",
                                             "k", "M", "G", "T", "P", "E", "Z", "Y"};
    if (exponent < -8 || exponent > 8)
        return QString();
    // The table starts at exponent -8, so -2 reads entry 6, and exponent 0 reads the empty prefix.
    return QLatin1String(prefixes[exponent + 8]);
}

// ---- Ranges and steps -----------------------------------------------------------------

namespace {
// Range ends in whole dB, one column for each range code 0 to 3. The fifth column serves every
// other code and repeats the values of code 0.
struct RangeRow {
    int16_t low[5];
    int16_t high[5];
};
const RangeRow& RangeRowOf(int blockType)
{
    static const RangeRow meter = {{15, 15, 35, 55, 15}, {95, 95, 115, 135, 95}};
    static const RangeRow bands = {{5, 25, 45, 65, 5}, {75, 95, 115, 135, 75}};
    static const RangeRow infra = {{35, 35, 35, 45, 35}, {125, 125, 125, 145, 125}};
    static const RangeRow other = {{55, 55, 55, 55, 55}, {135, 135, 135, 135, 135}};
    switch (blockType) {
    case 0: return meter;
    case 1: case 2: return bands;
    case 3: return infra;
    default: return other;
    }
}
int RangeColumn(int code) { return (code >= 0 && code <= 3) ? code : 4; }
} // namespace

int16_t RangeLowDb(int blockType, int rangeCode)
{
    return RangeRowOf(blockType).low[RangeColumn(rangeCode)];
}

int16_t RangeHighDb(int blockType, int rangeCode)
{
    return RangeRowOf(blockType).high[RangeColumn(rangeCode)];
}

// Moves v up to the next multiple of step: 14120 with 500 gives 14500. Negative numbers need no
// addition, as division already cuts towards zero: -230 with 100 gives -200. Within one step of
// 32767 the result goes down instead, because the sum would not fit 16 bits. The step must not be
// negative.
int16_t RoundUpToStep(int16_t v, int16_t step)
{
    if (!IsLevelSet(v) || step == 0 || v % step == 0)
        return v;
    if (v > 0 && v <= 32767 - step)
        return static_cast<int16_t>(step * ((v + step) / step));
    return static_cast<int16_t>(step * (v / step));
}

// The mirror of RoundUpToStep: -230 with 100 gives -300, and positive numbers are simply cut.
// Within one step of -32768 the number is cut towards zero to stay in range.
int16_t RoundDownToStep(int16_t v, int16_t step)
{
    if (!IsLevelSet(v) || step == 0 || v % step == 0)
        return v;
    if (v < 0 && v + 32768 >= step)
        return static_cast<int16_t>(step * ((v - step) / step));
    return static_cast<int16_t>(step * (v / step));
}

// ---- Level limits ---------------------------------------------------------------------

int LevelLimitGroup(int kind, int t, int i)
{
    if (i < 0)
        return -1;
    if (kind == KindMeasurement) {
        switch (t) {
        case 0:
            if (i <= 10 || (i >= 13 && i <= 25)) return 0;
            if (i == 11 || i == 12 || i == 26 || i == 27) return 1;
            return -1;
        case 1: case 6: case 7:
            if (i <= 2) return 4;
            if (i == 3 || i == 5) return 5;
            if (i == 4) return 6;
            return -1;
        case 2:
            return i <= 1 ? 4 : -1;
        case 3:
            if (i <= 3) return 0;
            if (i <= 5) return 1;
            return -1;
        case 4:
            if (i == 0 || i == 2 || i == 3) return 0;
            if (i == 1) return 1;
            return -1;
        case 5: {
            if (i >= 30) return -1;
            const int m = i % 15;
            // The second 15 parameters belong to the second weighting and use groups 2 and 3:
            // index 26 has m = 11, so it gives 1 + 2 = 3.
            return ((m == 11 || m == 12) ? 1 : 0) + (i >= 15 ? 2 : 0);
        }
        case 8:
            if (i <= 2 || (i >= 5 && i <= 8)) return 0;
            if (i == 3 || i == 4) return 1;
            return -1;
        default:
            return -1;
        }
    }
    if (kind == KindHistory) {
        switch (t) {
        case 0: case 5: {
            if (i >= 16) return -1;
            const int q = i % 8;
            return (q == 6 ? 1 : 0) + (i >= 8 ? 2 : 0);
        }
        case 1: case 6: case 7:
            return i <= 2 ? 4 : -1;
        case 2:
            return i <= 1 ? 4 : -1;
        case 3: case 8:
            if (i == 0 || i == 1 || i == 3) return 0;
            if (i == 2) return 1;
            return -1;
        default:
            return -1;
        }
    }
    return -1;
}

// Gives -2 for an unset level, -1 below the range, 1 above it, 2 for an overload and 0 otherwise.
// A parameter without a limit group gives 0 even if its level is unset.
int LevelRangeState(int16_t level, TData& data, int index)
{
    const int group = LevelLimitGroup(data.BlockKind(), data.BlockType(), index);
    if (group < 0)
        return 0;
    const int16_t under = data.UnderRangeLimit(group);
    const int16_t over = data.OverRangeLimit(group);
    if (level == LevelUnset)
        return -2;
    // Limits are in hundredths and levels in tenths of a dB. A limit of 2350 is compared as 235.0,
    // so level 234 is under range and 235 is not.
    if (IsLevelSet(under) && IsLevelSet(level) && under / 10.0 > level)
        return -1;
    if (level == LevelOverload)
        return 2;
    if (IsLevelSet(over) && IsLevelSet(level) && level > over / 10.0)
        return 1;
    return 0;
}

// ---- Band names and words --------------------------------------------------------------

QString OctaveBandName(int band, int lang)
{
    static const TextPair names[9] = {{"31,5Hz", "31.5Hz"}, {"63Hz", "63Hz"},   {"125Hz", "125Hz"},
                                      {"250Hz", "250Hz"},   {"500Hz", "500Hz"}, {"1kHz", "1kHz"},
                                      {"2kHz", "2kHz"},     {"4kHz", "4kHz"},   {"8kHz", "8kHz"}};
    return (band >= 0 && band < 9) ? names[band].Pick(lang) : QString();
}

QString ThirdOctaveBandName(int band, int lang)
{
    static const TextPair names[29] = {
        {"25Hz", "25Hz"},         {"31,5Hz", "31.5Hz"},   {"40Hz", "40Hz"},     {"50Hz", "50Hz"},
        {"63Hz", "63Hz"},         {"80Hz", "80Hz"},       {"100Hz", "100Hz"},   {"125Hz", "125Hz"},
        {"160Hz", "160Hz"},       {"200Hz", "200Hz"},     {"250Hz", "250Hz"},   {"315Hz", "315Hz"},
        {"400Hz", "400Hz"},       {"500Hz", "500Hz"},     {"630Hz", "630Hz"},   {"800Hz", "800Hz"},
        {"1kHz", "1kHz"},         {"1,25kHz", "1.25kHz"}, {"1,6kHz", "1.6kHz"}, {"2kHz", "2kHz"},
        {"2,5kHz", "2.5kHz"},     {"3,15kHz", "3.15kHz"}, {"4kHz", "4kHz"},     {"5kHz", "5kHz"},
        {"6,3kHz", "6.3kHz"},     {"8kHz", "8kHz"},       {"10kHz", "10kHz"},   {"12,5kHz", "12.5kHz"},
        {"16kHz", "16kHz"}};
    return (band >= 0 && band < 29) ? names[band].Pick(lang) : QString();
}

// The number of bands alone selects the table. The counts 9 and 29 match the 18 and 58 bytes that
// one parameter takes in the history records of the ZEL-40 reader.
QString BandName(int bandCount, int band, int lang)
{
    if (bandCount == 9)
        return OctaveBandName(band, lang);
    if (bandCount == 29)
        return ThirdOctaveBandName(band, lang);
    return QString();
}

namespace suffix {
// ParameterName spells these endings out in its own literals, so a change here does not alter the
// names it builds.
const char* const F = "F";
const char* const Fmn = "Fmn";
const char* const Fmx = "Fmx";
const char* const S = "S";
const char* const Smn = "Smn";
const char* const Smx = "Smx";
const char* const I = "I";
const char* const Imn = "Imn";
const char* const Imx = "Imx";
const char* const Eq = "eq";
const char* const Eq1 = "eq1";
const char* const Eq1s = "eq1s";
const char* const Pk = "Pk";
const char* const MPk = "MPk";
const char* const E = "E";
const char* const ExT = "EX,T";
} // namespace suffix

QString WeightingLetter(int code)
{
    switch (code) {
    case 0: return QStringLiteral("A");
    case 1: return QStringLiteral("C");
    case 2: return QStringLiteral("Z");
    default: return QString();
    }
}

// Tenths of a second appear only for intervals shorter than a second, and they are cut, not
// rounded: 470 ms adds ".4".
QString FormatTimeText(uint32_t intervalMs, double t)
{
    int h, m, s, ms;
    DecodeDateTime(t, nullptr, nullptr, nullptr, &h, &m, &s, &ms);
    const QChar sep = DataTimeSeparator();
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    QString text = two(h) + sep + two(m) + sep + two(s);
    if (intervalMs < 1000)
        text += QLatin1Char('.') + QString::number(ms / 100);
    return text;
}

// ---- Names of a unit's data -------------------------------------------------------------

QString TData::WeightingText() const
{
    const int t = BlockType();
    const int code = WeightingCode();
    switch (t) {
    case 0: {
        static const char* const w[4] = {"A/Z", "A/C", "Z/C", "Z/Z"};
        return code < 4 ? QLatin1String(w[code]) : QString();
    }
    case 1: case 2:
        return (code >= 1 && code <= 3) ? WeightingLetter(code - 1) : QString();
    case 3:
        return code == 3 ? QStringLiteral("G") : QString();
    case 4: {
        static const char* const w[3] = {"A/C", "C", "Z"};
        return code < 3 ? QLatin1String(w[code]) : QString();
    }
    case 5: {
        QString text = WeightingLetter(code & 0x0F);
        // The high four bits hold the second weighting, and 47 is 0x2F, the largest code whose
        // high part is still a known letter. Code 0x10 gives A/C; above 47 only the first letter
        // is used.
        if (code <= 47) {
            const QString second = WeightingLetter(code >> 4);
            if (!text.isEmpty() && !second.isEmpty())
                text += QLatin1Char('/');
            text += second;
        }
        return text;
    }
    case 6: case 7:
        return WeightingLetter(code);
    case 8:
        return QStringLiteral("G");
    default:
        return QString();
    }
}

// Picks the letter for parameter i, counted from 1. With two weightings, the first and last
// character of the text serve the two groups of parameters, so A/C gives A or C; a few parameters
// have a fixed letter instead. If the unit has no weighting text, even those stay empty.
QString TData::ParameterWeighting(int i) const
{
    const QString w = WeightingText();
    if (w.isEmpty())
        return w;
    const QString first = w.left(1), last = w.right(1);
    const bool m = BlockKind() == KindMeasurement;
    switch (BlockType()) {
    case 0:
        if (m)
            return (i >= 1 && i <= 15) ? first : (i >= 16 && i <= 28) ? last : w;
        return (i >= 1 && i <= 8) ? first : last;
    case 3:
        if (m)
            return (i == 5 || i == 6) ? QStringLiteral("I") : w;
        return i == 3 ? QStringLiteral("I") : w;
    case 4:
        if (m)
            return (i == 1 || i == 3 || i == 4) ? first : i == 2 ? last : w;
        return (i >= 1 && i <= 3) ? first : i == 4 ? last : w;
    case 6: case 7:
        if (m)
            return (i == 4 || i == 6) ? QStringLiteral("A") : i == 5 ? QStringLiteral("C") : w;
        return w;
    case 8:
        if (m)
            return (i == 4 || i == 5) ? QStringLiteral("I") : w;
        return i == 3 ? QStringLiteral("I") : w;
    default:
        return w;
    }
}

namespace {
// Index counts from 1, like the parameter codes; anything outside the list gives an empty name.
QString Pick(const std::initializer_list<const char*>& names, int index)
{
    if (index < 1 || index > static_cast<int>(names.size()))
        return QString();
    return QLatin1String(*(names.begin() + (index - 1)));
}
QString TimeLetter(int code)
{
    // The order here is S, F, I, whereas the table tw in ParameterName has F, S, I. The two are
    // indexed by different things and must not be merged.
    static const char* const letters[3] = {"S", "F", "I"};
    return (code >= 0 && code < 3) ? QLatin1String(letters[code]) : QString();
}
} // namespace

// Builds the name from a weighting and an ending, with i counted from 1. Type 5 works its names
// out from the position and returns early; the other types look up the ending and let
// ParameterWeighting supply the front.
QString TData::ParameterName(int i) const
{
    const int t = BlockType();
    const bool m = BlockKind() == KindMeasurement;
    const uint8_t* b = BlockData();
    if (t == 5) {
        const int code = WeightingCode();
        static const char* const tw[3] = {"F", "S", "I"};
        if (m) {
            if (i < 1 || i > 30)
                return QString();
            const QString letter = WeightingLetter(i <= 15 ? (code & 0x0F) : (code >> 4));
            // Positions repeat every 15 for the second weighting. With code 0x10, i = 20 takes the
            // letter C, and p = 4 gives S and mn, so the name is CSmn. From p = 9 on the endings
            // come from rest.
            const int p = (i - 1) % 15;
            static const char* const mods[3] = {"", "mn", "mx"};
            static const char* const rest[6] = {"eq", "eq1s", "Pk", "MPk", "E", "EX,T"};
            if (p <= 8)
                return letter + QLatin1String(tw[p / 3]) + QLatin1String(mods[p % 3]);
            return letter + QLatin1String(rest[p - 9]);
        }
        if (i < 1 || i > 16)
            return QString();
        const QString letter = WeightingLetter(i <= 8 ? (code & 0x0F) : (code >> 4));
        // History repeats every 8 and has no plain F, S or I, only their mn and mx. With code
        // 0x10, i = 14 gives q = 5 and the name CImx.
        const int q = (i - 1) % 8;
        static const char* const mods[2] = {"mn", "mx"};
        if (q <= 5)
            return letter + QLatin1String(tw[q / 2]) + QLatin1String(mods[q % 2]);
        return letter + (q == 6 ? QStringLiteral("Pk") : QStringLiteral("eq"));
    }
    QString s;
    if (m) {
        switch (t) {
        case 0:
            s = Pick({"F", "Fmn", "Fmx", "S", "Smn", "Smx", "I", "Imn", "Imx", "eq", "eq1", "Pk", "MPk", "E",
                      "EX,T", "F", "Fmn", "Fmx", "S", "Smn", "Smx", "I", "Imn", "Imx", "eq", "eq1", "Pk",
                      "MPk"},
                     i);
            break;
        case 1: case 6:
            // Returned whole, because ParameterWeighting has no case for type 1 and would put the
            // unit's own weighting in front.
            if (t == 1 && i == 5)
                return QStringLiteral("CMPk");
            s = Pick({"eq", "F", "S", "Smx", "MPk", "eq"}, i);
            break;
        case 2:
            s = i == 1 ? QStringLiteral("eq")
                : i == 2 ? (b[meas::TimeWeighting] ? QStringLiteral("F") : QStringLiteral("S"))
                         : QString();
            break;
        case 3:
            s = Pick({"S", "Smx", "Smn", "eq", "Pk", "MPk"}, i);
            break;
        case 4:
            if (i == 1) s = QStringLiteral("eq");
            else if (i == 2) s = QStringLiteral("MPk");
            else if (i == 3) s = TimeLetter(b[meas::TimeWeighting]) + QStringLiteral("mx");
            else if (i == 4) s = TimeLetter(b[meas::TimeWeighting]) + QStringLiteral("mn");
            break;
        case 7:
            s = Pick({"eq", "F", "S", "Smx", "MPk", "eq"}, i);
            break;
        case 8:
            s = Pick({"S", "Smn", "Smx", "Pk", "MPk", "eq1", "eq", "E", "EX,T"}, i);
            break;
        default:
            break;
        }
    } else {
        switch (t) {
        case 0:
            s = Pick({"Fmn", "Fmx", "Smn", "Smx", "Imn", "Imx", "MPk", "eq", "Fmn", "Fmx", "Smn", "Smx",
                      "Imn", "Imx", "MPk", "eq"},
                     i);
            break;
        case 2:
            s = i == 1 ? (b[hist::TimeWeighting] ? QStringLiteral("Fmx") : QStringLiteral("Smx"))
                : i == 2 ? QStringLiteral("eq")
                         : QString();
            break;
        case 3: case 8:
            s = Pick({"Smn", "Smx", "MPk", "eq"}, i);
            break;
        case 1: case 6: case 7:
            s = Pick({"Fmx", "Smx", "eq"}, i);
            break;
        default:
            break;
        }
    }
    return ParameterWeighting(i) + s;
}

// The position is a slot in the header's parameter list, counted from 0; the code in that slot is
// the number that ParameterName takes.
bool TData::IsLeqParameter(int position) const
{
    if (BlockKind() != KindHistory || position < 0 || position >= hist::ParamSlots)
        return false;
    const TViewBlock view = ViewBlock();
    // The header bytes below may be read only after this check.
    if (!view.data || view.size < hist::HeaderSize)
        return false;
    const int t = view.data[hist::Type];
    const int code = view.data[hist::Params + position];
    const int w = view.data[hist::Weighting];
    switch (t) {
    case 0: return code == 8;
    // Code 8 belongs to the first weighting and 16 to the second, and each counts only if its own
    // weighting is 0, the letter A.
    case 5: return ((w & 0x0F) == 0 && code == 8) || ((w >> 4) == 0 && code == 16);
    case 3: case 8: return code == 4;
    default: return false;
    }
}

// Holds the energy 10^(v / 100) for each level v in tenths of a dB, so 600, or 60 dB, gives 1e6.
// Index it with the level cast to uint16_t: -10 is at 65526. Unset levels hold 0 and so add
// nothing to a sum.
const double* LevelEnergyTable()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(65536);
        for (int i = 0; i < 65536; ++i) {
            const int16_t v = int16_t(uint16_t(i));
            t[size_t(i)] = IsLevelSet(v) ? std::pow(10.0, v / 100.0) : 0.0;
        }
        return t;
    }();
    return table.data();
}

namespace {

// The tables that turn an energy back into a level, built once.
//   Bound[L] = 10^((L + 0.5) / 100): the energies of level L lie in [Bound[L - 1], Bound[L]).
//   Bucket[i]: the level of the smallest energy of bucket i, the positive normal doubles
//     that share their exponent and the 6 leading bits of their mantissa (the 17 bits
//     after the sign). A bucket spans a ratio of at most 1 + 1/64, less than the ratio of
//     two neighbouring bounds (10^(1/100)), so its energies have that level or the next.
constexpr int kBucketMantissaBits = 6;
// Shifting the bits of a double right by 46 leaves the sign, the exponent and 6 mantissa bits; for
// a positive number that is the bucket index.
constexpr int kBucketShift = 52 - kBucketMantissaBits;

struct TLevelTables {
    std::vector<double> bound;      // 65536 bounds, Bound[L] at L + 32768
    std::vector<int16_t> bucket;    // 2^17 levels
    TLevelTables() : bound(65536), bucket(size_t(1) << (64 - 1 - kBucketShift))
    {
        // Half a step above the level, so that energies round to the nearest tenth: the bound of
        // level 600 is 10^6.005, about 1011579.
        for (int i = 0; i < 65536; ++i)
            bound[size_t(i)] = std::pow(10.0L, (static_cast<long double>(i - 32768) + 0.5L) / 100.0L);
        // Positive doubles order as their bits: the level only goes up from bucket to bucket.
        const double* b = Bound();
        int level = -32768;
        for (size_t i = 0; i < bucket.size(); ++i) {
            const uint64_t bits = uint64_t(i) << kBucketShift;
            double e = 0;
            std::memcpy(&e, &bits, sizeof e);
            // The level is not reset between buckets, so the whole fill passes over the bounds
            // only once. Buckets of NaN patterns fail the comparison and just repeat the last
            // level.
            while (level < 32767 && e >= b[level])
                ++level;
            bucket[i] = static_cast<int16_t>(level);
        }
    }
    // Points at the middle of the array, so that negative levels can be used directly as an index.
    const double* Bound() const { return bound.data() + 32768; }
};

// Stays null until the tables are complete. The release store and the acquire load make sure that
// a thread which sees the pointer also sees the finished contents.
std::atomic<const TLevelTables*> gLevelTables{nullptr};

[[gnu::noinline]] const TLevelTables& MakeLevelTables()
{
    // If several threads arrive here at once, the static lets one build the tables while the
    // others wait; each then stores the same address.
    static const TLevelTables tables;
    gLevelTables.store(&tables, std::memory_order_release);
    return tables;
}

inline const TLevelTables& LevelTables()
{
    const TLevelTables* t = gLevelTables.load(std::memory_order_acquire);
    return t ? *t : MakeLevelTables();
}

// Below the smallest normal number (levels under -3076.5 dB): counted up from the
// bottom of the scale.
[[gnu::noinline]] int16_t SubnormalLevel(double energy, const double* bound)
{
    int level = -32768;
    while (level < 32767 && energy >= bound[level])
        ++level;
    return static_cast<int16_t>(level);
}

} // namespace

// Gives the nearest level in tenths of a dB without a logarithm. Zero, negative numbers, NaN and
// infinity give LevelUnset.
int16_t EnergyToLevel(double energy)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &energy, sizeof bits);
    const uint64_t exponent = bits >> 52;   // the sign is 0 after the first test
    if (!(energy > 0) || exponent == 0x7FF)
        return LevelUnset;
    const TLevelTables& t = LevelTables();
    if (exponent == 0)
        return SubnormalLevel(energy, t.Bound());
    const int level = t.bucket[bits >> kBucketShift];
    // One comparison settles it, as a bucket touches at most two levels. Energy 1012000 falls in
    // the bucket that starts at 1007616, level 600; it is not below the bound 1011579, so the
    // result is 601.
    return static_cast<int16_t>(level < 32767 && energy >= t.Bound()[level] ? level + 1 : level);
}

// The result is in dB, not tenths, and is not rounded. On false, *db keeps its old value, so the
// caller must check the result first.
bool EnergyToDb(double energy, double* db)
{
    if (!(energy > 0))
        return false;
    *db = 10.0 * std::log10(energy);
    return true;
}

} // namespace ziruvav
