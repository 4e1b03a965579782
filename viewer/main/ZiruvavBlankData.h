#pragma once
// Blank data made by hand in the new-data wizard: a measurement record or a history in
// the raw block layout of the meters (ZiruvavBlock.h) whose levels are all unset
// (0x8000), with the description and the meter text the new unit is filed with.
// Plain functions of the wizard's settings, without widgets.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace ziruvav {

// What the wizard chose, as far as the block needs it.
struct TBlankSettings {
    uint8_t Mode = 0;            // block type: 0 meter, 1 octave, 2 third octave, 3 infra G
    int WeightingButton = 1;     // 1, 2 or 3: the first, second or third weighting button
    bool Fast = false;           // FAST ticked (counts in the third-octave mode only)
    uint8_t Heater = 0;          // microphone heater: 0 off, any other value on (stored 255)
    int Year = 2000, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;   // start
    int ExposureHours = 8, ExposureMinutes = 0;
    int DurationHours = 0, DurationMinutes = 0, DurationSeconds = 1;        // measurements
    uint8_t Interval = 1;        // histories: seconds between records, 1..255
    uint32_t SampleCount = 1;    // histories: records
    std::vector<uint8_t> Parameters;   // histories: parameter codes in record order (6 used)
};

// A blank history is refused above this size (and above 2^31 - 1 records), so that it
// fits the signed 32-bit record count and stays within what the viewer can hold.
constexpr qint64 MaxBlankBlockSize = qint64(256) * 1024 * 1024;

// Frequency weighting code of the weighting button: button mod 3 in the meter mode
// (A/C 1, Z/C 2, A/Z 0), the button itself in the others.
uint8_t BlankWeightingCode(uint8_t mode, int button);
// Bands of a history record per parameter: 9 octave, 29 third octave, else 1.
int BlankBandCount(uint8_t mode);
// The record size of a history: parameters x bands x 2 + 1 (parameters capped at six).
int BlankRecordSize(uint8_t mode, int parameters);
// The most records a blank history of the mode and parameter count may hold (0 without
// parameters).
uint32_t MaxBlankSampleCount(uint8_t mode, int parameters);

// The measurement record of the mode's size (78, 90, 142 or 34 bytes).
QByteArray BlankMeasurementBlock(const TBlankSettings& s);
// The history: the 30-byte header and SampleCount blank records. Empty without
// parameters, without records, with an interval of 0, or with more records than
// MaxBlankSampleCount allows.
QByteArray BlankHistoryBlock(const TBlankSettings& s);

// The unit's description in the language (0 Polish, 1 English): the start, the mode's
// phrase and " POMIAR" / " MEASURE"; for a history the start, the time of its last
// record, the history phrase and " HISTORIA" / " HISTORY".
QString BlankDescription(const TBlankSettings& s, bool history, int lang);
// The meter text: the meter type, then a blank and the serial number when there is one.
QString BlankMeterText(const QString& meterType, const QString& serialNumber);
// The meter code of the unit: 2 for "ZEL-20", else 0.
uint8_t BlankMeterCode(const QString& meterType);

// The refusal of a too long history, in the language: how many records fit.
QString TooManySamplesText(uint32_t maxCount, int lang);

} // namespace ziruvav
