/*
 * Works out how a time history or spectrum fits the plot: zoom, visible samples and column width,
 * in pixels. ApplyZoomRules fills the layout record step by step, later fields resting on earlier
 * ones.
 */
#include "ZiruvavChartLayout.h"

#include <algorithm>

namespace ziruvav {

bool ApplyZoomRules(TChartLayout& l, int w, int32_t n, double& unitZoom, int32_t firstShown, bool screen)
{
    const int plot = w - l.MarginLeft - l.MarginRight;
    if (plot <= 0 || n <= 0)
        return false;
    l.FitPixelsPerSample = double(plot) / n;
    // The largest zoom spreads two samples over the plot, or the single one there is.
    l.MaxPixelsPerSample = n > 1 ? plot / 2.0 : double(plot);
    if (unitZoom > 0 && unitZoom >= l.FitPixelsPerSample) {
        if (unitZoom > l.MaxPixelsPerSample)
            unitZoom = l.MaxPixelsPerSample;
        l.PixelsPerSample = unitZoom;
    } else {
        l.PixelsPerSample = l.FitPixelsPerSample;
    }
    l.FullWidth = RoundInt(n * l.PixelsPerSample) + l.MarginLeft + l.MarginRight;
    if (l.PixelsPerSample == l.FitPixelsPerSample)
        l.VisibleCount = RoundInt(plot / l.PixelsPerSample);
    else
        l.VisibleCount = RoundInt((w - l.MarginLeft - l.LegendWidth) / l.PixelsPerSample);
    // The legend can leave no room for a sample; one is then shown over the whole plot.
    if (l.VisibleCount < 1) {
        l.VisibleCount = 1;
        l.PixelsPerSample = double(plot);
        unitZoom = l.PixelsPerSample;
    }
    l.ZoomCandidate = l.PixelsPerSample;
    l.VisibleCount = std::min(l.VisibleCount, n);
    l.FirstSample = std::max(0, std::min(firstShown, n - l.VisibleCount));
    if (screen)
        l.PlotRight = w - (l.FirstSample + l.VisibleCount == n ? l.MarginRight : l.LegendWidth) - 1;
    return true;
}

int SpectrumColumnWidth(int t, int width, int marginLeft, int marginRight, int d)
{
    if (d <= 0 || t <= 0)
        return std::max(t, 1);
    int w = t;
    if (marginLeft + d * t + marginRight < width)
        w = (width - marginLeft - marginRight) / d;
    // With t = 10, width 500 and margins of 50, 15 columns give 400 / 15 = 26; 3t would need 550
    // pixels, so 20 is taken.
    if (w >= 2 * t)
        w = marginLeft + 3 * t * d + marginRight <= width ? 3 * t : 2 * t;
    return w;
}

} // namespace ziruvav
