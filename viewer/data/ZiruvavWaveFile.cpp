/*
 * Finds where the sample bytes of a RIFF/WAVE stream begin and collects the header fields on the
 * way. The fields go into a local record that is copied out only on success, so header stays
 * untouched when -1 is returned. The stream must be seekable, and its position is moved; after
 * success it stands at the returned offset. WaveDataOffset is the same search without the fields.
 */
#include "ZiruvavWaveFile.h"

#include <QtEndian>
#include <cstring>

namespace ziruvav {

namespace {

bool ReadExact(QIODevice* s, char* buf, qint64 n) { return s->read(buf, n) == n; }

} // namespace

int64_t FindWaveData(QIODevice* stream, TWaveFileHeader& header, bool& failed)
{
    // Set before the first test so that every early return reports failure.
    failed = true;
    if (!stream || !stream->isReadable() || !stream->seek(0))
        return -1;
    const qint64 size = stream->size();
    TWaveFileHeader h;

    char riff[12];
    if (!ReadExact(stream, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return -1;
    std::memcpy(h.RiffId, riff, 4);
    h.RiffSize = qFromLittleEndian<quint32>(riff + 4);
    std::memcpy(h.WaveId, riff + 8, 4);

    char fmt[8];
    if (!ReadExact(stream, fmt, 8) || std::memcmp(fmt, "fmt ", 4) != 0)
        return -1;
    std::memcpy(h.FmtId, fmt, 4);
    h.FmtSize = qFromLittleEndian<quint32>(fmt + 4);
    // The old format record has no bits per sample: 14 bytes at least.
    if (h.FmtSize < 14 || qint64(h.FmtSize) > size - 20)
        return -1;
    char f[18] = {};
    // At most 18 bytes are read; the rest of a longer record is passed over by the seek to pos
    // below. A shorter one leaves zeros in f.
    const int formatBytes = h.FmtSize < 18 ? int(h.FmtSize) : 18;
    if (!ReadExact(stream, f, formatBytes))
        return -1;
    TWaveFormat& w = h.Format;
    w.FormatTag = qFromLittleEndian<quint16>(f);
    w.Channels = qFromLittleEndian<quint16>(f + 2);
    w.SamplesPerSec = qFromLittleEndian<quint32>(f + 4);
    w.AvgBytesPerSec = qFromLittleEndian<quint32>(f + 8);
    w.BlockAlign = qFromLittleEndian<quint16>(f + 12);
    // Also guards the divisions by SamplesPerSec and Channels below.
    if (w.Channels == 0 || w.BlockAlign == 0 || w.SamplesPerSec == 0 || w.AvgBytesPerSec == 0)
        return -1;
    // Without the field the sample width follows from the rates: 176400 / 44100 / 2 * 8 = 16 bits.
    if (h.FmtSize < 16)
        w.BitsPerSample = uint16_t(w.AvgBytesPerSec / w.SamplesPerSec / w.Channels * 8);
    else
        w.BitsPerSample = qFromLittleEndian<quint16>(f + 14);
    w.ExtraSize = h.FmtSize >= 18 ? qFromLittleEndian<quint16>(f + 16) : 0;

    // The chunks after the format, each by its size with the pad byte of an odd size.
    qint64 pos = 20 + qint64(h.FmtSize) + (h.FmtSize & 1);
    // A 16-byte format record puts the first chunk header at 36, so data directly after it starts
    // at 44. Each round moves pos on by at least 8, so the search ends at "data" or at the end of
    // the stream. The 64-bit sum cannot wrap on a large 32-bit ChunkSize.
    for (;;) {
        char chunk[8];
        if (pos >= size || !stream->seek(pos) || !ReadExact(stream, chunk, 8))
            return -1;
        std::memcpy(h.ChunkId, chunk, 4);
        h.ChunkSize = qFromLittleEndian<quint32>(chunk + 4);
        pos += 8;
        if (std::memcmp(chunk, "data", 4) == 0)
            break;
        // A chunk of 5 bytes takes up 6; without the pad byte the next id would be read one byte
        // early.
        pos += qint64(h.ChunkSize) + (h.ChunkSize & 1);
    }
    header = h;
    failed = false;
    return pos;
}

int64_t WaveDataOffset(QIODevice* stream)
{
    TWaveFileHeader header;
    bool failed = true;
    return FindWaveData(stream, header, failed);
}

} // namespace ziruvav
