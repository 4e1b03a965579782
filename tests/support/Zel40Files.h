#pragma once
// Bytes of little-endian fields, and ZEL-40 measurement and history files (".ZLM",
// ".ZLH") built byte by byte: for the import of the viewer and for the media of the
// simulated ZEL-40.
#include <QByteArray>
#include <cstdint>
#include <cstring>

namespace zeltest {

inline void U8(QByteArray& b, int v) { b.append(char(uint8_t(v))); }
inline void U16(QByteArray& b, int v)
{
    U8(b, v & 0xFF);
    U8(b, (v >> 8) & 0xFF);
}
inline void U32(QByteArray& b, uint32_t v)
{
    U16(b, int(v & 0xFFFF));
    U16(b, int(v >> 16));
}
inline void F32(QByteArray& b, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(b, u);
}
inline void Str(QByteArray& b, const char* s)
{
    b.append(s);
    b.append('\0');
}

// A ZEL-40 file: kind 0 measurement, 1 history; mode 0..3. settings and data are
// given whole; the header gets the start 2024-05-06 07:08:09 and the range byte.
struct Zel40File {
    int kind = 0;
    int mode = 1;
    QByteArray version = "1.02";
    QByteArray name = "ZEL-40";
    QByteArray serial = "0012/345";
    int range = 0;
    QByteArray settings; // filled by Defaults when empty
    QByteArray comment = "field";
    QByteArray data;
    int64_t dataOffsetShift = 0; // added to the true data offset

    QByteArray Build() const
    {
        static const int measSet[4] = {26, 17, 17, 16}, histSet[4] = {33, 21, 21, 20};
        QByteArray b(kind == 0 ? "ZEL-40 meas" : "ZEL-40 hist");
        b.append('\0');
        Str(b, version);
        Str(b, name);
        Str(b, serial);
        QByteArray header;
        for (int v : {9, 8, 7, 6, 5})
            U8(header, v);
        U16(header, 2024);
        U16(header, 9400);  // calibrator level
        U16(header, -20);   // free field
        U16(header, 125);   // factor
        U8(header, 0);      // A
        for (int v : {1, 2, 3, 4, 5})
            U8(header, v);
        U16(header, 2024);
        U8(header, range);
        if (kind == 0)
            U32(header, 3600);
        U8(header, mode);
        QByteArray set = settings;
        const int want = kind == 0 ? measSet[mode] : histSet[mode];
        set.resize(want, '\0');
        QByteArray tail = comment;
        tail.append('\0');
        const int64_t offset = b.size() + 4 + header.size() + set.size() + tail.size() + dataOffsetShift;
        U32(b, uint32_t(offset));
        b += header + set + tail;
        if (dataOffsetShift > 0)
            b.append(QByteArray(int(dataOffsetShift), 'x'));
        if (dataOffsetShift >= 0)
            b += data;
        else
            b += data;
        return b;
    }
};

// The data and the settings (level range low..high) of a ZEL-40 measurement in mode 1.
inline QByteArray Mode1Data()
{
    QByteArray d(68, '\0');
    auto put = [&](int off, int16_t v) {
        d[off] = char(v & 0xFF);
        d[off + 1] = char((uint16_t(v) >> 8) & 0xFF);
    };
    put(1, 9446);
    put(5, -32768);
    put(9, 32767);
    put(13, -9446);
    d[41] = 1;
    return d;
}

inline QByteArray Mode1Settings(int16_t low, int16_t high)
{
    QByteArray s(17, '\0');
    s[4] = 1;
    s[5] = char(low & 0xFF);
    s[6] = char((low >> 8) & 0xFF);
    s[7] = char(high & 0xFF);
    s[8] = char((high >> 8) & 0xFF);
    for (int i = 9; i < 17; i += 2) {
        s[i] = 0;
        s[i + 1] = char(0x80);
    }
    return s;
}

} // namespace zeltest
