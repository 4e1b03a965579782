/*
 * Places windows, draws and measures marked-up text, builds request frames, and turns numbers,
 * times, levels and version strings into display text. Drawing and measuring share one walk
 * through the markup, so a measured width agrees with what is later drawn on the same canvas. The
 * frame builders all end in the overload that takes a pointer and a length. Level texts choose
 * between dashes and one fixed-point formatter, while version comparison first cleans, then
 * splits, then compares its inputs. The file holds no changing state of its own, only constant
 * tables and strings.
 */
#include "ZEL40Fun.h"

#include "Cp1250.h"
#include "TavBusFun.h"
#include "WindowPlace.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QWindow>
#include <QWidget>

#include <algorithm>

namespace zel40 {

QString DesktopFolder()
{
    const QString d = ziruvav::DesktopFolderPath();
    return d.isEmpty() ? QStringLiteral("/") : d;
}

void FontHandleMetrics(const QFont& font, TTextMetric& metrics) { ziruvav::FontMetrics(font, metrics); }

int CheckBoxWidth() { return ziruvav::CheckBoxSize(); }

// ---------------------------------------------------------------- windows

QRect WorkArea(const QWidget* w) { return AvailableArea(w); }

void KeepInWorkArea(QWidget* window) { KeepOnScreen(window); }

void FixWindowSize(QWidget* window, const QSize& size)
{
    if (!window)
        return;
    // A widget has no window handle until its native window is created; before that, setFixedSize
    // below does the whole job.
    if (QWindow* w = window->windowHandle()) {
        if (size.height() > window->height() || size.width() > window->width()) {
            // When growing, the minimum goes up first: going from 300 x 200 to 400 x 300, raising
            // the maximum first would briefly allow every size between the two. The other branch
            // lowers the maximum first for the same reason.
            w->setMinimumSize(size);
            w->setMaximumSize(size);
        } else {
            w->setMaximumSize(size);
            w->setMinimumSize(size);
        }
    }
    window->setFixedSize(size);
}

void CenterOver(QWidget* window, const QWidget* over)
{
    if (!window)
        return;
    // The pointer is tested before it is used, so a null, hidden or minimised window falls back to
    // the work area.
    const QRect base = over && over->isVisible() && !over->isMinimized() ? over->frameGeometry() : WorkArea(over);
    QRect r = window->frameGeometry();
    r.moveCenter(base.center());
    window->move(r.topLeft());
    // Centring over a window near a screen edge can push part of this one outside, so the
    // correction has to follow the move.
    KeepInWorkArea(window);
}

// ---------------------------------------------------------------- marked-up text

QString SymbolFontFamily() { return QStringLiteral("DejaVu Sans"); }

// Converts the text to code page bytes and looks each one up in two tables: 0x20 to 0x7F in the
// first, 0xA0 to 0xFF in the second. For example "a" is 0x61, so entry 0x41 of the first table
// gives alpha. Bytes below 0x20 and from 0x80 to 0x9F match neither table and keep their original
// character.
QString SymbolFontText(const QString& text)
{
    // The symbol font's layout of the bytes 0x20 .. 0xFF; 0 keeps the byte's own sign.
    static const char16_t low[0x60] = {
        0, 0, 0x2200, 0, 0x2203, 0, 0, 0x220B, 0, 0, 0x2217, 0, 0, 0x2212, 0, 0,          // 20
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                    // 30
        0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393,                     // 40
        0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
        0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,                     // 50
        0x039E, 0x03A8, 0x0396, 0, 0x2234, 0, 0x22A5, 0,
        0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,                     // 60
        0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,
        0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,                     // 70
        0x03BE, 0x03C8, 0x03B6, 0, 0, 0, 0x223C, 0,
    };
    static const char16_t high[0x60] = {
        0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663,                     // A0
        0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
        0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,                     // B0
        0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,
        0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,                     // C0
        0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
        0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,                     // D0
        0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
        0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,                     // E0
        0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,
        0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,                          // F0
        0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0,
    };
    const QByteArray bytes = plat::ToCp1250(text);
    QString out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        char16_t u = 0;
        if (b >= 0x20 && b < 0x80)
            u = low[b - 0x20];
        else if (b >= 0xA0)
            u = high[b - 0xA0];
        // The same index is used for bytes and characters, so this relies on the conversion giving
        // exactly one byte for each QChar.
        out += u ? QChar(u) : text.at(i);
    }
    return out;
}

