#pragma once
// The layout record of one drawing of the chart (the screen picture, a clipboard
// bitmap or a printer page) and the rules that need no widget: the zoom rules of the
// time history, the column width of the spectrum and the mapping of samples, times and
// levels to pixels.
#include <cstdint>

#include "ZiruvavChartMath.h"

namespace ziruvav {

struct TChartLayout {
    int32_t Gap = 0;            // base spacing (2 on the screen)
    int32_t FullWidth = 0;      // margins and every sample (column) at the zoom
    int32_t ImageHeight = 0;
    int32_t PlotWidth = 0;
    int32_t PlotLeft = 0;
    int32_t PlotTop = 0;
    int32_t PlotRight = 0;
    int32_t PlotBottom = 0;
    int32_t MarginLeft = 0;
    int32_t MarginRight = 0;
    int32_t MarginTop = 0;
    int32_t MarginBottom = 0;
    int32_t ShowLow = 0;        // viewing range, whole dB
    int32_t ShowHigh = 0;
    int32_t RangeLow = 0;       // measurement range, whole dB
    int32_t RangeHigh = 0;
    double PixelsPerSample = 0; // per sample (time history) or band column (spectrum)
    double PixelsPerDb = 0;
    uint32_t PixelsPerInch = 0;
    int32_t FirstSample = 0;    // shown index of the first sample in view
    int32_t SampleCount = 0;    // shown samples, or band columns with the Total
    int32_t VisibleCount = 0;
    double ZoomCandidate = 0;
    double MaxPixelsPerSample = 0;
    double FitPixelsPerSample = 0;
    int32_t LegendLeft = 0;
    int32_t LegendWidth = 0;
    uint8_t ShowNotes = 0;
    int32_t NoteTop = 0;
    int32_t NoteBottom = 0;
    uint8_t Valid = 0;          // 255 once computed
};

// The zoom rules of the time history for a plot of w pixels and n shown samples: fit,
// largest zoom, the zoom in effect (the unit's zoom when it is fixed and not below the
// fit zoom, lowered to the largest and written back), visible count, full width and
// the first sample (firstShown kept inside). With `screen` the plot's right edge is set
// too. False, with the record unchanged, when the margins fill the width.
bool ApplyZoomRules(TChartLayout& layout, int width, int32_t n, double& unitZoom, int32_t firstShown,
                    bool screen);

// Width of one spectrum column for d columns on a width w with the margins and a text
// height t: t, or what the width gives when d columns of t fit, but exactly 2t or 3t
// once that reaches 2t.
int SpectrumColumnWidth(int textHeight, int width, int marginLeft, int marginRight, int columns);

// Pixels of samples and levels in a layout.
inline int SampleLeftX(const TChartLayout& l, double v)
{
    return l.PlotLeft + RoundInt((v - l.FirstSample) * l.PixelsPerSample);
}
inline int SampleCentreX(const TChartLayout& l, double v)
{
    return SampleLeftX(l, v) + RoundInt(l.PixelsPerSample / 2);
}
// The shown sample under x.
inline int SampleAtX(const TChartLayout& l, int x)
{
    if (!(l.PixelsPerSample > 0))
        return l.FirstSample;
    return RoundInt((x - l.PlotLeft - RoundInt(l.PixelsPerSample / 2)) / l.PixelsPerSample) + l.FirstSample;
}
// y of a level in tenths of a dB.
inline int LevelY(const TChartLayout& l, int level)
{
    return l.PlotBottom - RoundInt((level / 10.0 - l.ShowLow) * l.PixelsPerDb);
}
// x of a time in ms from the start of shown sample v, with record interval p ms.
inline int TimeX(const TChartLayout& l, int64_t v, int64_t ms, int64_t p)
{
    return l.PlotLeft + RoundInt((double((v - l.FirstSample) * p + ms) / double(p)) * l.PixelsPerSample);
}

} // namespace ziruvav
