#pragma once
// The curves of the time history: a polyline (steps from 1.5 pixels per sample up)
// through the samples in view, or, at half a pixel per sample and less, one stroke
// per pixel column from the lowest to the highest level of the column's samples, so
// that the cost follows the plot's width and not the number of records.
#include <QPainter>

#include <cstddef>
#include <cstdint>

#include "ZiruvavChartMath.h"

namespace ziruvav {

struct TCurveGeometry {
    int PlotLeft = 0;
    double PixelsPerSample = 1;
    int32_t FirstSample = 0;
    int32_t VisibleCount = 0;
    int32_t SampleCount = 0;   // samples in the series (shown records)
    int PlotBottom = 0;
    int ShowLow = 0;
    double PixelsPerDb = 1;
};

// Sample v's level is level v of the column; levels outside it count as unset (far
// below the plot, as unset levels are drawn).
void DrawCurvePolyline(QPainter& canvas, const TCurveGeometry& g, const TLevelColumn& column);
void DrawCurveMinMax(QPainter& canvas, const TCurveGeometry& g, const TLevelColumn& column);

} // namespace ziruvav
