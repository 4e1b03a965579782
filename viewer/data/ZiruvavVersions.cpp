/*
 * Computes the text CRC and compares, normalises and recognises version and serial number texts.
 * CompareVersions walks dotted texts of any depth part by part, while CompareDataVersions and
 * CompareMajorVersions normalise first and look at a major and a minor part only. The two ways pad
 * and convert differently, so they are not interchangeable. The recognisers write their outputs
 * only after the whole text has passed.
 */
#include "ZiruvavVersions.h"

#include <Cp1250.h>

namespace ziruvav {

uint16_t TextCrc16Bytes(const char* data, qsizetype size)
{
    uint16_t crc = 0xFFFF;
    for (qsizetype i = 0; i < size; ++i) {
        // The cast matters where char is signed: a byte from 0x80 up would otherwise be
        // sign-extended and flip the high half of the CRC as well.
        crc ^= static_cast<uint8_t>(data[i]);
        for (int bit = 0; bit < 8; ++bit) {
            const bool out = crc & 1;
            crc >>= 1;
            if (out)
                crc ^= 0xA001;
        }
    }
    return crc;
}

uint16_t TextCrc16(const QString& text)
{
    const QByteArray bytes = plat::ToCp1250(text);
    return TextCrc16Bytes(bytes.constData(), bytes.size());
}

namespace {

// Moves the text before the first point into part and drops that point: "2.63" leaves part "2" and
// text "63". Without a point everything moves and text becomes empty, which is how the loop in
// CompareVersions comes to its end.
void SplitFirst(QString& text, QString& part)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        part = text;
        text.clear();
    } else {
        part = text.left(dot);
        text = text.mid(dot + 1);
    }
}

int OrdinalCompare(const QString& a, const QString& b)
{
    // Both sides arrive padded to the same width, so for digits the character order is also the
    // numeric order.
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int CompareVersions(const QString& aIn, const QString& bIn)
{
    QString a = aIn, b = bIn;
    bool first = true;
    while (!a.isEmpty() || !b.isEmpty()) {
        QString pa, pb;
        SplitFirst(a, pa);
        SplitFirst(b, pb);
        const qsizetype width = qMax(pa.size(), pb.size());
        // The pair at which either text runs out decides the result. Past the first part it is
        // padded on the right: "2.63" against "2.6" compares "63" with "60" and gives 1.
        // Single-part texts are padded on the left instead, so "10" against "9" compares "10" with
        // "09".
        if (a.isEmpty() || b.isEmpty()) {
            if (first) {
                pa = pa.rightJustified(width, QLatin1Char('0'));
                pb = pb.rightJustified(width, QLatin1Char('0'));
            } else {
                pa = pa.leftJustified(width, QLatin1Char('0'));
                pb = pb.leftJustified(width, QLatin1Char('0'));
            }
            return OrdinalCompare(pa, pb);
        }
        // Middle parts count as numbers: in "1.10.0005" against "1.9.0021" the second pair is "10"
        // against "09", which settles it before the last parts are reached.
        pa = pa.rightJustified(width, QLatin1Char('0'));
        pb = pb.rightJustified(width, QLatin1Char('0'));
        const int c = OrdinalCompare(pa, pb);
        if (c != 0)
            return c;
        first = false;
    }
    return 0;
}

int CompareLastVersionPart(const QString& a, const QString& b)
{
    return CompareVersions(a, b);
}

namespace {

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Keeps the span from the first to the last digit with whatever stands between them; a text
// without digits gives an empty one.
QString TrimNonDigits(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && !IsDigit(text[from]))
        ++from;
    while (to > from && !IsDigit(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// Empty text, a part with other characters inside and a number too large for int all count as 0.
int ToIntOrZero(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

int Sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

void CompareParts(const QString& a, const QString& b, int* major, int* minor)
{
    const QString na = NormalizeVersionText(a), nb = NormalizeVersionText(b);
    const qsizetype da = na.indexOf(QLatin1Char('.')), db = nb.indexOf(QLatin1Char('.'));
    const QString majA = TrimNonDigits(da < 0 ? na : na.left(da));
    const QString majB = TrimNonDigits(db < 0 ? nb : nb.left(db));
    QString minA = TrimNonDigits(da < 0 ? QString() : na.mid(da + 1));
    QString minB = TrimNonDigits(db < 0 ? QString() : nb.mid(db + 1));
    const qsizetype w = qMax(minA.size(), minB.size());
    // Padding makes the minor part a fraction: "2.5" against "2.45" compares 50 with 45, and "2.5"
    // equals "2.50".
    minA = minA.leftJustified(w, QLatin1Char('0'));
    minB = minB.leftJustified(w, QLatin1Char('0'));
    *major = Sign(static_cast<long long>(ToIntOrZero(majA)) - ToIntOrZero(majB));
    *minor = Sign(static_cast<long long>(ToIntOrZero(minA)) - ToIntOrZero(minB));
}

} // namespace

QString NormalizeVersionText(const QString& text)
{
    const QString t = TrimNonDigits(text);
    if (t.isEmpty())
        return QStringLiteral("0.0");
    if (t.contains(QLatin1Char('.')))
        return t;
    // The trimmed text starts with a digit, so lead is never empty. Only the first run of
    // non-digits turns into the point: "2x5y6" becomes "2.5y6".
    qsizetype i = 0;
    while (i < t.size() && IsDigit(t[i]))
        ++i;
    const QString lead = t.left(i);
    while (i < t.size() && !IsDigit(t[i]))
        ++i;
    return lead + QLatin1Char('.') + t.mid(i);
}

int CompareDataVersions(const QString& a, const QString& b)
{
    int major = 0, minor = 0;
    CompareParts(a, b, &major, &minor);
    return major != 0 ? major : minor;
}

int CompareMajorVersions(const QString& a, const QString& b)
{
    int major = 0, minor = 0;
    CompareParts(a, b, &major, &minor);
    return major;
}

bool ParseVersionLine(const QString& line, QString* versionText, int* versionNumber)
{
    qsizetype from = 0, to = line.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(line[from]))
        ++from;
    while (to > from && blank(line[to - 1]))
        --to;
    const QString t = line.mid(from, to - from);
    if (t.isEmpty() || (t[0] != QLatin1Char('V') && t[0] != QLatin1Char('v')))
        return false;
    // Skipping to the first digit keeps the point of "Ver." from counting; the required point must
    // come after a digit.
    qsizetype i = 0;
    while (i < t.size() && !IsDigit(t[i]))
        ++i;
    const QString rest = t.mid(i);
    bool digit = false, point = false;
    for (QChar c : rest) {
        if (IsDigit(c))
            digit = true;
        else if (c == QLatin1Char('.'))
            point = true;
        else
            return false;
    }
    if (!digit || !point)
        return false;
    if (versionText)
        *versionText = line;
    if (versionNumber) {
        // "Ver. 1.54" gives 154; the point is dropped, so the value depends on how many digits
        // follow it.
        QString digits;
        for (QChar c : line)
            if (IsDigit(c))
                digits += c;
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (ok)
            *versionNumber = n;
    }
    return true;
}

bool IsSerialNumberText(const QString& text, QString* serial)
{
    // The length is tested first, which keeps text[3] in range.
    if (text.size() != 8 || text[3] != QLatin1Char('/'))
        return false;
    for (QChar c : text)
        if (!IsDigit(c) && c != QLatin1Char('/'))
            return false;
    if (serial)
        *serial = text;
    return true;
}

QChar PathDelimiter()
{
    return QLatin1Char('/');
}

} // namespace ziruvav
