/*
 * Builds the byte blocks the service window sends to the meter, and converts between its text
 * boxes and numbers or bytes. Each block starts with a command byte, followed by its arguments,
 * with 16-bit values appended through PutLe16. The parsers work on a copy of the text and write
 * their results only on success, so a caller's variables survive bad input. Nothing here keeps
 * state or sends anything; queueing the blocks in the right order is left to the caller.
 */
#include "RTM6xServiceData.h"

#include <QLocale>

#include <cmath>
#include <cstring>

#include "RTM6xDef.h"
#include "RTM6xMemory.h"

namespace rtm6x {

namespace {

// Takes ints so that command constants and values such as 0xFF can be listed without casts; only
// the low 8 bits of each are kept.
QByteArray Block(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes)
        b.append(char(v));
    return b;
}

QByteArray ServiceBlock(uint8_t enter)
{
    QByteArray b = Block({cmdService, enter});
    PutLe16(b, kServiceGuard);
    return b;
}

bool IsHex(QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
// Meaningful only for a character that IsHex has accepted, so test that first.
int HexValue(QChar c) { return c.isDigit() ? c.unicode() - '0' : (c.toLower().unicode() - 'a' + 10); }

void SkipBlanks(QString& t)
{
    int i = 0;
    while (i < t.size() && t[i] == u' ')
        ++i;
    t.remove(0, i);
}

// A byte item at the text's start (consumed); false when there is none.
bool ByteItem(QString& t, uint8_t* out)
{
    SkipBlanks(t);
    while (t.startsWith(QStringLiteral("0x")))
        t.remove(0, 2);
    if (t.isEmpty() || !IsHex(t[0])) {
        t.clear();
        return false;
    }
    // One digit counts as a whole item only before a blank, another "0x" or the end of the text.
    // Otherwise two are taken, so "123" gives 0x12 and leaves "3" for the next call.
    int n = 1;
    if (t.size() > 1 && t[1] != u' ' && !t.mid(1).startsWith(QStringLiteral("0x")))
        n = 2;
    if (n == 2 && !IsHex(t[1]))
        return false;
    *out = uint8_t(n == 1 ? HexValue(t[0]) : HexValue(t[0]) * 16 + HexValue(t[1]));
    t.remove(0, n);
    return true;
}

// A "0x" item of `digits` hexadecimal digits (4 or 8) at the start: 1 taken, 0 none
// there, -1 invalid.
int WideItem(QString& t, int digits, uint32_t* out)
{
    // Works on a copy, so that on 0 or -1 the caller's text is intact and can be tried as a
    // narrower item.
    QString s = t;
    SkipBlanks(s);
    if (s.startsWith(QStringLiteral("0x0x")))
        s.remove(0, 2);
    if (!s.startsWith(QStringLiteral("0x")))
        return 0;
    s.remove(0, 2);
    int k = 0;
    while (k < s.size() && s[k] != u' ' && !s.mid(k).startsWith(QStringLiteral("0x")))
        ++k;
    // Too few digits is no error, just a different width; surplus digits stay in the text.
    // "0x12345" read with 4 digits gives 0x1234 and leaves "5".
    if (k < digits)
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        if (!IsHex(s[i]))
            return -1;
        v = v * 16 + uint32_t(HexValue(s[i]));
    }
    *out = v;
    t = s.mid(digits);
    return 1;
}

} // namespace

QByteArray ServiceEnterBlock() { return ServiceBlock(1); }
QByteArray ServiceLeaveBlock() { return ServiceBlock(0); }
QByteArray ReadParametersBlock() { return Block({cmdParameters, 0}); }
QByteArray WriteParametersBlock(uint8_t microphone, uint8_t language, uint8_t contrast, bool history)
{
    return Block({cmdParameters, 1, microphone, language, contrast, history ? 1 : 0});
}
QByteArray ReadContrastBlock() { return Block({cmdContrast, 0}); }
// The second byte is 0 for a read, so a step has to be nonzero: 1 for up, 0xFF for down.
QByteArray ContrastStepBlock(bool up) { return Block({cmdContrast, up ? 1 : 0xFF}); }
QByteArray ReadSerialBlock() { return Block({cmdSerial, 0}); }
QByteArray WriteSerialBlock(uint16_t serial, uint16_t year)
{
    QByteArray b = Block({cmdSerial, 1});
    PutLe16(b, serial);
    PutLe16(b, year);
    return b;
}
QByteArray ReadClockBlock() { return Block({cmdClock, 0}); }
QByteArray FlashReadBlock(uint16_t page, uint16_t address, uint16_t size)
{
    QByteArray b(1, char(cmdFlash));
    PutLe16(b, page);
    PutLe16(b, address);
    PutLe16(b, size);
    return b;
}

