/*
 * Turns the bytes at a position into the texts of eight typed columns. MakeReadout brings the
 * bytes into little-endian order for each width, joins them into integers and hands the
 * floating-point column to FloatText, which decodes, prints and lets Scientific shorten the
 * exponent. WidestReadout takes its names from MakeReadout and replaces the values with the
 * longest possible texts. Nothing is kept between calls.
 */
#include "SpyCOMReadout.h"

#include "SpyCOMHelpers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace meterlink {

int FloatSizeBytes(int floatSizeIndex)
{
    // The mask keeps any index inside the table by wrapping it: 5 gives 6 bytes, -1 gives 10.
    static const int sizes[4] = {4, 6, 8, 10};
    return sizes[floatSizeIndex & 3];
}

namespace {

// The value of `size` bytes read little- or big-endian into a little-endian buffer.
void Ordered(const uint8_t* bytes, int size, bool bigEndian, uint8_t* out)
{
    // The buffers must not overlap, since a reversed copy would read bytes it has already
    // overwritten.
    for (int i = 0; i < size; ++i)
        out[i] = bigEndian ? bytes[size - 1 - i] : bytes[i];
}

uint64_t Unsigned(const uint8_t* le, int size)
{
    uint64_t v = 0;
    // Starts at the most significant byte, so 02 01 gives 0x0102 = 258. Size may be at most 8;
    // beyond that the top bytes are shifted out.
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | le[i];
    return v;
}

// "1.2345670000E+002" -> "1.234567E+2": the exponent with as few digits as needed.
QString Scientific(const char* printed)
{
    QString s = QString::fromLatin1(printed);
    // snprintf takes the decimal point from the C locale, which may use a comma.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype e = s.indexOf(QLatin1Char('E'));
    if (e < 0)
        return s;
    QString mant = s.left(e);
    QString exp = s.mid(e + 1);
    QChar sign = QLatin1Char('+');
    if (!exp.isEmpty() && (exp[0] == QLatin1Char('+') || exp[0] == QLatin1Char('-'))) {
        sign = exp[0];
        exp.remove(0, 1);
    }
    // The last digit stays even when it is 0: "E+00" becomes "E+0", "E-05" becomes "E-5".
    while (exp.size() > 1 && exp[0] == QLatin1Char('0'))
        exp.remove(0, 1);
    return mant + QLatin1Char('E') + sign + exp;
}

} // namespace

QString FloatText(const uint8_t* bytes, int size, bool bigEndian)
{
    uint8_t b[10] = {};
    // Other sizes stop here, before they could overrun b or leave buf unprinted by the switch.
    if (size != 4 && size != 6 && size != 8 && size != 10)
        return {};
    Ordered(bytes, size, bigEndian, b);
    bool zero = true;
    for (int i = 0; i < size; ++i)
        zero = zero && b[i] == 0;
    if (zero)
        return QStringLiteral("0");
    char buf[64];
    switch (size) {
    case 4: {
        float f;
        // Copying the bits straight into the float relies on a little-endian host, as b is in that
        // order.
        std::memcpy(&f, b, 4);
        if (!std::isfinite(f))
            return {};
        std::snprintf(buf, sizeof buf, "%.6E", double(f));
        break;
    }
    case 6: {
        // The 48-bit real: byte 0 the exponent (bias 129, 0 is zero), then 39 bits of
        // fraction with the sign in the top bit of byte 5.
        const int exponent = b[0];
        // Reached when only the exponent byte is 0; the fraction and sign are then ignored.
        if (exponent == 0)
            return QStringLiteral("0");
        // The mask removes the sign bit. For 82 00 00 00 00 40 the fraction is half of 2^39 and
        // the exponent 130, so the value is 1.5 * 2 = 3.
        const uint64_t fraction = Unsigned(b + 1, 5) & ((uint64_t(1) << 39) - 1);
        const bool negative = (b[5] & 0x80) != 0;
        const double v = std::ldexp(1.0 + double(fraction) / double(uint64_t(1) << 39), exponent - 129);
        std::snprintf(buf, sizeof buf, "%.10E", negative ? -v : v);
        break;
    }
    case 8: {
        double d;
        std::memcpy(&d, b, 8);
        if (!std::isfinite(d))
            return {};
        std::snprintf(buf, sizeof buf, "%.14E", d);
        break;
    }
    case 10: {
        // The 80-bit extended: 64-bit significand with its integer bit, 15-bit exponent
        // (bias 16383) and the sign.
        const uint64_t mant = Unsigned(b, 8);
        const int se = b[8] | (b[9] << 8);
        const int exponent = se & 0x7FFF;
        const bool negative = (se & 0x8000) != 0;
        if (exponent == 0x7FFF)
            return {};
        if (exponent != 0 && !(mant >> 63))
            return {};   // unnormal: no number
        // The significand is taken as an integer with 63 fraction bits, hence the extra -63: 2^63
        // with exponent 16383 gives 1. Exponent 0 scales like exponent 1, as denormals do.
        long double v = std::ldexp((long double)mant, (exponent == 0 ? 1 : exponent) - 16383 - 63);
        if (negative)
            v = -v;
        std::snprintf(buf, sizeof buf, "%.18LE", v);
        break;
    }
    }
    return Scientific(buf);
}

