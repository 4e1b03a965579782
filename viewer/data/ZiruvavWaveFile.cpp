#include "ZiruvavWaveFile.h"

#include <QtEndian>
#include <cstring>

namespace ziruvav {

namespace {

bool ReadExact(QIODevice* s, char* buf, qint64 n) { return s->read(buf, n) == n; }

} // namespace

int64_t FindWaveData(QIODevice* stream, TWaveHeader& header, bool& error)
{
    error = true;
    if (!stream || !stream->isReadable() || !stream->seek(0))
        return -1;
    const qint64 size = stream->size();
    char riff[12];
    if (!ReadExact(stream, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return -1;
    TWaveHeader h;
    bool haveFormat = false;
    qint64 pos = 12;
    for (;;) {
        char chunk[8];
        if (!stream->seek(pos) || !ReadExact(stream, chunk, 8))
            return -1;
        const quint32 len = qFromLittleEndian<quint32>(chunk + 4);
        pos += 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return -1;
            h.DataSize = len;
            header = h;
            error = false;
            return pos;
        }
        if (qint64(len) > size - pos)
            return -1;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (len < 16)
                return -1;
            char f[16];
            if (!ReadExact(stream, f, 16))
                return -1;
            h.FormatTag = qFromLittleEndian<quint16>(f);
            h.Channels = qFromLittleEndian<quint16>(f + 2);
            h.SamplesPerSec = qFromLittleEndian<quint32>(f + 4);
            h.AvgBytesPerSec = qFromLittleEndian<quint32>(f + 8);
            h.BlockAlign = qFromLittleEndian<quint16>(f + 12);
            h.BitsPerSample = qFromLittleEndian<quint16>(f + 14);
            haveFormat = true;
        }
        // Chunks are padded to an even length.
        pos += qint64(len) + (len & 1);
    }
}

} // namespace ziruvav