bool ReadFlashEntry(const QString& text, int* value, bool* hex)
{
    bool ok = false;
    // Plain digits are read as decimal first, so "12" is 12 while "0x12" and "$12" are 18. Text
    // such as "1A" fails here and falls through to hexadecimal, giving 26.
    if (!text.startsWith(QStringLiteral("0x")) && !text.isEmpty() && text[0].isDigit()) {
        const int v = text.toInt(&ok, 10);
        if (ok) {
            *value = v;
            *hex = false;
            return true;
        }
    }
    QString t = text;
    if (t.startsWith(QStringLiteral("0x")))
        t.remove(0, 2);
    if (t.startsWith(QLatin1Char('$')))
        t.remove(0, 1);
    const int v = t.toInt(&ok, 16);
    if (!ok || t.isEmpty())
        return false;
    *value = v;
    *hex = true;
    return true;
}

bool FlashEntriesInRange(int page, int address, int size)
{
    // Subtracting the address, already known to be below the page size, avoids the overflow that
    // address + size could hit with huge entries.
    return page >= 0 && page < kFlashPages && address >= 0 && address < kFlashPageSize && size >= 1 &&
           size <= kFlashPageSize - address;
}

std::array<QString, 7> FlashReadout(const QByteArray& bytes, bool bigEndian)
{
    const int n = int(std::min<qsizetype>(bytes.size(), 4));
    auto value = [&](int width) {
        uint32_t v = 0;
        for (int i = 0; i < width; ++i) {
            // Takes the most significant byte first. Bytes 01 02 give 258 in big-endian order and
            // 513 otherwise. The caller must make sure that `width` bytes exist.
            const uint8_t b = uint8_t(bytes[bigEndian ? i : width - 1 - i]);
            v = (v << 8) | b;
        }
        return v;
    };
    std::array<QString, 7> r;
    const QString bar = QStringLiteral(" | ");
    r[0] = n >= 1 ? QStringLiteral(" ") + QString::number(int8_t(uint8_t(bytes[0]))) : QString();
    r[1] = n >= 1 ? bar + QString::number(uint8_t(bytes[0])) : QStringLiteral(" |");
    r[2] = n >= 2 ? bar + QString::number(int16_t(value(2))) : QStringLiteral(" |");
    r[3] = n >= 2 ? bar + QString::number(uint16_t(value(2))) : QStringLiteral(" |");
    r[4] = n >= 4 ? bar + QString::number(int32_t(value(4))) : QStringLiteral(" |");
    r[5] = n >= 4 ? bar + QString::number(value(4)) : QStringLiteral(" |");
    if (n >= 4) {
        const uint32_t u = value(4);
        float f = 0;
        // Copies the bit pattern instead of converting the number, so the four bytes are shown as
        // a float.
        std::memcpy(&f, &u, 4);
        if (u == 0)
            r[6] = bar + QStringLiteral("0");
        else if (!std::isfinite(f))
            r[6] = bar + QStringLiteral("-------");
        else
            r[6] = bar + QString::number(double(f), 'e', 6);
    } else {
        r[6] = QStringLiteral(" |");
    }
    return r;
}

bool ParseRawCommand(const QString& text, uint8_t* command)
{
    // Only the first item counts; whatever follows it is ignored.
    QString t = text;
    return ByteItem(t, command);
}

bool ParseRawData(const QString& text, QByteArray* bytes)
{
    QString t = text;
    while (t.endsWith(u' '))
        t.chop(1);
    QByteArray out;
    for (;;) {
        SkipBlanks(t);
        if (t.isEmpty())
            break;
        uint32_t v = 0;
        // The widest form must be tried first: "0x12345678" would also pass as a 4-digit item,
        // splitting into 0x1234 and the loose bytes 56 and 78.
        const int wide32 = WideItem(t, 8, &v);
        if (wide32 < 0)
            return false;
        if (wide32 > 0) {
            PutLe32(out, v);
            continue;
        }
        const int wide16 = WideItem(t, 4, &v);
        if (wide16 < 0)
            return false;
        if (wide16 > 0) {
            PutLe16(out, uint16_t(v));
            continue;
        }
        uint8_t b = 0;
        if (!ByteItem(t, &b))
            return false;
        out.append(char(b));
    }
    *bytes = out;
    return true;
}

} // namespace rtm6x