namespace {

// Cuts the text at the markers and handles one piece per pass, with odd counters meaning that a
// mode is on. For "x$20a$y" the pieces are "x" in the main font, "a" in the symbol font at 20
// points and "y" in the main font again. Measuring takes the same path without painting, but still
// needs the canvas for its font and device.
QSize MarkupWorker(QPainter* canvas, int x, int y, bool draw, const QFont* scriptFont, const QString& text)
{
    if (!canvas || !scriptFont)
        return QSize(0, 0);
    const QFont mainFont = canvas->font();
    const QFontMetrics mm(mainFont, canvas->device());
    const QFontMetrics sm(*scriptFont, canvas->device());
    // This puts the script font's baseline at the bottom of the main line: with a main height of
    // 16 and a script height of 10, of which 2 are descent, the offset is 8 and the baseline lies
    // at 8 + 8 = 16.
    const int subOffset = mm.height() + sm.descent() - sm.height();
    const int supOffset = -sm.descent();
    // pointSize() is -1 for a font that was set in pixels, hence the fallback of 8 points. The
    // size stays in force for later symbol pieces until another valid one is read.
    int symbolSize = mainFont.pointSize() > 0 ? mainFont.pointSize() : 8;
    int dollars = 0, bars = 0, carets = 0;
    int width = 0;
    QString rest = text;
    for (;;) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            const QChar c = rest[i];
            if (c == u'$' || c == u'|' || c == u'^') {
                at = i;
                break;
            }
        }
        const QString piece = at < 0 ? rest : rest.left(at);
        QChar marker;
        if (at >= 0) {
            marker = rest[at];
            rest = rest.mid(at + 1);
            if (marker == u'$' && dollars % 2 == 0) {
                // The two characters after a "$" that switches the symbol font on give
                // its size; characters that are no number keep the size it had.
                bool ok = false;
                const int size = rest.left(2).toInt(&ok);
                if (ok && rest.left(2).size() == 2 && size > 0)
                    symbolSize = size;
                // Both characters are dropped even if they gave no valid size, so they never
                // appear in the text.
                rest = rest.mid(2);
            }
        } else {
            rest.clear();
        }

        if (!piece.isEmpty()) {
            QFont font = mainFont;
            int offset = 0;
            // With both modes on, the subscript position wins; the font is the same for either.
            if (bars % 2 == 1 || carets % 2 == 1) {
                font = *scriptFont;
                offset = bars % 2 == 1 ? subOffset : supOffset;
            }
            QString shown = piece;
            if (dollars % 2 == 1) {
                // The difference of the ascents keeps the symbol on the baseline of the font it
                // replaces. With ascents of 12 and 18 the offset falls by 6, and adding the symbol
                // font's 18 when drawing leads back to 12.
                const int ascent = QFontMetrics(font, canvas->device()).ascent();
                font.setFamily(SymbolFontFamily());
                font.setPointSize(symbolSize);
                offset += ascent - QFontMetrics(font, canvas->device()).ascent();
                shown = SymbolFontText(piece);
            }
            canvas->setFont(font);
            // The metrics are read after the font is set, so that the ascent and the advance
            // belong to the font that draws this piece.
            const QFontMetrics fm = canvas->fontMetrics();
            if (draw)
                canvas->drawText(x + width, y + offset + fm.ascent(), shown);
            width += fm.horizontalAdvance(shown);
            canvas->setFont(mainFont);
        }

        // The counters change only after the piece has been drawn, because a marker affects the
        // text behind it and not the piece in front of it.
        if (marker == u'$')
            ++dollars;
        else if (marker == u'|')
            ++bars;
        else if (marker == u'^')
            ++carets;
        if (rest.isEmpty())
            break;
    }
    canvas->setFont(mainFont);
    return QSize(width, mm.height());
}

} // namespace

QSize DrawMarkupText(QPainter* canvas, int x, int y, const QFont* scriptFont, const QString& text)
{
    return MarkupWorker(canvas, x, y, true, scriptFont, text);
}

QSize MeasureMarkupText(QPainter* canvas, const QString& text, const QFont* scriptFont)
{
    return MarkupWorker(canvas, 0, 0, false, scriptFont, text);
}

QString StripAmpersands(const QString& text)
{
    QString s = text;
    s.remove(QLatin1Char('&'));
    return s;
}

// ---------------------------------------------------------------- request frames

QByteArray MakeFrame(uint8_t command, uint8_t deviceType, const uint8_t* data, int length)
{
    return meterlink::MakeFrameA(command, deviceType, data, length);
}

QByteArray MakeFrame(uint8_t command, uint8_t deviceType, const QByteArray& data)
{
    return MakeFrame(command, deviceType, reinterpret_cast<const uint8_t*>(data.constData()),
                     static_cast<int>(data.size()));
}

