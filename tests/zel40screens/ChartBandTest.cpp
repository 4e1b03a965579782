// The band level bar chart: its geometry and scale as tables, then the chart itself:
// bars, the mark, clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ChartBand.h"
#include "WidgetEnv.h"
#include "ZEL40FormAnalyzer.h"

using namespace zel40;

TEST(ChartGeometry, BarsFillThePlotAndTheSumBarTakesTheRest)
{
    struct Case {
        int axis, right, bars;
        bool third;
        int gap, width;   // of the band bars
    } cases[] = {
        {20, 400, 10, false, 3, 31},   // W 379: pitch 34
        {20, 401, 10, false, 3, 31},
        {12, 300, 30, true, 1, 8},     // W 287: pitch 9
        {12, 330, 30, true, 1, 9},
        {5, 40, 10, false, 3, 0},      // too narrow for bars: none wide
    };
    for (const Case& c : cases) {
        TChartLayout l;
        l.AxisX = c.axis;
        l.RightX = c.right;
        PlaceBars(l, c.bars, c.third);
        const std::string at = std::to_string(c.right) + "/" + std::to_string(c.bars);
        ASSERT_EQ(l.Bars.size(), size_t(c.bars)) << at;
        EXPECT_EQ(l.Gap, c.gap) << at;
        EXPECT_EQ(l.BarWidth, c.width) << at;
        EXPECT_EQ(l.Bars[0].Left, c.axis + 1 + c.gap) << at;
        for (int i = 0; i + 1 < c.bars; ++i) {
            const TBarPlace& b = l.Bars[size_t(i)];
            EXPECT_EQ(b.Right - b.Left + 1, c.width) << at;
            EXPECT_EQ(b.Centre, b.Left + (b.Right - b.Left) / 2) << at;
            const int next = l.Bars[size_t(i + 1)].Left;
            EXPECT_EQ(next - b.Right - 1, i + 2 == c.bars ? l.SumGap : c.gap) << at;
        }
        // The Sum bar ends at the right edge, at least as wide and as far off as the others.
        EXPECT_EQ(l.Bars.back().Right, c.right) << at;
        EXPECT_GE(l.SumWidth, l.BarWidth) << at;
        EXPECT_GE(l.SumGap, l.Gap) << at;
        EXPECT_LE(l.SumWidth - l.BarWidth, 1 + (l.SumGap - l.Gap)) << at;
    }
}

TEST(ChartGeometry, LabelledBandsAreTheOctaveBands)
{
    struct Case {
        int first, last;
        std::vector<int> bands;
    } cases[] = {
        {-15, 9, {-15, -12, -9, -6, -3, 0, 3, 6, 9}},
        {-16, 12, {-15, -12, -9, -6, -3, 0, 3, 6, 9, 12}},
        {-14, 3, {-12, -9, -6, -3, 0, 3}},   // -15 lies below -14: the next one's
        {1, 2, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelledBands(c.first, c.last), c.bands) << c.first << ".." << c.last;
}

TEST(ChartGeometry, ScaleLabelsStepByTensThatClearTheTopLabel)
{
    // -10 dB to 140 dB over 300 pixels, a font 10 high with 2 of leading.
    const int baseline = 310, fh = 10, il = 2;
    const double pph = 300.0 / 15000.0;
    const auto marks = ScaleMarks(-1000, 14000, baseline, pph, fh, il);
    ASSERT_GE(marks.size(), 3u);
    EXPECT_EQ(marks[0].Value, 14000);
    EXPECT_EQ(marks[0].Y, 10);
    EXPECT_EQ(marks[0].LabelTop, 8);
    EXPECT_EQ(marks[1].Value, -1000);
    EXPECT_EQ(marks[1].LabelTop, baseline - fh / 2);
    EXPECT_FALSE(marks[1].Grid);
    // 10 dB are 20 pixels: a label centred 20 below the top one clears it.
    const int step = marks[0].Value - marks[2].Value;
    EXPECT_EQ(step, 1000);
    for (size_t i = 2; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].Value, 14000 - int(i - 1) * step);
        EXPECT_LT(marks[i].LabelTop, marks[1].LabelTop - fh);
    }
    EXPECT_EQ(marks.back().Value, 0);   // the last one a label height above the -10 label
    // Half the height: 10 dB are 10 pixels, labels would overlap: 20 dB steps.
    const auto tight = ScaleMarks(-1000, 14000, 160, 150.0 / 15000.0, fh, il);
    EXPECT_EQ(tight[0].Value - tight[2].Value, 2000);
    // Nothing for an empty range.
    EXPECT_TRUE(ScaleMarks(5000, 5000, baseline, pph, fh, il).empty());
    EXPECT_EQ(ScaleMarks(0, 1000, baseline, 0.0, fh, il).size(), 2u);
}

