#pragma once
// Third-octave bands by index (-16 .. 13, 0 = 1 kHz) with their names, and the octave
// bands among them (the indices that are multiples of 3).
#include <QString>

namespace zel40 {

constexpr int kBandIndexLow = -16;
constexpr int kBandIndexHigh = 13;

// "25Hz" .. "20kHz" for -16 .. 13; empty outside.
QString BandName(int bandIndex);
// The nearest octave band: the index limited to -16..13, divided by 3, rounded
// (halves away from zero) and multiplied by 3 (-15 .. 12).
int RoundToOctaveBand(int bandIndex);

} // namespace zel40