ReadoutTexts MakeReadout(const uint8_t* bytes, int count, bool bigEndian, int floatSizeIndex)
{
    ReadoutTexts r;
    const int floatBytes = FloatSizeBytes(floatSizeIndex);
    const QString sep = QStringLiteral(" | ");
    r.columns[0].name = QStringLiteral(" int8");
    r.columns[1].name = sep + QStringLiteral("uint8");
    r.columns[2].name = sep + QStringLiteral("int16");
    r.columns[3].name = sep + QStringLiteral("uint16");
    r.columns[4].name = sep + QStringLiteral("int32");
    r.columns[5].name = sep + QStringLiteral("uint32");
    r.columns[6].name = sep + QStringLiteral("float") + QString::number(floatBytes * 8);
    if (count <= 0 || !bytes) {
        r.columns[0].value.clear();
        for (int i = 1; i < 8; ++i)
            r.columns[i].value = QStringLiteral(" |");
        r.columns[7].name = sep + QStringLiteral("bin");
        return r;
    }
    count = std::min(count, 10);
    // Columns wider than the bytes at hand keep this placeholder. With 3 bytes the 32-bit and
    // float columns stay " |" while binary shows 24 bits.
    for (int i = 1; i < 8; ++i)
        r.columns[i].value = QStringLiteral(" |");
    uint8_t le[10];

    // Each width is ordered anew from the source, because big-endian reversal depends on the
    // width: 01 02 03 04 reads as 258 in 16 bits and 16909060 in 32.
    Ordered(bytes, 1, bigEndian, le);
    r.columns[0].value = QLatin1Char(' ') + QString::number(int8_t(le[0]));
    r.columns[1].value = sep + QString::number(le[0]);
    if (count >= 2) {
        Ordered(bytes, 2, bigEndian, le);
        const uint16_t v = uint16_t(Unsigned(le, 2));
        r.columns[2].value = sep + QString::number(int16_t(v));
        r.columns[3].value = sep + QString::number(v);
    }
    if (count >= 4) {
        Ordered(bytes, 4, bigEndian, le);
        const uint32_t v = uint32_t(Unsigned(le, 4));
        r.columns[4].value = sep + QString::number(int32_t(v));
        r.columns[5].value = sep + QString::number(v);
    }
    if (count >= floatBytes) {
        const QString f = FloatText(bytes, floatBytes, bigEndian);
        // Dashes mark enough bytes that form no number, unlike " |" for too few bytes.
        r.columns[6].value = sep + (f.isEmpty() ? QStringLiteral("-------") : f);
    }
    const int binBytes = std::min(count, 4);
    Ordered(bytes, binBytes, bigEndian, le);
    const uint32_t bits = uint32_t(Unsigned(le, binBytes));
    r.columns[7].name = sep + QStringLiteral("bin") + QString::number(binBytes * 8);
    r.columns[7].value = sep + GroupDigits(BitsText(bits, binBytes), 4);
    return r;
}

ReadoutTexts WidestReadout(int floatSizeIndex)
{
    const uint8_t bytes[10] = {};
    // Ten bytes make the binary column's name "bin32"; all the values are overwritten below.
    ReadoutTexts r = MakeReadout(bytes, 10, false, floatSizeIndex);
    const QString sep = QStringLiteral(" | ");
    const auto digits = [](int n) { return QString(n, QLatin1Char('8')); };
    r.columns[0].value = QStringLiteral(" -") + digits(3);
    r.columns[1].value = sep + digits(3);
    r.columns[2].value = sep + QLatin1Char('-') + digits(5);
    r.columns[3].value = sep + digits(5);
    r.columns[4].value = sep + QLatin1Char('-') + digits(10);
    r.columns[5].value = sep + digits(10);
    // Sign, the significant digits with their point, E, the exponent's sign and digits.
    static const int significant[4] = {7, 11, 15, 19};
    // Enough for the smallest magnitudes, such as E-45 for 4 bytes and E-4951 for 10. The digit
    // counts above must stay one more than the precisions FloatText prints with.
    static const int exponent[4] = {2, 2, 3, 4};
    const int f = floatSizeIndex & 3;
    r.columns[6].value = sep + QLatin1Char('-') + digits(1) + QLatin1Char('.') + digits(significant[f] - 1)
                         + QStringLiteral("E-") + digits(exponent[f]);
    r.columns[7].value = sep + GroupDigits(QString(32, QLatin1Char('0')), 4);
    return r;
}

} // namespace meterlink
