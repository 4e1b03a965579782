// The traffic viewer keeping up with a meter link: 10 MB of traffic in 100-byte entries
// handed to the receive pane through AddReceived, with the window's events handled
// as a running program would (painting included). Reports entries per second.
#include "FormSpyCOM.h"

#include <QApplication>
#include <benchmark/benchmark.h>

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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