TEST(ChartGeometry, AnalyzerScaleFromTheLowerLimitAndTheRange)
{
    struct Case {
        int limit, minimum;
    } cases[] = {{-550, -1000}, {-1000, -2000}, {2550, 2000}, {0, 0}, {2000, 2000}, {-1, -1000}, {-31768, -32000},
                 {-31769, -31000}};
    for (const Case& c : cases)
        EXPECT_EQ(TFormAnalyzer::ScaleMinimum(c.limit), c.minimum) << c.limit;
    EXPECT_EQ(TFormAnalyzer::ScaleMaximum(0), 10000);
    EXPECT_EQ(TFormAnalyzer::ScaleMaximum(1), 14000);
    EXPECT_EQ(TFormAnalyzer::ScaleMaximum(2), 14000);
}

namespace {
struct Chart : ::testing::Test {
    QWidget form;
    TChartBand* chart = nullptr;
    std::vector<int> marks, clicks;
    int strayClicks = 0;
    std::vector<int16_t> markValues;
    void Make(bool third)
    {
        chart = third ? new TChartBand(&form, 12, -16, true) : new TChartBand(&form, 9, -15, false);
        chart->resize(400, 260);
        chart->OnMarkMouse = [this](TChartBand*, int i) { clicks.push_back(i); };
        chart->OnMarkChange = [this](TChartBand*, int i, int16_t v, int16_t) {
            marks.push_back(i);
            markValues.push_back(v);
        };
        chart->OnMouseDown = [this](TChartBand*, QMouseEvent*) { ++strayClicks; };
        form.resize(420, 280);
        ASSERT_TRUE(ShowActive(form));
    }
    TBufData Ramp(int16_t from, int16_t step) const
    {
        TBufData v(size_t(chart->BarCount()));
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = int16_t(from + step * int(i));
        return v;
    }
    QRgb At(int x, int y) const { return chart->Picture().pixel(x, y) & 0xFFFFFF; }
};
} // namespace

