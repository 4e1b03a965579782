/*
 * Draws a level column as one polyline on the painter, in either of two ways that share the
 * vertical mapping Y and the geometry the caller fills in. Both take one sample past the visible
 * count where the series still has one, so the curve runs on to the right end of the view. The
 * points are gathered first and drawn in a single call.
 */
#include "ZiruvavChartPlot.h"

#include <QPolygon>

#include <algorithm>


namespace ziruvav {

namespace {

// Levels are tenths of a dB: with PlotBottom 200, ShowLow 20 and PixelsPerDb 2, level 650 lands at
// 200 - (65 - 20) * 2 = 110.
inline int Y(const TCurveGeometry& g, int level)
{
    return g.PlotBottom - RoundInt((level / 10.0 - g.ShowLow) * g.PixelsPerDb);
}

} // namespace

void DrawCurvePolyline(QPainter& canvas, const TCurveGeometry& g, const TLevelColumn& s)
{
    const double z = g.PixelsPerSample;
    const int h = RoundInt(z / 2);
    const int64_t last = std::min<int64_t>(int64_t(g.FirstSample) + g.VisibleCount, int64_t(g.SampleCount) - 1);
    if (last < g.FirstSample)
        return;
    QPolygon pts;
    pts.reserve(int(std::min<int64_t>((last - g.FirstSample + 2) * (z >= 1.5 ? 2 : 1), 1 << 28)));
    pts << QPoint(g.PlotLeft, Y(g, s.At(g.FirstSample)));
    int stepEnd = g.PlotLeft;
    for (int64_t v = g.FirstSample; v <= last; ++v) {
        const int y = Y(g, s.At(v));
        if (z >= 1.5) {
            const int r2 = g.PlotLeft + RoundInt((v - g.FirstSample + 1) * z);
            // Each step starts at the rounded end of the one before, so rounding leaves no gap.
            pts << QPoint(stepEnd, y) << QPoint(r2, y);
            stepEnd = r2;
        } else {
            pts << QPoint(g.PlotLeft + h + RoundInt((v - g.FirstSample) * z), y);
        }
    }
    canvas.drawPolyline(pts);
}

void DrawCurveMinMax(QPainter& canvas, const TCurveGeometry& g, const TLevelColumn& s)
{
    const double z = g.PixelsPerSample;
    if (!(z > 0))
        return;
    const int h = RoundInt(z / 2);
    const int x0 = g.PlotLeft + h;
    const int x1 = x0 + RoundInt(g.VisibleCount * z);
    const int64_t lastAllowed = std::min<int64_t>(int64_t(g.FirstSample) + g.VisibleCount, int64_t(g.SampleCount) - 1);
    QPolygon pts;
    pts.reserve(2 * (x1 - x0 + 1) + 1);
    for (int x = x0; x <= x1; ++x) {
        const int64_t a = std::max<int64_t>(int64_t(RoundInt((x - x0) / z)) + g.FirstSample, g.FirstSample);
        // A column ends one sample before the next one begins: at 0.25 pixels per sample the first
        // column takes samples 0 to 3 of the view.
        const int64_t b = std::min<int64_t>(int64_t(RoundInt((x - x0 + 1) / z)) + g.FirstSample - 1, lastAllowed);
        if (b < a)
            continue;
        int lo = 32767, hi = -32768;
        if (a >= 0 && b < s.Count) {
            const uint8_t* p = s.Base + a * s.Step;
            for (int64_t k = a; k <= b; ++k, p += s.Step) {
                const int v = GetI16(p);
                lo = v < lo ? v : lo;
                hi = v > hi ? v : hi;
            }
        } else {
            for (int64_t k = a; k <= b; ++k) {
                const int v = s.At(k);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        if (pts.isEmpty())
            pts << QPoint(x, Y(g, s.At(a)));
        pts << QPoint(x, Y(g, hi)) << QPoint(x, Y(g, lo));
    }
    if (!pts.isEmpty())
        canvas.drawPolyline(pts);
}

} // namespace ziruvav
