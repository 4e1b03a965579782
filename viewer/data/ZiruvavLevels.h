#pragma once
// Level values and the small routines every view, file writer and import uses on
// them: rounding, testing and formatting levels, the measurement ranges behind the
// range codes, rounding to steps, the state of a level against a unit's limits, and
// the names of bands and parameters.
//
// Level value: int16 in tenths of a dB; 0x8000 (-32768) no value, 0x7FFF (32767)
// overload above the scale; a level is "set" for -32767..32766.
#include <QString>
#include <cstdint>

namespace ziruvav {

class TData;

constexpr int16_t LevelUnset = static_cast<int16_t>(-32768);
constexpr int16_t LevelOverload = 32767;

// x (dB x 10) rounded to the nearest integer, halves to even, when -32768 <= x <= 32767;
// otherwise 0x8000. RoundToLevel(32766.6) is 32767 (an overload).
int16_t RoundToLevel(long double x);
// True for -32767..32766.
inline bool IsLevelSet(int v) { return v > -32768 && v < 32767; }
// x (dB) with one decimal (four significant digits at most) and the locale's decimal
// separator when RoundToLevel(x * 10) is set; otherwise "- - - ".
QString FormatLevel(double x);
// The text of no value.
QString NoLevelText();   // "- - - "

// x scaled into 1..1000 by powers of 1000 and formatted (four significant digits);
// *exponent (-8..8) selects the prefix (PowerPrefix) or the caller writes "E" 3 x e.
// x too small or too large: "- - - " and exponent 0.
QString FormatScaled(long double x, int* exponent);
// Prefix of a power of 1000 for the exponent -8..8 ("y" ... "m", "", "k" ... "Y").
QString PowerPrefix(int exponent);
// Fixed notation with the locale's decimal separator: rounded to at most `precision`
// significant digits and at most `digits` decimals (scientific above `precision`
// integer digits).
QString FormatFixed(long double x, int precision, int digits);

// The energy of a level in tenths of a dB, 10^(L/100), from a table of every 16-bit
// value (built once); the unset and overload marks give 0, so they add nothing to a sum.
const double* LevelEnergyTable(); // 65536 entries, indexed by uint16_t(level)
inline double LevelEnergy(int16_t level) { return LevelEnergyTable()[uint16_t(level)]; }
// 10 log10 of an energy sum in dB; none (false) for a sum that is not positive.
bool EnergyToDb(double energy, double* db);
// The level in tenths of a dB of an energy sum, RoundToLevel(100 log10 energy), found
// without a logarithm: a table gives the level of the narrow range of doubles the sum
// lies in, one comparison with the bound between two levels the next; unset for a sum
// that is not positive or not finite. For sums of many levels, as the charts make them.
int16_t EnergyToLevel(double energy);

// Measurement range of a block type and range code, in whole dB.
int16_t RangeLowDb(int blockType, int rangeCode);
int16_t RangeHighDb(int blockType, int rangeCode);

// A set v rounded to a multiple of step (up / down), kept inside the scale; an unset
// value or step 0 is returned unchanged.
int16_t RoundUpToStep(int16_t v, int16_t step);
int16_t RoundDownToStep(int16_t v, int16_t step);

// Limit group of a level (index counted from 0) of a block kind and type; -1 when the
// level has none. Groups 0/4 use limit pair 0, 1/5 pair 1, 2/6 pair 2, 3 pair 3.
int LevelLimitGroup(int kind, int blockType, int index);
// -2 unset, -1 under range, 0 in range or nothing to compare, 1 over range, 2 overload.
// May store derived limits in the unit (see TData::UnderRangeLimit).
int LevelRangeState(int16_t level, TData& data, int index);

// Band names: 9 octave bands (31.5 Hz .. 8 kHz) or 29 third-octave bands
// (25 Hz .. 16 kHz); the Polish text writes the decimal comma. Empty outside.
QString BandName(int bandCount, int band, int lang = -1);
QString OctaveBandName(int band, int lang = -1);
QString ThirdOctaveBandName(int band, int lang = -1);

// Parameter suffixes ("F", "Fmn", ... "EX,T") and weighting letters.
namespace suffix {
extern const char* const F;
extern const char* const Fmn;
extern const char* const Fmx;
extern const char* const S;
extern const char* const Smn;
extern const char* const Smx;
extern const char* const I;
extern const char* const Imn;
extern const char* const Imx;
extern const char* const Eq;
extern const char* const Eq1;
extern const char* const Eq1s;
extern const char* const Pk;
extern const char* const MPk;
extern const char* const E;
extern const char* const ExT;
} // namespace suffix
// "A", "C", "Z" for codes 0, 1, 2; empty otherwise.
QString WeightingLetter(int code);

// A time of day for tables and exports: hh, mm, ss joined by the locale's time
// separator; below 1000 ms intervals followed by "." and the tenths of the second.
// t is a date-time value in days (see ZiruvavTime.h).
QString FormatTimeText(uint32_t intervalMs, double t);

} // namespace ziruvav