TEST_F(Chart, BandsAndTheSumBarTheMarkStartsOnTheSum)
{
    Make(false);
    EXPECT_EQ(chart->BarCount(), 10);
    EXPECT_EQ(chart->MarkIndex(), 9);
    TChartBand third(nullptr, 12, -16, true);
    EXPECT_EQ(third.BarCount(), 30);
    EXPECT_EQ(third.MarkIndex(), 29);
    // Bars from their level down to the baseline; none below the scale or without value.
    TBufData v = Ramp(4000, 500);
    v[2] = -32768;
    v[3] = 1000;
    chart->SetValues(v, 2000, 10000, 2000);
    const TChartLayout& l = chart->Layout();
    const int base = chart->Baseline();
    const QRgb band = TChartBand::BandColor().rgb() & 0xFFFFFF, sum = TChartBand::SumColor().rgb() & 0xFFFFFF;
    // (beside the centre, where the ticks cross the baseline)
    const int top = LevelY(4000, 2000, base, chart->PixelsPerHundredth());
    EXPECT_EQ(At(l.Bars[0].Centre + 1, base - 2), band);
    EXPECT_EQ(At(l.Bars[0].Centre + 1, top + 1), band);
    EXPECT_NE(At(l.Bars[0].Centre + 1, top - 2), band);
    EXPECT_EQ(At(l.Bars[0].Centre + 1, base), 0u);    // the baseline itself
    EXPECT_NE(At(l.Bars[2].Centre + 1, base - 2), band);
    EXPECT_NE(At(l.Bars[3].Centre + 1, base - 2), band);
    EXPECT_EQ(At(l.Bars[9].Centre + 1, base - 2), sum);
    // The mark on the Sum bar draws no line: the column above the bar is plain.
    EXPECT_EQ(At(l.Bars[9].Centre, l.Margin + 2), chart->BackColor().rgb() & 0xFFFFFF);
    EXPECT_EQ(At(l.Bars[9].Centre, l.Margin + 3), chart->BackColor().rgb() & 0xFFFFFF);

    // Equal minimum and maximum keep the values.
    chart->SetValues(Ramp(100, 1), 3000, 3000, 0);
    EXPECT_EQ(chart->Values()[0], 4000);
    EXPECT_EQ(chart->Minimum(), 3000);
}

TEST_F(Chart, TheMarkLineAndItsEvents)
{
    Make(true);
    chart->SetValues(Ramp(3000, 100), 0, 10000, 2000);
    const TChartLayout& l = chart->Layout();
    auto dots = [&](int bar) {
        int n = 0;
        for (int y = l.Margin; y < chart->Baseline() - 1; ++y)
            n += At(l.Bars[size_t(bar)].Centre, y) == (TChartBand::MarkColor().rgb() & 0xFFFFFF);
        return n;
    };
    marks.clear();
    chart->SetMarkIndex(5);
    EXPECT_GT(dots(5), 10);
    EXPECT_EQ(marks, std::vector<int>{5});
    EXPECT_EQ(markValues.back(), 3500);
    // New values under the mark report its new value.
    chart->SetValues(Ramp(2000, 10), 0, 10000, 2000);
    EXPECT_EQ(markValues.back(), 2050);
    // To the Sum bar: the old line goes, none is drawn, the event still comes.
    chart->SetMarkIndex(99);
    EXPECT_EQ(chart->MarkIndex(), 29);
    EXPECT_EQ(dots(5), 0);
    EXPECT_EQ(marks.back(), 29);
    EXPECT_EQ(markValues.back(), 2000 + 290);
    chart->SetMarkIndex(-7);
    EXPECT_EQ(chart->MarkIndex(), -1);
    EXPECT_EQ(markValues.back(), -32768);
}

TEST_F(Chart, ClicksOnBarsAndBetweenThem)
{
    Make(false);
    chart->SetValues(Ramp(3000, 100), 0, 10000, 0);
    const TChartLayout& l = chart->Layout();
    const int y = chart->Baseline() - 3;
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(l.Bars[4].Left, y));
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(l.Bars[4].Right, y));
    EXPECT_EQ(clicks, (std::vector<int>{4, 4}));
    EXPECT_EQ(strayClicks, 0);
    // Between two bars: the mouse-down event only.
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(l.Bars[4].Right + 2, y));
    EXPECT_EQ(clicks.size(), 2u);
    EXPECT_EQ(strayClicks, 1);
    // Right of the last band bar: the Sum bar, and the mouse-down too.
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(l.Bars[8].Right + 1, y));
    EXPECT_EQ(clicks.back(), 9);
    EXPECT_EQ(strayClicks, 2);
    // Below the baseline (the band names) no bar is hit.
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(l.Bars[4].Centre, chart->Baseline() + 5));
    EXPECT_EQ(clicks.size(), 3u);
    EXPECT_EQ(strayClicks, 3);
}
