// Importing a text table (tab separated, six columns, no stated count) of up to
// 1,000,000 record lines from memory; lines per second, against the line count.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>

#include "MemoryViewer.h"
#include "ZiruvavDataDialogs.h"
#include "ZiruvavImport.h"

using namespace ziruvav;

namespace {

// Each record takes 31 bytes (16 + 2 + 8 + 3 + 2), so the 40 reserved per line also cover the
// closing line from three records up, and appending need not reallocate.
QByteArray Table(int lines)
{
    QByteArray t = "VR-300 [HISTORY]\r\n"
                   "Start date/time: 2021-03-04 10:20:30\r\n"
                   "Registration interval: 1 s\r\n"
                   "Data:\r\n"
                   "Time\tused\tOVER\tLAeq\tLASmx\tLCMPk\r\n";
    t.reserve(t.size() + qsizetype(lines) * 40);
    for (int i = 0; i < lines; ++i) {
        t += "10:20:30\tYES\tNO\t";
        // Cycles through 60 to 99, and the last column through 100 to 129, so a pair of values
        // recurs every 120 lines.
        t += QByteArray::number(60 + i % 40);
        t += ",5\t71.2\t";
        t += QByteArray::number(100 + i % 30);
        t += "\r\n";
    }
    t += "Exposure time: 8h\r\n";
    return t;
}

void BM_ImportTextTable(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const QByteArray bytes = Table(lines);
    // Messages passed to this presenter are dropped, and its bool is left untouched.
    SetDataMessagePresenter([](const TDataMessage&, bool*) {});
    for (auto _ : state) {
        // Building and destroying the viewer stays off the clock; only ImportFiles is measured.
        state.PauseTiming();
        auto viewer = std::make_unique<TMemoryViewer>();
        SetViewerServices(viewer.get());
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        TRecImport rec;
        rec.ErrorsSilenced = true;
        state.ResumeTiming();
        if (ImportFiles(nullptr, false, &rec, &buf, "bench.txt") != 1)
            state.SkipWithError("import failed");
        state.PauseTiming();
        // Cleared before the reset, so the services do not point to a destroyed viewer.
        SetViewerServices(nullptr);
        viewer.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetComplexityN(lines);
}

} // namespace

// The steps between the ends are powers of two: 125000, 131072, 262144, 524288, 1000000.
BENCHMARK(BM_ImportTextTable)
    ->RangeMultiplier(2)
    ->Range(125000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
