// The traffic viewer keeping up with a meter link, and its traffic files.
//
//   BM_AppendTraffic   10 MB of traffic in 100-byte entries handed to the receive pane
//                      through AddReceived, the window's events handled as a running
//                      program would (painting included); entries per second.
//   BM_PlainRead       a ".buf" file of 1,000,000 entries (about 38 MB) read whole.
//   BM_LoadFile        the same file loaded into a shown viewer window (LoadFromFile),
//                      until its panes have painted; compare with BM_PlainRead.
#include "FormSpyCOM.h"
#include "SpyCOMFile.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <random>

using namespace meterlink;

static void BM_AppendTraffic(benchmark::State& state)
{
    const QByteArray block(100, '\x5A');
    const int entries = 10 * 1024 * 1024 / 100;
    int64_t total = 0;
    for (auto _ : state) {
        TFormSpyCOM w;
        w.SetViewModes(3, 3, 3);
        w.SetFrameFormats(1, 2, 2);
        w.show();
        QApplication::processEvents();
        for (int i = 0; i < entries; ++i) {
            w.AddReceived(nullptr, reinterpret_cast<const uint8_t*>(block.constData()), 100);
            if (i % 256 == 255)
                QApplication::processEvents();   // the event loop runs between port reads
        }
        QApplication::processEvents();
        benchmark::DoNotOptimize(w.Pane(0)->Entries().Count());
        total += entries;
    }
    state.counters["entries_per_s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendTraffic)->Unit(benchmark::kMillisecond)->Iterations(2);

namespace {

// A file of a million entries of 1 to 64 bytes over the three panes, as a saved session
// of a meter link would hold them.
const QString& TrafficFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("million.buf"));
        QByteArray bytes = QByteArray("SpyCOM 1.3 ");
        std::mt19937 rng(7);
        for (int i = 0; i < 1000000; ++i) {
            const uint32_t n = 1 + rng() % 64;
            const char head[5] = {char(rng() % 3), char(n), 0, 0, 0};
            bytes.append(head, 5);
            for (uint32_t k = 0; k < n; ++k)
                bytes.append(char(rng()));
        }
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
        return p;
    }();
    return path;
}

} // namespace

static void BM_PlainRead(benchmark::State& state)
{
    const QString& path = TrafficFile();
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(f.readAll().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_LoadFile(benchmark::State& state)
{
    const QString& path = TrafficFile();
    int entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* w = new TFormSpyCOM;
        w->SetViewModes(3, 3, 3);
        w->SetFrameFormats(1, 2, 2);
        w->show();
        QApplication::processEvents();
        state.ResumeTiming();
        if (w->LoadFromFile(path) != TrafficFileOk)
            state.SkipWithError("load failed");
        QApplication::processEvents();
        entries = w->Pane(0)->Entries().Count() + w->Pane(1)->Entries().Count() + w->Pane(2)->Entries().Count();
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
    state.counters["entries"] = entries;
}
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
