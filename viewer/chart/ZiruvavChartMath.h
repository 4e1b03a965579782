#pragma once
// The chart's arithmetic, free of widgets: the chart data built from a block of
// records (band columns, energetic Totals, the summary spectrum of a band history),
// the values between the cursors, exposure levels and doses, the steps of the dB and
// time scales, the zoom steps and the note boxes of sound events.
//
// Levels are int16 tenths of a dB (-32768 unset, 32767 overload). Neither unset nor
// overload adds energy to a sum, and neither counts in the divisor of an average.
#include <QString>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "ZiruvavBlock.h"

namespace ziruvav {

// Nearest integer, halves to even; values beyond the int range are cut to it.
inline int RoundInt(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(std::nearbyint(x));
}

// A column of levels where they lie: value k (0 <= k < Count) at Base + k * Step bytes,
// a little-endian int16; any other k is unset.
struct TLevelColumn {
    const uint8_t* Base = nullptr;
    int64_t Step = 2;
    int64_t Count = 0;
    int16_t At(int64_t k) const
    {
        return (k >= 0 && k < Count) ? GetI16(Base + k * Step) : int16_t(-32768);
    }
};

// One series of the chart: the levels of one parameter. A spectrum keeps its values; a
// history reads its records' levels from the block the chart reads (nothing is copied)
// and keeps what it computed: the Totals of the records and the summary spectrum.
// Elements are numbered as the chart reads them: a band history has (records + 1)
// rows of (bands + 1) values, record r's band column j at r * (bands + 1) + j, the
// Total last in each row, the summary row last; a history of single values has one
// value per record.
class TSingleData {
public:
    TSingleData() = default;
    TSingleData(std::initializer_list<int16_t> values) : stored_(values), size_(values.size()) {}
    explicit TSingleData(std::vector<int16_t> values) : stored_(std::move(values)), size_(stored_.size()) {}
    // A history of single values: the level at `offset` in each record.
    static TSingleData OfRecords(const uint8_t* firstRecord, int recordSize, int64_t inside, int64_t count,
                                 int offset);
    // A band history: the columns' offsets in a record, the records' Totals and the
    // summary row (bands + 1 values).
    static TSingleData OfBandRecords(const uint8_t* firstRecord, int recordSize, int64_t inside, int64_t count,
                                     std::vector<int> columnOffsets, std::vector<int16_t> totals,
                                     std::vector<int16_t> summary);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int16_t operator[](size_t i) const;
    // The records' levels of a column (the band columns, then the Total; 0 for a series
    // of single values; a spectrum's values as one column).
    TLevelColumn Column(int column) const;
    std::vector<int16_t> Values() const;
    bool operator==(const TSingleData& other) const;
    // The block was copied anew with the same records: read them there.
    void Rebase(const uint8_t* firstRecord) { if (firstRecord_) firstRecord_ = firstRecord; }

private:
    std::vector<int16_t> stored_;          // every value of a spectrum; the Totals of a band history
    std::vector<int16_t> summary_;
    std::vector<int> offsets_;             // band columns' (or the value's) offsets in a record
    const uint8_t* firstRecord_ = nullptr;
    int recordSize_ = 0;
    int64_t inside_ = 0;                   // records that lie wholly in the block
    int64_t records_ = 0;
    bool bands_ = false;
    size_t size_ = 0;
};
using TMultiData = std::vector<TSingleData>;

// What the chart data are built from: the block the chart reads (a measurement record,
// or a history header with its records) and the use of its bands.
struct TSeriesSource {
    const uint8_t* Block = nullptr;
    int64_t Size = 0;
    bool History = false;
    int BlockType = 0;
    int32_t RecordCount = 0;           // records of the block (histories)
    int ParameterCount = 0;            // series to build
    std::vector<uint8_t> BandUse;      // per band, non-zero in use (band data)
    bool ShowSkipped = false;          // bands out of use get a column too
};

// Bands of a block type (9 octave, 29 third-octave, else 0).
int ChartBandCount(int blockType);
// True for the octave and third-octave types 1, 2, 6, 7.
inline bool IsBandType(int blockType)
{
    return blockType == 1 || blockType == 2 || blockType == 6 || blockType == 7;
}
// Stored bands that get a column, in order.
std::vector<int> ShownBandColumns(const TSeriesSource& src);
// Series of a spectrum measurement: 3 (2 for block type 2), each C + 1 long (the shown
// bands, then the Total of the bands in use).
int SpectrumSeriesCount(int blockType);
// The summary of a band-history parameter is an energy average (the equivalent level:
// code 3 for block type 1, code 2 for the other band types), else the maximum.
bool BandSummaryIsAverage(int blockType, int code);
// Builds the chart data. Records and levels that lie outside the block give unset
// levels (and count as not in use).
TMultiData BuildChartSeries(const TSeriesSource& src);
// The energetic sum in tenths of a dB of the levels, through the table of energies;
// unset without any set level.
int16_t EnergeticSum(const int16_t* levels, int count, const std::vector<bool>* use = nullptr);

// ---- Values between the cursors --------------------------------------------------
enum class TSpanKind { Minimum, Maximum, Average };
// The readout of a parameter code of a history of a single value per record (block
// types 0, 3, 5, 8) and of a band history (1, 2, 6, 7).
TSpanKind SpanKindOf(int blockType, int code);

struct TSpanValue {
    bool Valid = false;     // at least one used record between the cursors
    int16_t Level = -32768; // minimum, maximum, or the average rounded to tenths
    double AverageDb = -3276.8; // the average in dB (unset: -3276.8)
    int UsedRecords = 0;    // records in use between the cursors
    int SetLevels = 0;      // of which with a set level (the divisor of the average)
};
// Over the shown records p..q of a column, only records for which used(k) holds.
TSpanValue SpanValue(const TLevelColumn& column, int p, int q, TSpanKind kind, const std::function<bool(int)>& used);

// ---- Exposure and dose ------------------------------------------------------------
// Sound exposure level of an equivalent level over T milliseconds (unset: NaN).
double SoundExposureLevel(double leqDb, double tMs);
// The exposure level normalised to 8 hours for an exposure time of T seconds.
double ExposureLevel8h(double leqDb, double tSeconds);
// Noise dose in Pa^2 h of an equivalent level over T milliseconds; 0 when unset.
double DoseOfSpan(double leqDb, double tMs);
// The same for an exposure time of T seconds.
double DoseForTime(double leqDb, double tSeconds);
// Whole seconds of an exposure time given in days (whole days, hours, minutes, seconds).
int64_t ExposureSeconds(double days);
// The markup text of a dose unit for a step (a power of 1000, clamped to -8..8).
QString DoseUnitText(int step);
// A level in dB that is set when written in tenths.
bool IsDbSet(double db);

// ---- Scales -------------------------------------------------------------------------
struct TDbScaleSteps {
    int Step = 1;        // S, tenths of a dB between major ticks
    bool Fifths = false, FifthsLabelled = false;
    bool Halves = false, HalvesLabelled = false;
    bool Tenths = false, TenthsLabelled = false;
};
// pixelsPerDb s, text height t.
TDbScaleSteps DbScaleSteps(double pixelsPerDb, int textHeight);
// Samples between the labels of the time scale: least label distance m pixels at z
// pixels per sample, record interval in ms.
int TimeLabelStep(int leastDistance, double pixelsPerSample, uint32_t intervalMs);

// ---- Zoom ---------------------------------------------------------------------------
// Zoom in: by the square root of 2; a fit zoom starts from the zoom in effect when one
// is known (layoutValid), else stays.
double ZoomInStep(double zoom, bool layoutValid, double zoomInEffect);
// Zoom out: divided by the square root of 2 (a fit zoom stays negative).
double ZoomOutStep(double zoom);

// ---- Note boxes -----------------------------------------------------------------------
struct TNoteBox {
    int32_t Left = 0;
    int32_t Right = 0;  // exclusive
    int32_t Event = 0;  // index of the sound event
};
// Index of the box that holds x, else -(insertion position) - 1; -1 with no boxes or
// x outside plotLeft..plotRight.
int NoteBoxAt(const std::vector<TNoteBox>& boxes, int x, int plotLeft, int plotRight);
// Sound event of the box that holds x or of the next box to its right; -1 without boxes
// or beyond the last; x outside the plot gives the first box's event.
int SoundEventAt(const std::vector<TNoteBox>& boxes, int x, int plotLeft, int plotRight);

} // namespace ziruvav
