#pragma once
// Finding the sound data of a RIFF WAVE file.
#include <QIODevice>
#include <cstdint>

namespace ziruvav {

// The format fields of a wave file's "fmt " chunk and the size of its "data" chunk.
struct TWaveHeader {
    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    uint32_t DataSize = 0;
};

// Reads from the stream's start the RIFF header ("RIFF", size, "WAVE"), the "fmt "
// chunk and the chunks up to the "data" chunk; the result is the byte offset at
// which the sound data begin. When the stream is none or the structure is not found
// (no "fmt " before "data", a chunk past the end), the result is -1 and error is set.
int64_t FindWaveData(QIODevice* stream, TWaveHeader& header, bool& error);

} // namespace ziruvav
