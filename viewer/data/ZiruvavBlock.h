#pragma once
// Raw meter blocks: the memory-cell layout of one measurement record or of one
// history that every data unit keeps and that ".zel" files store byte for byte.
// All numbers are little-endian; levels are signed 16-bit in tenths of a dB
// (0x8000 none, 0x7FFF overload).
//
// Block kind (given by the creator, never stored in the block): 0 measurement, 1 history.
// Block type (measurement byte 8, history byte 1): 0 meter (two frequency weightings),
// 1 octave, 2 third octave, 3 infrasound G, 4 dose result (measurements only),
// 5..8 the same four modes in the layout of the ZEL-40's files.
#include <QString>
#include <cstdint>
#include <cstring>

namespace ziruvav {

constexpr uint8_t KindMeasurement = 0;
constexpr uint8_t KindHistory = 1;
constexpr int MaxBlockType = 8;

// Offsets of a measurement record (block kind 0).
namespace meas {
constexpr int Second = 1, Minute = 2, Hour = 3, Day = 4, Month = 5, Year = 6;  // Year: uint16
constexpr int Type = 8;
constexpr int RangeCode = 9;
constexpr int Weighting = 10;
constexpr int TimeWeighting = 11;     // types 2 and 4: 0 SLOW, 1 FAST, 2 (type 4) IMPULSE
constexpr int Heater = 12;            // nonzero on (shown for ZEL-20 data only)
// Types 0..3: byte 16 exposure minutes (0..2), 17 exposure hours (0..2),
// 18/19/20 duration seconds/minutes/hours; 13..15 not interpreted (the system writes 59, 59, 99).
constexpr int ExposureMinutes = 16, ExposureHours = 17;
constexpr int DurationSeconds = 18, DurationMinutes = 19, DurationHours = 20;
// Type 4 (dose result): 13 record interval s (0 = single result), 14/15/16 exposure
// seconds/minutes/hours, 17/18/19/20 duration seconds/minutes/hours/days.
constexpr int DoseInterval = 13;
constexpr int DoseExposureSeconds = 14, DoseExposureMinutes = 15, DoseExposureHours = 16;
constexpr int DoseDurationSeconds = 17, DoseDurationMinutes = 18, DoseDurationHours = 19,
              DoseDurationDays = 20;
// Types 5..8: uint32 duration seconds at 13, uint32 exposure seconds at 17.
constexpr int Duration32 = 13;
constexpr int Exposure32 = 17;
constexpr int Overload = 21;          // type 4 bit 0, other types bit 1
constexpr int Levels = 22;            // int16 levels from here, laid out by type
constexpr int HeaderSize = 22;        // smallest acceptable size
} // namespace meas

// Offsets of a history (block kind 1): a 30-byte header, then records of equal size.
namespace hist {
constexpr int Interval = 0;           // seconds; 0 means 100 ms
constexpr int Type = 1;
constexpr int RangeCode = 2;
constexpr int Weighting = 3;
constexpr int TimeWeighting = 4;      // 0 SLOW, 1 FAST (read for type 2)
constexpr int Heater = 5;             // 0 off, 1 on; merged: >1 only some sources had it on
constexpr int Duration = 6;           // types 0..3: seconds, minutes, hours (not interpreted)
constexpr int Exposure32 = 6;         // types 5..8: uint32 exposure seconds
constexpr int ExposureMinutes = 9, ExposureHours = 10;   // types 0..2
constexpr int Params = 11;            // 6 parameter codes in record order; first 0 ends
constexpr int ParamSlots = 6;
constexpr int RecordSize = 17;        // uint16: parameters x bands x 2 + 1
constexpr int Second = 19, Minute = 20, Hour = 21, Day = 22, Month = 23, Year = 24;  // Year: uint16
constexpr int RecordCount = 26;       // int32
constexpr int HeaderSize = 30;
constexpr uint8_t SkippedBit = 0x80;  // bit 7 of a record's status byte: skipped
} // namespace hist

// ---- Per-type facts ----------------------------------------------------------------
// Bands of a type: 9 for 1 and 6, 29 for 2 and 7, else 0.
int BandCountOfType(int type);
// Minimum size of a measurement record of the type (78, 90, 142, 34, 30, 82, 90, 208, 40);
// 0 for another type.
int MeasurementMinSize(int type);
// Highest history parameter code of the type; 0 for type 4 and any other type.
int MaxHistoryParameter(int type);
// Letter of the default name: M O T G M M O T G; empty for another type.
QChar TypeLetter(int type);
// Whether a frequency weighting code is valid for the type (type 8 takes any).
bool IsWeightingValid(int type, uint8_t code);

// ---- Little-endian access ------------------------------------------------------------
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(GetU16(p)); }
inline uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
inline void PutU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void PutI16(uint8_t* p, int16_t v) { PutU16(p, static_cast<uint16_t>(v)); }
inline void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }

// ---- Validation ------------------------------------------------------------------------
// Result codes of the block check (0 = acceptable; code 5 is not used).
enum BlockCheckCode : int {
    BlockOk = 0,
    BlockMissing = 1,            // "Indefinite data buffer"
    BlockWrongKind = 2,          // "Wrong data type"
    BlockBelowHeader = 3,        // "Wrong data buffer size"
    BlockWrongType = 4,          // "Unknown operating mode"
    BlockWrongWeighting = 6,     // "Wrong frequency weighting"
    BlockWrongRecordSize = 7,    // "Wrong sample size"
    BlockTooSmall = 8,           // "Too small data buffer size"
    BlockWrongParameter = 9,     // "Wrong parameter index"
    BlockWrongMeasTime = 10,     // "Wrong measurement date/time"
    BlockWrongHistTime = 11,     // "Wrong history start date/time"
    BlockUnrecognized = 12,      // "Unrecognized value in data buffer"
};

// Runs the checks in their fixed order and returns the code of the first that fails.
// A negative size counts as too small for the header; a history record count below 0
// is refused with code 8; sizes are computed in 64 bits.
int CheckBlockCode(const uint8_t* block, qint64 size, int kind);
// The text of a check code in the language (0 Polish, 1 English; -1 current);
// empty for 0 and for an unknown code.
QString BlockCheckText(int code, int lang = -1);

// The history checks need this many header bytes; the record count of a history
// (header byte 26) and the size of its records.
inline int32_t HistoryRecordCount(const uint8_t* block) { return GetI32(block + hist::RecordCount); }
inline uint16_t HistoryRecordSize(const uint8_t* block) { return GetU16(block + hist::RecordSize); }
// Number of leading nonzero parameter codes of a history header.
int HistoryParameterCount(const uint8_t* block);

// Blocks of format versions older than 2.60 hold 0 where a value is missing: turns
// such level words into 0x8000. Measurement (size >= 24): every word from byte 22 on
// inside the size. History (size > 32, record size >= 3): the (record size - 1) / 2
// levels after each record's status byte; status bytes stay untouched.
void ZeroLevelsToUnset(uint8_t* block, qint64 size, int kind);

} // namespace ziruvav
