/*
 * Turns a third-octave band index into its display name and rounds an index to the nearest octave
 * band.
 */
#include "AcousticBandDef.h"

#include <algorithm>
#include <cmath>

namespace zel40 {

QString BandName(int bandIndex)
{
    static const char* const names[30] = {
        "25Hz",   "31,5Hz", "40Hz",    "50Hz",   "63Hz",   "80Hz",    "100Hz", "125Hz", "160Hz", "200Hz",
        "250Hz",  "315Hz",  "400Hz",   "500Hz",  "630Hz",  "800Hz",   "1kHz",  "1,25kHz", "1,6kHz", "2kHz",
        "2,5kHz", "3,15kHz", "4kHz",   "5kHz",   "6,3kHz", "8kHz",    "10kHz", "12,5kHz", "16kHz", "20kHz",
    };
    if (bandIndex < kBandIndexLow || bandIndex > kBandIndexHigh)
        return {};
    return QString::fromLatin1(names[bandIndex - kBandIndexLow]);
}

int RoundToOctaveBand(int bandIndex)
{
    // Limited first, so input from outside the range still gives a listed band: 40 becomes 13, 13
    // / 3.0 = 4.33 rounds to 4, and the result is 12.
    const int i = std::clamp(bandIndex, kBandIndexLow, kBandIndexHigh);
    return static_cast<int>(std::lround(i / 3.0)) * 3;
}

} // namespace zel40
