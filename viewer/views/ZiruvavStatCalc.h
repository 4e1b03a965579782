#pragma once
// Level statistics of one parameter of a history: the cumulative level distribution
// (per mille of the samples at or above each 0.1 dB step), the level histogram (per
// mille of the samples in each 1-dB bin), the raw counts per 0.1 dB and the statistical
// levels L1 ... L99; with the scales, the cursor arithmetic and the texts of the
// statistics charts. No widgets: the statistics view and its chart panes build on it.
//
// Levels are tenths of a dB (0x8000 unset, 0x7FFF overload). Per-mille values use
// 0x8000 as their no-value mark too (no sample counted). Unset samples count nowhere;
// an overload counts as a level above the viewing range.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "ZiruvavData.h"

namespace ziruvav {

constexpr int16_t PerMilleNone = static_cast<int16_t>(-32768);
// Targets of L1, L5, L10, L50, L90, L95, L99 in per mille.
inline constexpr int16_t PercentileTargets[7] = {10, 50, 100, 500, 900, 950, 990};

struct TPercentileEntry {
    int32_t Index = -1;     // position in the cumulative curve, -1 not found
    int32_t PerMille = 0;   // the target
    bool operator==(const TPercentileEntry&) const = default;
};

// What one computation reads: the records (header and records, as TData::ViewBlock
// gives them), the block type, the parameter and the band.
struct TStatSource {
    const uint8_t* Block = nullptr;
    qint64 Size = 0;
    int32_t RecordCount = 0;
    int BlockType = 0;
    int ParameterCount = 0;
    int ParameterIndex = -1;          // position among the registered parameters
    int StoredBand = -1;              // spectra: the stored band, -1 the Total
    std::vector<uint8_t> BandsInUse;  // spectra: nonzero for each stored band in use
};

struct TLevelStatistics {
    int32_t LowDb = 15;
    int32_t HighDb = 95;
    std::vector<int16_t> Cumulative;  // (HighDb - LowDb) x 10 + 1 per-mille values
    std::vector<int16_t> Histogram;   // HighDb - LowDb + 1 per-mille values
    std::vector<uint32_t> Counts;     // (HighDb - LowDb) x 10 + 1 counts per 0.1 dB
    uint32_t CountedSamples = 0;
    int32_t CumulativeMax = PerMilleNone;
    int32_t CumulativeMin = PerMilleNone;
    int32_t HistogramMax = PerMilleNone;
    std::vector<TPercentileEntry> Percentiles;   // the seven statistical levels
};

// Whether the source has a distribution at all: a block type with levels (not 4, not
// above 8) and a registered parameter whose level lies inside the record.
bool HasDistribution(const TStatSource& source);

// The sample level of one record (status byte first) of record size `recordSize`;
// unset when the source has no distribution. The Total of a spectrum is the energetic
// sum of the set levels of the bands in use, unset when no band level is set.
int16_t SampleLevel(const TStatSource& source, const uint8_t* record, int recordSize);

// One pass over the records: skipped records (status bit 7) and records that do not lie
// wholly inside the block are not read. lowDb and highDb (whole dB, low < high) give the
// viewing range. `repaint`, when given, is called once when the pass has taken 10 ms
// while it has not passed 2 % of the records.
TLevelStatistics ComputeLevelStatistics(const TStatSource& source, int lowDb, int highDb,
                                        const std::function<void()>& repaint = {});

// round(count / total x 1000), halves to even; the no-value mark when total is 0.
int16_t PerMille(uint64_t count, uint64_t total);

// Index into the curve at which it reaches the target (per mille), -1 when it does not:
// the first exact hit, else the nearer end of the first step that passes it (the lower
// level on a tie). Signed 16-bit comparisons.
int32_t FindPercentile(const std::vector<int16_t>& curve, int16_t target);

// Top of the percent scale for the largest per-mille value (kind 0 cumulative, 1
// histogram): the histogram rounds up to its second digit, the cumulative chart keeps
// the value on screen and rounds up to the next whole per cent on paper. Without
// printing *gridStep gets the grid step (per mille, at least 1).
uint16_t NiceScale(uint16_t value, int kind, bool printing, uint16_t* gridStep = nullptr);

// The dB axis of a drawing: major step (dB), and whether the 5-dB marks are drawn and
// labelled and the dotted 1-dB lines drawn.
struct TDbAxis {
    int Major = 10;
    bool Fives = false;
    bool FivesLabelled = false;
    bool Ones = false;
    bool operator==(const TDbAxis&) const = default;
};
TDbAxis DbAxisSteps(double pxPerDb, int lineWidth, int highTextWidth, int rangeDb);

// The percent axis: major step in per mille, half and tenth steps drawn and labelled,
// and whether labels keep one decimal.
struct TPercentAxis {
    int Major = 100;
    bool Halves = false;
    bool HalvesLabelled = false;
    bool Tenths = false;
    bool TenthsLabelled = false;
    bool OneDecimal = false;
    bool operator==(const TPercentAxis&) const = default;
};
TPercentAxis PercentAxisSteps(int gridStep, double pxPerPercent, int textHeight, int scaleTop);
// A label of the percent axis (per cent): one decimal, or the shortest form ("10", "12,5").
QString PercentLabelText(double percent, bool oneDecimal);

// Levels and per cent with one decimal and the system's decimal separator ("45,3").
QString StatValueText(double value);
// The value of a statistical level: "45,3dB" (LowDb + Index x step), "---" not found.
QString PercentileValueText(const TPercentileEntry& entry, int lowDb, int highDb, size_t curveLength);
// The share between the histogram cursors: the samples whose 0.1-dB counts lie from the
// first cursor's bin to the second's (both whole-dB indexes), as "12,5%". Empty when a
// cursor is missing or no sample was counted.
QString BetweenPercentText(const std::vector<uint32_t>& counts, uint32_t countedSamples, int cursor1,
                           int cursor2);

// A cursor edit's text read as a number: "," and "." both stand for the decimal
// separator, characters other than digits and "-" are dropped. Empty gives true with
// *empty set; a text that is no number gives false.
bool ParseCursorText(const QString& text, double* value, bool* empty);

// Level (dB) of a curve index, and the index of a level for a curve of `length` points
// from lowDb to highDb.
double IndexLevel(int index, int lowDb, int highDb, size_t length);
int LevelIndex(double db, int lowDb, int highDb, size_t length);

// ---- The choices of the statistics view -------------------------------------------------
// One entry of the parameter list: its text ("L" + name) and the parameter it stands for.
struct TParameterEntry {
    QString Text;
    int Parameter = 0;
};
// The registered parameters of a history with a name, in record order.
std::vector<TParameterEntry> ParameterEntries(TData& unit);
// Whether the unit is a spectrum history (block types 1, 2, 6, 7) and its band count.
bool IsBandType(int blockType);
int BandsOfType(int blockType);
// The band list entry of a stored band (the Total entry, entryCount - 1, for the Total,
// other units or a negative band; a band no longer in use gives the band in use before
// it), and the stored band of an entry (-1 for the Total or none).
int BandEntryOfStored(TData* unit, int storedBand, int entryCount);
int StoredBandOfEntry(TData* unit, int entry, int entryCount);
// Top of the measuring range of a parameter code (whole dB): peak parameters (7, 15)
// take the overload limit rounded up to 5 dB.
int MeasureHighDbOf(TData& unit, int parameterCode);

} // namespace ziruvav
