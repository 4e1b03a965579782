// A history download from the simulated ZEL-20 paced at 38400 baud, through the real
// ZEL_Meter, into the tree of the main window: the share of the line's byte rate that
// reaches the tree as data (filed history bytes / (seconds x bytes per second of the
// line)).
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

#include "DataFixtures.h"
#include "Registry.h"
#include "TestEnv.h"
#include "USB_FT8U2xx.h"
#include "Zel20Line.h"
#include "ZiruvavDownload.h"
#include "ZiruvavGetMemo.h"
#include "ZiruvavMain.h"
#include "ZiruvavMeterLink.h"
#include "ZiruvavSettings.h"

using namespace ziruvav;

namespace {
QString gRoot;
}

// What the shared test helpers take from a test run.
QString TestRootDir() { return gRoot; }
QString ProgramDir() { return QCoreApplication::applicationDirPath() + "/../bin"; }
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

namespace {

constexpr int kRecords = 6000;   // 78 kB in 24 requests
constexpr int kBaud = 38400;

void BM_HistoryAt38400(benchmark::State& state)
{
    // Six parameters a record: 13 bytes, 255 records a reply.
    const QByteArray history = fixture::Hist(0, {1, 2, 3, 4, 5, 6}, kRecords, 1);
    const QString image = gRoot + "/memory.txt";
    QFile f(image);
    f.open(QIODevice::WriteOnly);
    f.write("history 0 " + history.toHex() + '\n');
    f.close();
    auto sim = zeltest::StartZel20Line({"--memory", image, "--pace", QString::number(kBaud)});
    if (!sim) {
        state.SkipWithError("no simulator");
        return;
    }
    plat::RegKey(plat::TavorixKey("ZEL-20"), true).WriteString(QString(), ProgramDir() + "/ZEL_Meter");
    plat::RegKey(ViewerSettingsKey(), true).WriteInteger("Language", 1033);
    plat::RegKey(ViewerSettingsKey(), true).WriteInteger("AskAboutDestinationObject", 0);
    auto w = std::make_unique<TMainZiruvav>(QStringList{});
    w->OpenUrl = [](const QString&) {};
    w->Start();
    WaitUntil([&] { return w->FirstActivationDone(); }, 10000);
    w->CBMetersAvail()->setCurrentIndex(w->CBMetersAvail()->findText("ZEL-20"));
    w->CBMetersAvailSelect();
    w->BtnGetMemClick();
    const pid_t meter = w->MeterLink().Link.StartedPid();
    if (!WaitUntil([&] { return !meterlink::IsNoDeviceName(w->MeterDeviceName()); }, 20000)) {
        state.SkipWithError("no meter");
        return;
    }
    // The result box is answered as it comes.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->text().remove('&') == "OK") {
                    b->click();
                    break;
                }
    });
    answer.start(20);
    int64_t bytes = 0;
    double seconds = 0;
    // One download a run: the same history again would not be filed twice.
    for (auto _ : state) {
        const int before = w->ObjectCount() > 0 ? int(w->ObjectDataUnits(w->ObjectNode(0)).size()) : 0;
        w->GetMemo()->EditIndexCell()->setText("1");
        QElapsedTimer t;
        t.start();
        w->GetMemo()->BtnGetHistCellClick();
        WaitUntil([&] {
            return !w->Downloads().Running() && w->ObjectCount() > 0
                   && int(w->ObjectDataUnits(w->ObjectNode(0)).size()) > before;
        }, 120000);
        const double s = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        seconds += s;
        bytes += history.size();
    }
    const double lineRate = kBaud / 10.0;
    state.counters["share_of_line_pct"] = 100.0 * double(bytes) / (seconds * lineRate);
    state.counters["data_bytes_per_s"] = double(bytes) / seconds;
    w.reset();
    sim->Send("quit");
    if (meter > 0)
        zeltest::WaitEnded(meter, 3000);
}
BENCHMARK(BM_HistoryAt38400)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home of its own: settings, sections and windows of no other run.
    QTemporaryDir root(QDir::tempPath() + "/zelbench-XXXXXX");
    gRoot = root.path();
    for (const char* sub : {"home", "home/.config", "home/.local/share", "home/.cache", "run"})
        QDir().mkpath(gRoot + "/" + sub);
    qputenv("HOME", (gRoot + "/home").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (gRoot + "/home/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (gRoot + "/home/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (gRoot + "/home/.cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (gRoot + "/run").toLocal8Bit());
    QFile::setPermissions(gRoot + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