QByteArray MakeFrameNoData(uint8_t command, uint8_t deviceType) { return MakeFrame(command, deviceType, nullptr, 0); }

QByteArray MakeFrameByte(uint8_t command, uint8_t deviceType, uint8_t value)
{
    // The address of the parameter is enough here, since it stays valid until the call returns.
    return MakeFrame(command, deviceType, &value, 1);
}

QByteArray MakeFrameText(uint8_t command, uint8_t deviceType, const QByteArray& text)
{
    return MakeFrame(command, deviceType, text);
}

// ---------------------------------------------------------------- number, date, time

namespace {
const QString kThreeDashes = QString(3, QChar(0x2013));
const QString kFourDashes = QString(4, QChar(0x2013));
} // namespace

QString NumberOrDashes(uint16_t value)
{
    return value == 0 || value == 0xFFFF ? kThreeDashes : QString::number(value);
}

QString NumberOrFourDashes(uint16_t value)
{
    return value == 0 || value == 0xFFFF ? kFourDashes : QString::number(value);
}

// Each half is tested by itself, so a missing serial number still shows its year, and the dashes
// are three before the stroke and four behind it.
QString SerialYearText(uint16_t serial, uint16_t year)
{
    return NumberOrDashes(serial) + QLatin1Char('/') + NumberOrFourDashes(year);
}

// Hours are padded to two digits only when days stand in front. 183909 seconds are 2 days and
// 11109 seconds, which gives "2-03:05:09"; 11109 seconds alone give "3:05:09".
QString ElapsedTimeText(uint32_t seconds)
{
    const QChar sep = ziruvav::DataTimeSeparator();
    const uint32_t days = seconds / 86400;
    const uint32_t h = seconds / 3600 % 24, m = seconds / 60 % 60, s = seconds % 60;
    auto two = [](uint32_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (days > 0)
        return QString::number(days) + QLatin1Char('-') + two(h) + sep + two(m) + sep + two(s);
    return QString::number(seconds / 3600) + sep + two(m) + sep + two(s);
}

QString DateText(TDateTime t)
{
    const QChar sep = ziruvav::DataDateSeparator();
    const QDateTime d = ziruvav::ToQDateTime(t);
    // The separator goes between single quotes so that toString copies it literally instead of
    // reading it as part of the format. An invalid QDateTime gives an empty text.
    return d.toString(QStringLiteral("dd'%1'MM'%1'yyyy").arg(sep));
}

QString TimeText(TDateTime t)
{
    const QChar sep = ziruvav::DataTimeSeparator();
    const QDateTime d = ziruvav::ToQDateTime(t);
    return d.toString(QStringLiteral("hh'%1'mm'%1'ss").arg(sep));
}

QString DateTimeText(TDateTime t) { return DateText(t) + QLatin1Char(' ') + TimeText(t); }

// ---------------------------------------------------------------- levels

bool IsLevelValid(int hundredths) { return hundredths >= -32767 && hundredths <= 32766; }

namespace {
// Brings the number of decimals into the range 0 to 15 that Fixed relies on: -2 becomes 1, -4
// becomes 0 and 20 becomes 15.
int Decimals(int decimals)
{
    if (decimals >= -3 && decimals <= -1)
        return 1;
    return std::clamp(decimals, 0, 15);
}
// value / 100 with the decimals, rounded half away from zero, in whole numbers.
QString Fixed(int64_t hundredths, int decimals)
{
    const bool negative = hundredths < 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude has no
    // signed counterpart.
    uint64_t v = negative ? uint64_t(0) - uint64_t(hundredths) : uint64_t(hundredths);
    if (decimals < 2) {
        // Adding half a step before the division rounds the magnitude: 1235 with one decimal
        // becomes (1235 + 5) / 10 = 124 and is shown as 12.4, and -1235 gives -12.4.
        const uint64_t step = decimals == 0 ? 100 : 10;
        v = (v + step / 2) / step;
    }
    const int shown = std::min(decimals, 2);
    const uint64_t scale = shown == 0 ? 1 : shown == 1 ? 10 : 100;
    QString s = QString::number(v / scale);
    if (decimals > 0) {
        s += QLocale().decimalPoint();
        if (shown > 0)
            s += QStringLiteral("%1").arg(v % scale, shown, 10, QLatin1Char('0'));
        // The value carries only two real decimals, so further places are filled with zeros: 1234
        // with three decimals ends as 12.340.
        s += QString(decimals - shown, QLatin1Char('0'));
    }
    // The sign is decided after rounding, so -4 with one decimal reads 0.0 and not -0.0.
    return negative && v != 0 ? QLatin1Char('-') + s : s;
}
} // namespace

QString LevelText(int decimals, bool emptyWhenInvalid, int64_t hundredths)
{
    const int d = Decimals(decimals);
    if (IsLevelValid(static_cast<int32_t>(static_cast<uint64_t>(hundredths) & 0xFFFFFFFFu)))
        return Fixed(hundredths, d);
    if (emptyWhenInvalid)
        return {};
    QString s = kThreeDashes;
    if (d > 0) {
        s += QLocale().decimalPoint();
        // The limit counts three dashes, a separator of one character and d more dashes, so two
        // decimals give six characters, as wide in count as a three-digit level.
        while (s.size() < d + 4)
            s += QChar(0x2013);
    }
    return s;
}

QString HundredthsText(int decimals, int64_t hundredths) { return Fixed(hundredths, Decimals(decimals)); }

// ---------------------------------------------------------------- versions

namespace {
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
} // namespace

// Reduces any text to digits, one dot and digits, with at least one digit on each side;
// SplitVersionText depends on that form.
QString CleanVersionText(const QString& text)
{
    QString s = text;
    // A cut can leave a new non-digit at an end, so the trimming is repeated: "1..3" is cut to
    // "1.", trimmed to "1" and finally returned as "1.0". Each repetition shortens the text, so
    // the loop ends.
    for (;;) {
        while (!s.isEmpty() && !IsDigit(s.front()))
            s.remove(0, 1);
        while (!s.isEmpty() && !IsDigit(s.back()))
            s.chop(1);
        if (s.isEmpty())
            break;
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            bool again = false;
            for (qsizetype i = dot - 1; i >= 0; --i) {
                if (!IsDigit(s[i])) {
                    // Only the digits directly before the first dot count as the whole part:
                    // "1a2.3" becomes "2.3".
                    s = s.mid(i + 1);
                    again = true;
                    break;
                }
            }
            if (again)
                continue;
            for (qsizetype i = dot + 1; i < s.size(); ++i) {
                if (!IsDigit(s[i])) {
                    s.truncate(i);
                    break;
                }
            }
        }
        if (s.isEmpty() || (IsDigit(s.front()) && IsDigit(s.back())))
            break;
    }
    if (s.isEmpty())
        return QStringLiteral("0.0");
    if (!s.contains(QLatin1Char('.'))) {
        // Without a dot, the leading digits become the whole part and the separate trailing digits
        // the fraction: "1a2" gives "1.2". The trailing scan stops at lead, so "12" does not use
        // its digits twice and gives "12.0".
        qsizetype lead = 0;
        while (lead < s.size() && IsDigit(s[lead]))
            ++lead;
        qsizetype trail = s.size();
        while (trail > lead && IsDigit(s[trail - 1]))
            --trail;
        const QString whole = s.left(lead), frac = s.mid(trail);
        return (whole.isEmpty() ? QStringLiteral("0") : whole) + QLatin1Char('.')
             + (frac.isEmpty() ? QStringLiteral("0") : frac);
    }
    return s;
}

