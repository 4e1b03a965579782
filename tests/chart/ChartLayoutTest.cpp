// The zoom rules of the time history and the column width of the spectrum.
#include <gtest/gtest.h>

#include "ZiruvavChartLayout.h"

using namespace ziruvav;

namespace {

TChartLayout Margins(int left, int right, int legend = 0)
{
    TChartLayout l;
    l.MarginLeft = left;
    l.MarginRight = right;
    l.LegendWidth = legend;
    return l;
}

} // namespace

TEST(ChartZoomRules, FitMaximumAndTheZoomInEffect)
{
    struct Case {
        const char* what;
        int32_t n;
        double zoom;            // the unit's zoom before
        int32_t first;          // shown index of the unit's first sample
        double pps, fit, max;
        int32_t visible, firstOut;
        double zoomAfter;       // written back into the unit
    };
    // A plot of 400 pixels (500 less the margins 60 and 40).
    const Case cases[] = {
        {"fit", 1000, -1, 0, 0.4, 0.4, 200, 1000, 0, -1},
        {"below fit", 1000, 0.2, 0, 0.4, 0.4, 200, 1000, 0, 0.2},
        {"fixed", 1000, 2, 990, 2, 0.4, 200, 220, 780, 2},         // visible up to the legend
        {"above max", 1000, 500, 5, 200, 0.4, 200, 2, 5, 200},      // lowered and written back
        {"one sample", 1, 10, 0, 400, 400, 400, 1, 0, 10},          // the whole plot, not halved
        {"fit of two", 2, -1, 7, 200, 200, 200, 2, 0, -1},
    };
    for (const Case& c : cases) {
        TChartLayout l = Margins(60, 40);
        double zoom = c.zoom;
        ASSERT_TRUE(ApplyZoomRules(l, 500, c.n, zoom, c.first, true)) << c.what;
        EXPECT_DOUBLE_EQ(l.PixelsPerSample, c.pps) << c.what;
        EXPECT_DOUBLE_EQ(l.FitPixelsPerSample, c.fit) << c.what;
        EXPECT_DOUBLE_EQ(l.MaxPixelsPerSample, c.max) << c.what;
        EXPECT_EQ(l.VisibleCount, c.visible) << c.what;
        EXPECT_EQ(l.FirstSample, c.firstOut) << c.what;
        EXPECT_DOUBLE_EQ(zoom, c.zoomAfter) << c.what;
        EXPECT_EQ(l.FullWidth, RoundInt(c.n * c.pps) + 100) << c.what;
    }
}

TEST(ChartZoomRules, RightEdgeAndNarrowImages)
{
    // Zoomed in: the plot runs under the right margin up to the legend, and to the
    // right margin only when the last samples are in view.
    TChartLayout l = Margins(60, 50, 30);
    double zoom = 4;
    ASSERT_TRUE(ApplyZoomRules(l, 500, 1000, zoom, 0, true));
    EXPECT_EQ(l.VisibleCount, RoundInt((500 - 60 - 30) / 4.0));
    EXPECT_EQ(l.PlotRight, 500 - 30 - 1);
    ASSERT_TRUE(ApplyZoomRules(l, 500, 1000, zoom, 999, true));
    EXPECT_EQ(l.FirstSample + l.VisibleCount, 1000);
    EXPECT_EQ(l.PlotRight, 500 - 50 - 1);
    // An image narrower than the margins leaves the record as it was.
    TChartLayout n = Margins(60, 50);
    n.PixelsPerSample = 7;
    double z = 3;
    EXPECT_FALSE(ApplyZoomRules(n, 100, 1000, z, 0, true));
    EXPECT_EQ(n.PixelsPerSample, 7);
    EXPECT_EQ(z, 3);
}

TEST(ChartSpectrumLayout, ColumnWidths)
{
    // Text height 13, margins 30 + 10, 10 columns (9 octave bands and the Total).
    struct Case { int width; int column; };
    const Case cases[] = {
        {2000, 39},   // 3t fits
        {400, 26},    // the width gives 36: 2t, since 3t does not fit
        {250, 21},    // between t and 2t
        {150, 13},    // not even t fits: t, the scroll bar shows
    };
    for (const Case& c : cases) {
        const int w = SpectrumColumnWidth(13, c.width, 30, 10, 10);
        EXPECT_EQ(w, c.column) << c.width;
    }
}
