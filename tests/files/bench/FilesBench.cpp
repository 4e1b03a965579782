// Writing and reading a ".zel" object of a 1,000,000-record history and 200
// measurements, against a plain read of the same file's bytes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "DataFixtures.h"
#include "MemoryViewer.h"
#include "ZiruvavDataFile.h"

using namespace ziruvav;

namespace {

// Measures how fast a large data file is written and read, with a plain read of the same bytes as
// the yardstick. One World, built on first use, holds the object tree, the file on disk and its
// size, and the three benchmarks share it. Its constructor writes the file once, so the read
// benchmarks work even when the write benchmark is filtered out.
struct World {
    QTemporaryDir dir;
    TMemoryViewer viewer;
    TTreeNode* object = nullptr;
    QString file;
    qint64 size = 0;

    World()
    {
        SetViewerServices(&viewer);
        object = viewer.NewObject();
        auto h = fixture::Input(fixture::Hist(0, {1, 2, 3}, 1000000), KindHistory);
        viewer.AddDataNode(viewer.GroupNode(object, 0, 1), "h", h.release());
        for (int i = 0; i < 200; ++i) {
            auto m = fixture::Input(fixture::Meas(0), KindMeasurement, "ZEL-20",
                                    QString("measure %1").arg(i));
            viewer.AddDataNode(viewer.GroupNode(object, 0, 0), "m", m.release());
        }
        file = dir.filePath("bench.zel");
        WriteDataFile(file, object, 0, false);
        size = QFileInfo(file).size();
    }
};

World& TheWorld()
{
    // Built at the first call, which comes from a running benchmark and so after main has made the
    // QApplication; a global would be built before it.
    static World w;
    return w;
}

void BM_WriteDataFile(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        if (!WriteDataFile(w.file, w.object, 0, false))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * w.size);
    state.counters["file_MB"] = double(w.size) / 1e6;
}

void BM_ReadDataFile(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        TDataFileContent c;
        // 201 is the one history plus the 200 measurements, so a short read is not timed as a
        // success.
        if (ReadDataFile(w.file, c) != 0 || c.Units.size() != 201)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(c.Units.data());
    }
    state.SetBytesProcessed(state.iterations() * w.size);
}

void BM_PlainRead(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        QFile f(w.file);
        f.open(QIODevice::ReadOnly);
        QByteArray b = f.readAll();
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * w.size);
}

} // namespace

// Real time is used so that waiting for the disk counts, which processor time would leave out.
BENCHMARK(BM_WriteDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
