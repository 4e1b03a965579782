#pragma once
// Finding the sound data of a RIFF WAVE file.
#include <QIODevice>
#include <cstdint>

namespace ziruvav {

// The wave format of a "fmt " chunk.
struct TWaveFormat {
    uint16_t FormatTag = 0;       // 1 PCM
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    uint16_t ExtraSize = 0;       // bytes of the format's extension
};

// The wave player's flag word, also kept with each sound event: what the source is,
// what positions count from and in what unit.
enum : uint32_t {
    WaveSourceFile = 0x1,        // a file name; the player opens and owns the file
    WaveSourceStream = 0x2,      // a stream that stays the caller's
    WaveDataRelative = 0x100,    // from the first sample byte
    WaveFileRelative = 0x200,    // from the start of the file (bytes only)
    WaveUnitBytes = 0x10000,
    WaveUnitSamples = 0x20000,   // sample frames (times the block align)
    WaveUnitMs = 0x40000,        // milliseconds (times the byte rate / 1000, rounded)
    WaveSourceBits = WaveSourceFile | WaveSourceStream,
    WaveRelativeBits = WaveDataRelative | WaveFileRelative,
    WaveUnitBits = WaveUnitBytes | WaveUnitSamples | WaveUnitMs,
};

constexpr uint16_t WaveFormatPcm = 1;
constexpr uint16_t WaveFormatFloat = 3;

// The head of a wave file in the order of the file: the RIFF header, the "fmt "
// chunk's header and format, and the last chunk header read (after a successful walk
// that of the "data" chunk).
struct TWaveFileHeader {
    char RiffId[4] = {};
    uint32_t RiffSize = 0;
    char WaveId[4] = {};
    char FmtId[4] = {};
    uint32_t FmtSize = 0;
    TWaveFormat Format;
    char ChunkId[4] = {};
    uint32_t ChunkSize = 0;
};

// Reads the RIFF header ("RIFF", size, "WAVE"), the "fmt " chunk that follows it and
// then the chunks up to the "data" chunk, each skipped by its size and pad byte. The
// result is the offset of the first sample byte, with the stream left there. A missing
// stream, a short read, another layout, a format chunk shorter than 14 bytes, no
// channels, no block align, no sample rate or no byte rate, or no "data" chunk fail:
// the result is -1 and failed is set. A 14-byte format chunk (without bits per sample)
// gets its bits per sample from the byte rate.
int64_t FindWaveData(QIODevice* stream, TWaveFileHeader& header, bool& failed);
// FindWaveData's result alone (-1 when the stream is no readable wave file).
int64_t WaveDataOffset(QIODevice* stream);

} // namespace ziruvav
