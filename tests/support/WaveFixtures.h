#pragma once
// Small RIFF WAVE files for the tests: a format chunk of any size, chunks with their
// pad byte, sample data.
#include <QByteArray>
#include <QtEndian>
#include <cstdint>

namespace wavefixture {

struct Format {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;
    uint32_t byteRate = 0;   // 0: rate x align
    uint16_t align = 0;      // 0: channels x bits / 8
    uint32_t fmtSize = 16;   // 14 (no bits per sample), 16, 18 ...
    uint16_t extraSize = 0;
};

inline QByteArray U16(uint16_t v)
{
    char b[2];
    qToLittleEndian<quint16>(v, b);
    return QByteArray(b, 2);
}
inline QByteArray U32(uint32_t v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    return QByteArray(b, 4);
}

// A chunk: identifier, size, body and a pad byte when the size is odd.
inline QByteArray Chunk(const char* id, const QByteArray& body)
{
    QByteArray c = QByteArray(id, 4) + U32(uint32_t(body.size())) + body;
    if (body.size() & 1)
        c.append('\0');
    return c;
}

inline QByteArray FmtBody(const Format& f)
{
    const uint16_t align = f.align ? f.align : uint16_t(f.channels * f.bits / 8);
    const uint32_t byteRate = f.byteRate ? f.byteRate : f.rate * align;
    QByteArray b = U16(f.tag) + U16(f.channels) + U32(f.rate) + U32(byteRate) + U16(align)
                   + U16(f.bits) + U16(f.extraSize);
    b.resize(qsizetype(f.fmtSize), '\0');
    return b;
}

inline QByteArray Riff(const QByteArray& chunks)
{
    return QByteArray("RIFF") + U32(uint32_t(chunks.size() + 4)) + QByteArray("WAVE") + chunks;
}

// "fmt ", the chunks given, then "data".
inline QByteArray Wave(const Format& f, const QByteArray& data, const QByteArray& before = {})
{
    return Riff(Chunk("fmt ", FmtBody(f)) + before + Chunk("data", data));
}

// 16-bit little-endian samples.
inline QByteArray Samples16(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b += U16(uint16_t(int16_t(v)));
    return b;
}

} // namespace wavefixture
