// A download of a history of 100 KB of records from the simulated RTM-6x at 38400 baud
// through the memory window: the share of the line's byte rate that reaches the file as
// record bytes (record bytes / (seconds x bytes per second of the line)).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "LineProcess.h"
#include "RTM6xMain.h"
#include "RTM6xMemo.h"
#include "RTM6xSettings.h"
#include "RTM6xWindowSet.h"
#include "Registry.h"
#include "SerialComm.h"
#include "System.h"

using namespace rtm6x;

namespace {

bool Until(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer dl(ms);
    while (!done()) {
        if (dl.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_HistoryDownload100K(benchmark::State& state)
{
    // 2048 records of ten samples with two channels: 50 bytes each, 102400 in all.
    constexpr int kRecords = 2048, kRecordBytes = 50;
    QTemporaryDir out;
    zeltest::LineProcess sim(QCoreApplication::applicationDirPath() + "/../bin/rtm6xsim", {});
    const int at = sim.Wait("PTY ", 5000);
    if (at < 0) {
        state.SkipWithError("no simulator");
        return;
    }
    sim.Send(QStringLiteral("nohistories"));
    sim.Send(QStringLiteral("histgen 1 0 41 %1").arg(kRecords));
    plat::MapComPort(QStringLiteral("COM47"), sim.Line(at).mid(4));
    {
        plat::RegKey key(SettingsKey(), true);
        key.WriteString(QStringLiteral("PortName"), QStringLiteral("COM47"));
        key.WriteInteger(QStringLiteral("Language"), 1033);
    }
    TMainForm form({}, std::make_unique<TRtm6xWindowSet>());
    form.OnQuit = [] {};
    form.Start();
    if (!Until([&] { return form.Meter().Connected && form.Meter().PollSeen; }, 8000)) {
        state.SkipWithError("the meter does not answer");
        return;
    }
    form.Settings().DirMemoryExport = out.path() + "/";
    form.MenuMemoClick();
    auto* memo = dynamic_cast<TFormMemo*>(form.MemoWindow());
    memo->Button("BtnAskHist")->click();
    if (memo->HistList()->count() != 1) {
        state.SkipWithError("no history listed");
        return;
    }
    memo->HistList()->item(0)->setCheckState(Qt::Checked);
    double seconds = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        uint64_t t0 = 0, t1 = 0;
        // The save dialog comes when every record is in: the time ends there.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                t1 = plat::GetTickCount64();
                static_cast<QDialog*>(d)->accept();
            }
        });
        watch.start(2);
        QTimer::singleShot(0, [&] { t0 = plat::GetTickCount64(); });
        memo->Button("BtnGetCheckedHist")->click();
        watch.stop();
        if (t1 == 0) {
            state.SkipWithError("the download stalled");
            break;
        }
        const double s = double(t1 - t0) / 1000.0;
        state.SetIterationTime(s);
        seconds += s;
        ++runs;
    }
    if (runs > 0) {
        const double lineRate = 38400.0 / 10.0;   // 8N1: ten bits a byte
        const double bytes = double(kRecords) * kRecordBytes * double(runs);
        state.counters["share_of_line_pct"] = 100.0 * bytes / (seconds * lineRate);
        state.counters["record_bytes_per_s"] = bytes / seconds;
    }
    if (qEnvironmentVariableIsSet("RTM6X_BENCH_LOG"))
        for (const QString& l : sim.Lines())
            if (l.startsWith("RX") || l.startsWith("TX"))
                std::fprintf(stderr, "%s\n", qPrintable(l.left(40) + " " + l.section('@', 1)));
    plat::UnmapComPort(QStringLiteral("COM47"));
}
BENCHMARK(BM_HistoryDownload100K)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings store of a throw-away folder, not the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