// The cleaned text has exactly one dot, so the search succeeds. Either output pointer may be null
// when that part is not wanted.
void SplitVersionText(const QString& text, QString* whole, QString* fraction)
{
    const QString s = CleanVersionText(text);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (whole)
        *whole = s.left(dot);
    if (fraction)
        *fraction = s.mid(dot + 1);
}

// Fractions are compared as decimals: "1.5" against "1.45" becomes 50 against 45 and is greater,
// while "1.5" and "1.50" are equal. The halves are independent, so "1.5" against "2.0" gives
// 0xFFFF0001, and a caller must look at the high half first.
uint32_t CompareVersionTexts(const QString& a, const QString& b)
{
    QString wa, fa, wb, fb;
    SplitVersionText(a, &wa, &fa);
    SplitVersionText(b, &wb, &fb);
    const qsizetype n = std::max(fa.size(), fb.size());
    fa = fa.leftJustified(n, QLatin1Char('0'));
    fb = fb.leftJustified(n, QLatin1Char('0'));
    auto num = [](const QString& t) {
        bool ok = false;
        const int v = t.toInt(&ok);
        return ok ? v : 0;
    };
    auto cmp = [](int x, int y) -> uint32_t { return x == y ? 0u : (x < y ? 0xFFFFu : 1u); };
    return (cmp(num(wa), num(wb)) << 16) | cmp(num(fa), num(fb));
}

int16_t CompareMajorVersion(const QString& a, const QString& b)
{
    // The cast turns the 0xFFFF of a smaller whole part into -1.
    return static_cast<int16_t>(CompareVersionTexts(a, b) >> 16);
}

} // namespace zel40
