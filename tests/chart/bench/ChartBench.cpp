// The chart's heavy paths: the redraw of a 1,000,000-record history on a picture 1600
// pixels wide (one minimum-maximum stroke per pixel column, against a polyline through
// every point drawn in the same run), a pointer move with the info marker on it, and the
// set-up of a 500,000-record third-octave
// history with two and with six parameters (band columns, record Totals and the summary
// spectrum through the table of level energies). The machine's load weighs on single
// runs: compare medians, e.g.
//   bench_chart --benchmark_filter=ThirdOctave --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>

#include "MemoryViewer.h"
#include "ZiruvavBlock.h"
#include "ZiruvavChartMath.h"
#include "ZiruvavChartPlot.h"
#include "ZiruvavData.h"
#include "ZiruvavFrameChart.h"

using namespace ziruvav;

namespace {

QByteArray HistoryBlock(int type, int params, int bandsPerParam, int records)
{
    const int recordSize = params * bandsPerParam * 2 + 1;
    QByteArray b(hist::HeaderSize + static_cast<qsizetype>(recordSize) * records, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    p[hist::Interval] = 1;
    p[hist::Type] = uint8_t(type);
    p[hist::Weighting] = 1;
    for (int i = 0; i < params; ++i)
        p[hist::Params + i] = uint8_t(type == 0 ? (i == 0 ? 8 : 2) : 1 + i % 3);
    PutU16(p + hist::RecordSize, uint16_t(recordSize));
    p[hist::Hour] = 12; p[hist::Day] = 3; p[hist::Month] = 2; PutU16(p + hist::Year, 2024);
    PutI32(p + hist::RecordCount, records);
    uint32_t x = 12345;
    uint8_t* r = p + hist::HeaderSize;
    for (int i = 0; i < records; ++i, r += recordSize)
        for (int l = 0; l < params * bandsPerParam; ++l) {
            x = x * 1664525u + 1013904223u;
            PutI16(r + 1 + 2 * l, int16_t(500 + 150 * std::sin(i / 20000.0) + int(x >> 25) - 64));
        }
    return b;
}

// ---- redraw of a million records ---------------------------------------------------

struct MillionSeries {
    QByteArray b = HistoryBlock(0, 1, 1, 1000000);
    TSingleData series;
    TCurveGeometry g;
    MillionSeries()
    {
        TSeriesSource s;
        s.Block = reinterpret_cast<const uint8_t*>(b.constData());
        s.Size = b.size();
        s.History = true;
        s.BlockType = 0;
        s.RecordCount = 1000000;
        s.ParameterCount = 1;
        series = BuildChartSeries(s)[0];
        g.PlotLeft = 30;
        g.PixelsPerSample = 1600.0 / 1000000;
        g.VisibleCount = 1000000;
        g.SampleCount = 1000000;
        g.PlotBottom = 560;
        g.ShowLow = 10;
        g.PixelsPerDb = 5.5;
    }
};

MillionSeries& Million()
{
    static MillionSeries m;
    return m;
}

void BM_CurveMinMaxPerColumn(benchmark::State& state)
{
    MillionSeries& m = Million();
    QImage img(1660, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(QPen(Qt::blue, 0));
        DrawCurveMinMax(p, m.g, m.series.Column(0));
    }
}
BENCHMARK(BM_CurveMinMaxPerColumn)->Unit(benchmark::kMillisecond);

void BM_CurvePolylineOfEveryPoint(benchmark::State& state)
{
    MillionSeries& m = Million();
    QImage img(1660, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(QPen(Qt::blue, 0));
        DrawCurvePolyline(p, m.g, m.series.Column(0));
    }
}
BENCHMARK(BM_CurvePolylineOfEveryPoint)->Unit(benchmark::kMillisecond);

// A chart frame with a picture 1600 pixels wide showing one processed history.
struct ShownHistory {
    TMemoryViewer viewer;
    std::unique_ptr<TFrameChart> frame;
    explicit ShownHistory(std::unique_ptr<TData> unit)
    {
        SetViewerServices(&viewer);
        TTreeNode* object = viewer.NewObject(QStringLiteral("/tmp/bench.zel"));
        viewer.Selected = viewer.AddDataNode(viewer.GroupNode(object, 1, 1), QStringLiteral("h"), unit.release());
        frame = std::make_unique<TFrameChart>(nullptr, 1);
        frame->resize(1675, 900);
        frame->show();
        QApplication::processEvents();
        frame->SetupForSelection();
    }
    ~ShownHistory()
    {
        frame.reset();
        SetViewerServices(nullptr);
    }
};

std::unique_ptr<TData> MillionRecords(int params)
{
    return TData::CreateProcessed(QStringLiteral("ZEL-20||bench"), KindHistory, HistoryBlock(0, params, 1, 1000000));
}

// The whole screen redraw of the frame: scales, hatching, skipped tint, marks, the curve.
void BM_FrameRedrawMillionRecords(benchmark::State& state)
{
    auto unit = MillionRecords(1);
    for (int r = 400000; r < 420000; ++r)
        unit->SetRecordUsed(r, false);
    ShownHistory h(std::move(unit));
    state.counters["width"] = h.frame->Image->Picture.width();
    state.counters["px_per_sample"] = h.frame->Layout().PixelsPerSample;
    for (auto _ : state)
        h.frame->RedrawChart();
}
BENCHMARK(BM_FrameRedrawMillionRecords)->Unit(benchmark::kMillisecond);

// One pointer move with the info marker on over that chart, with the cursors and the
// limit line drawn: the marker box is built and the picture composed as a paint shows
// it (the chart with everything drawn over it).
void BM_InfoMarkerMoveAndShowing(benchmark::State& state)
{
    auto unit = MillionRecords(2);
    unit->SetTimeChartLimit(600);
    unit->SetCursorA(100000);
    unit->SetCursorB(700000);
    ShownHistory h(std::move(unit));
    const TChartLayout& l = h.frame->Layout();
    const int y = (l.PlotTop + l.PlotBottom) / 2;
    h.frame->InfoMarkerOn = 1;
    int x = l.PlotLeft + 1;
    for (auto _ : state) {
        h.frame->ImageMouseMove(Qt::NoModifier, x, y);
        benchmark::DoNotOptimize(h.frame->ScreenPicture());
        x = x >= l.PlotRight ? l.PlotLeft + 1 : x + 7;
    }
}
BENCHMARK(BM_InfoMarkerMoveAndShowing)->Unit(benchmark::kMillisecond);

// ---- set-up of a third-octave history -------------------------------------------------

// The argument: the number of parameters.
void BM_SeriesThirdOctave500k(benchmark::State& state)
{
    const int params = int(state.range(0));
    const QByteArray b = HistoryBlock(7, params, 29, 500000);
    TSeriesSource s;
    s.Block = reinterpret_cast<const uint8_t*>(b.constData());
    s.Size = b.size();
    s.History = true;
    s.BlockType = 7;
    s.RecordCount = 500000;
    s.ParameterCount = params;
    s.BandUse.assign(29, 255);
    s.BandUse[3] = 0;
    s.ShowSkipped = true;
    for (auto _ : state) {
        TMultiData m = BuildChartSeries(s);
        benchmark::DoNotOptimize(m.data());
    }
}
BENCHMARK(BM_SeriesThirdOctave500k)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_FrameSetupThirdOctave500k(benchmark::State& state)
{
    TMemoryViewer viewer;
    SetViewerServices(&viewer);
    TTreeNode* object = viewer.NewObject(QStringLiteral("/tmp/bench.zel"));
    auto unit = TData::CreateProcessed(QStringLiteral("ZEL-40||bench"), KindHistory,
                                       HistoryBlock(7, int(state.range(0)), 29, 500000));
    if (!unit) {
        state.SkipWithError("the block was refused");
        SetViewerServices(nullptr);
        return;
    }
    TTreeNode* node = viewer.AddDataNode(viewer.GroupNode(object, 1, 1), QStringLiteral("h"), unit.release());
    viewer.Selected = node;
    auto frame = std::make_unique<TFrameChart>(nullptr, 1);
    frame->resize(1700, 900);
    frame->show();
    QApplication::processEvents();
    for (auto _ : state)
        frame->SetupForSelection();
    frame.reset();
    SetViewerServices(nullptr);
}
BENCHMARK(BM_FrameSetupThirdOctave500k)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
