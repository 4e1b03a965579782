#pragma once
// Shared records around data units: band limits, memory cells, picture indexes,
// sound files and entries, sound users, statistics state, level limits.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace ziruvav {

// One level (tenths of dB, 0x8000 none) per band and one for the Total.
using TLimitArray = std::vector<int16_t>;
// Meter memory cells (zero-based) a data unit came from.
using TCellIndexesArray = std::vector<uint16_t>;
// Indexes into the owning measurement object's pictures.
using TPictureIndexes = std::vector<int32_t>;

// One sound entry of a history (30 bytes in files: uint16 file index, int64 start in
// the history in ms, int64 start in the sound file, int64 length, uint32 flag word of
// the wave player saying how start and length count).
struct TWaveData {
    uint16_t fileIndex = 0;
    int64_t start = 0;
    int64_t fileStart = 0;
    int64_t length = 0;
    uint32_t flags = 0;
    bool operator==(const TWaveData&) const = default;
};
using TWaveDataArray = std::vector<TWaveData>;
constexpr int WaveDataRecordSize = 30;

// One item of a unit's sound file list: the file name (bare or with its folder) and
// the average byte rate of its wave data (bytes per second).
struct TSoundFile {
    QString name;
    int32_t byteRate = 0;
    bool operator==(const TSoundFile&) const = default;
};
using TSoundFileList = std::vector<TSoundFile>;

// One user of a shared sound file: full file name, the object tree node (an opaque
// handle of the main window's tree, may be null) and the user's data id.
struct TWaveCntRec {
    QString fileName;
    const void* node = nullptr;
    int32_t dataId = 0;
};
using TWaveCntArray = std::vector<TWaveCntRec>;

// State of the two statistics charts (7 bytes in files: a byte, three int16).
struct TStatisticsState {
    uint8_t mode = 0;
    int16_t values[3] = {-1, -1, -1};
    bool operator==(const TStatisticsState&) const = default;
};

// Four pairs (under, over) of level limits in hundredths of a dB, 0x8000 unset.
using TLevelLimits = std::array<int16_t, 8>;
constexpr int LevelLimitPairs = 4;

} // namespace ziruvav
