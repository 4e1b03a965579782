// Downloads from the meters into the tree of the main window, the line paced by the
// simulated meters at 38400 baud: the share of the line's byte rate that a download
// keeps the line busy, that is the bytes of the frames on the line (as the simulator
// logs them) / (seconds x bytes per second of the line). The time runs from the click
// (for the ZEL-40, from the start of the transfer) to the moment the data are filed in
// the tree.
//   BM_Zel20History/0      a 78 kB history through the real ZEL_Meter, the first
//                          download after the programs started
//   BM_Zel20History/1      the same history size, downloads after the first one
//   BM_Rtm6xHistory        a 100 kB history through the real RTM6x
//   BM_Zel40FileTransfer   a 78 kB history file through the real ZEL40's file browser
//                          (the file chosen there by the plugin zelmeterdriver)
// Each run starts the programs anew. The machine's load weighs on single runs: take the
// median of several,
//   bench_ziruvav --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>

#include "../MeterLinkFixture.h"
#include "DataFixtures.h"
#include "LineProcess.h"
#include "Zel20Line.h"
#include "Zel40Files.h"
#include "ZiruvavDownload.h"
#include "ZiruvavGetMemo.h"
#include "ZiruvavSettings.h"

using namespace ziruvav;

namespace {
QString gRoot;
}

// What the shared test helpers take from a test run.
QString TestRootDir() { return gRoot; }
QString ProgramDir() { return QCoreApplication::applicationDirPath() + "/../bin"; }
// Sleeps between events, so that the programs and simulators under measure have the
// processors; the condition is looked at after every event.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;   // the deadline is looked at at least this often
    wake.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

namespace {

constexpr int kBaud = 38400;
constexpr double kLineBytesPerSecond = kBaud / 10.0;   // 8N1: ten bits a byte

// The frames a simulator logged ("RX <hex>", "TX <hex>", each perhaps followed by
// " @<ms>") from line `from` on: the bytes both ways, and the requests and answers.
struct LineCount {
    int64_t Bytes = 0, AnswerBytes = 0;
    int Requests = 0, Answers = 0;
};
LineCount CountLine(const zeltest::LineProcess& sim, int from)
{
    LineCount c;
    const QStringList& lines = sim.Lines();
    for (int i = from; i < lines.size(); ++i) {
        const QString& l = lines[i];
        const bool rx = l.startsWith(QLatin1String("RX ")), tx = l.startsWith(QLatin1String("TX "));
        if (!rx && !tx)
            continue;
        const qsizetype at = l.indexOf(QLatin1String(" @"));
        const qsizetype hex = (at < 0 ? l.size() : at) - 3;
        c.Bytes += (hex + 1) / 3;
        if (tx)
            c.AnswerBytes += (hex + 1) / 3;
        (rx ? c.Requests : c.Answers) += 1;
    }
    return c;
}

// The main window in this process with one meter road: its simulator, its program
// installed and chosen, every result box answered.
struct Road {
    std::unique_ptr<zeltest::LineProcess> sim;
    std::unique_ptr<TMainZiruvav> w;
    QTimer answer;
    pid_t meter = 0;

    bool Open(const QString& type, const QString& key, const QString& program)
    {
        zeltest::InstallMeterProgram(key, ProgramDir() + "/" + program);
        plat::RegKey(ViewerSettingsKey(), true).WriteInteger("Language", 1033);
        plat::RegKey(ViewerSettingsKey(), true).WriteInteger("AskAboutDestinationObject", 0);
        w = std::make_unique<TMainZiruvav>(QStringList{});
        w->OpenUrl = [](const QString&) {};
        w->Start();
        WaitUntil([&] { return w->FirstActivationDone(); }, 10000);
        zeltest::ChooseMeter(*w, type);
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                    if (b->isVisible() && b->text().remove('&') == "OK") {
                        b->click();
                        break;
                    }
        });
        answer.start(20);
        return true;
    }
    // The simulator's line mapped as the COM port and chosen as the program's port (here,
    // not by the simulator: nothing else writes the program's settings meanwhile).
    bool MapLine(const QString& com, const QString& programKey)
    {
        const int at = sim->Wait("PTY ", 5000);
        if (at < 0)
            return false;
        plat::MapComPort(com, sim->Line(at).mid(4));
        plat::RegKey(plat::TavorixKey(programKey), true).WriteString("PortName", com);
        return true;
    }
    // The meter program started for the download window and named its meter.
    bool OpenDownloadWindow()
    {
        w->BtnGetMemClick();
        meter = w->MeterLink().Link.StartedPid();
        const bool named =
            w->GetMemo() && WaitUntil([&] { return !meterlink::IsNoDeviceName(w->MeterDeviceName()); }, 20000);
        if (!named)
            std::fprintf(stderr, "no meter: program %d, window %s, meter name \"%s\"\n", int(meter),
                         w->GetMemo() ? "open" : "none", qPrintable(w->MeterDeviceName()));
        return named;
    }
    int Units() const
    {
        int n = 0;
        for (int i = 0; i < w->ObjectCount(); ++i)
            n += int(w->ObjectDataUnits(w->ObjectNode(i)).size());
        return n;
    }
    // Downloads history `item` (1-based) through the download window; false when it stalled.
    bool DownloadHistory(int item, double* seconds, LineCount* line)
    {
        const int before = Units();
        const int mark = int(sim->Lines().size());
        w->GetMemo()->EditIndexCell()->setText(QString::number(item));
        QElapsedTimer t;
        t.start();
        w->GetMemo()->BtnGetHistCellClick();
        if (!WaitUntil([&] { return !w->Downloads().Running() && Units() > before; }, 120000))
            return false;
        *seconds = t.nsecsElapsed() / 1e9;
        *line = Logged(mark);
        return true;
    }
    // The frames of the simulator's log from line `mark` on, once every request among
    // them has its answer logged.
    LineCount Logged(int mark)
    {
        LineCount c;
        WaitUntil([&] {
            c = CountLine(*sim, mark);
            return c.Answers >= c.Requests;
        }, 5000);
        return c;
    }
    ~Road()
    {
        // ZEL_BENCH_LOG set: the simulator's log, each frame cut short, to see where time goes.
        if (sim && qEnvironmentVariableIsSet("ZEL_BENCH_LOG"))
            for (const QString& l : sim->Lines())
                if (l.startsWith("RX") || l.startsWith("TX"))
                    std::fprintf(stderr, "%s %s\n", qPrintable(l.left(40)), qPrintable(l.section('@', 1)));
        w.reset();
        if (sim)
            sim->Send("quit");
        if (meter > 0 && !zeltest::WaitEnded(meter, 5000))
            ::kill(meter, SIGKILL);
    }
};

// The downloads of a run: share_of_line_pct counts the meter's frames (what the line
// carries towards the program), both_ways_pct the requests too (which the simulated
// line carries at once, so that this share may pass 100 % by a little).
struct Tally {
    double Seconds = 0;
    int64_t Bytes = 0, AnswerBytes = 0;
    void Add(benchmark::State& state, double s, const LineCount& c)
    {
        state.SetIterationTime(s);
        Seconds += s;
        Bytes += c.Bytes;
        AnswerBytes += c.AnswerBytes;
    }
    void Report(benchmark::State& state) const
    {
        if (Seconds <= 0)
            return;
        state.counters["share_of_line_pct"] = 100.0 * double(AnswerBytes) / (Seconds * kLineBytesPerSecond);
        state.counters["both_ways_pct"] = 100.0 * double(Bytes) / (Seconds * kLineBytesPerSecond);
    }
};

// Histories 1, 2, ... one a run of the benchmark, after `unmeasured` ones.
void DownloadHistories(benchmark::State& state, Road& road, int unmeasured)
{
    int item = 1;
    double s = 0;
    LineCount c;
    for (; item <= unmeasured; ++item)
        if (!road.DownloadHistory(item, &s, &c)) {
            state.SkipWithError("the download stalled");
            return;
        }
    Tally tally;
    for (auto _ : state) {
        if (!road.DownloadHistory(item++, &s, &c)) {
            state.SkipWithError("the download stalled");
            return;
        }
        tally.Add(state, s, c);
    }
    tally.Report(state);
}

// Histories of six parameters a record: 13 bytes, 255 records a reply; 6000 records are
// 78 kB in 24 replies.
constexpr int kZel20Records = 6000;

void BM_Zel20History(benchmark::State& state)
{
    const bool later = state.range(0) != 0;
    const QString image = gRoot + "/memory.txt";
    {
        QFile f(image);
        f.open(QIODevice::WriteOnly);
        for (int h = 0; h < 8; ++h)
            f.write("history " + QByteArray::number(h) + ' '
                    + fixture::Hist(0, {1, 2, 3, 4, 5, 6}, kZel20Records, 1 + h).toHex() + '\n');
    }
    Road road;
    road.sim = zeltest::StartZel20Line({"--memory", image, "--pace", QString::number(kBaud)});
    if (!road.sim || !road.Open("ZEL-20", "ZEL-20", "ZEL_Meter") || !road.OpenDownloadWindow()) {
        state.SkipWithError("no meter");
        return;
    }
    DownloadHistories(state, road, later ? 1 : 0);
}
BENCHMARK(BM_Zel20History)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zel20History)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// 2048 records of ten samples with two channels: 50 bytes each, 100 kB.
void BM_Rtm6xHistory(benchmark::State& state)
{
    Road road;
    road.sim = std::make_unique<zeltest::LineProcess>(ProgramDir() + "/rtm6xsim", QStringList{});
    if (!road.MapLine("COM47", "RTM6x")) {
        state.SkipWithError("no simulator");
        return;
    }
    road.sim->Send("nohistories");
    for (int h = 1; h <= 4; ++h)
        road.sim->Send(QStringLiteral("histgen %1 0 41 2048").arg(h));
    plat::RegKey(plat::TavorixKey("RTM6x"), true).WriteInteger("Language", 1033);
    if (!road.Open("RTM-6x", "RTM6x", "RTM6x") || !road.OpenDownloadWindow()) {
        state.SkipWithError("no meter");
        return;
    }
    DownloadHistories(state, road, 0);
}
BENCHMARK(BM_Rtm6xHistory)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A third-octave history file of 1330 records of one parameter: 78 kB.
QByteArray Zel40HistoryFile()
{
    zeltest::Zel40File f;
    f.kind = 1;
    f.mode = 2;
    QByteArray settings(21, '\0');
    settings[4] = 1;
    settings[18] = 1;
    f.settings = settings;
    for (int r = 0; r < 1330; ++r) {
        zeltest::U8(f.data, 0);
        for (int band = 0; band < 29; ++band)
            zeltest::U16(f.data, 400 + (r * 7 + band * 13) % 300);
    }
    return f.Build();
}

void BM_Zel40FileTransfer(benchmark::State& state)
{
    QTemporaryDir media;
    {
        QFile f(media.path() + "/H0001.ZLH");
        f.open(QIODevice::WriteOnly);
        f.write(Zel40HistoryFile());
    }
    qputenv("ZEL_METERDRIVER", "pick H0001.ZLH");
    qputenv("QT_PLUGIN_PATH", ZEL_TEST_PLUGIN_DIR);
    qputenv("QT_QPA_GENERIC_PLUGINS", "zelmeterdriver");
    Road road;
    road.sim = std::make_unique<zeltest::LineProcess>(ProgramDir() + "/zel40sim",
                                                      QStringList{"--media", "0", "1", media.path()});
    const bool simUp = road.MapLine("COM8", "ZEL40");
    plat::RegKey(plat::TavorixKey("ZEL40"), true).WriteInteger("Language", 1033);
    // The plugin goes into the programs started from here on (this one has its own).
    struct Unset {
        ~Unset() { qunsetenv("QT_QPA_GENERIC_PLUGINS"); }
    } unset;
    const bool open = simUp && road.Open("ZEL-40", "ZEL40", "ZEL40");
    if (!open) {
        state.SkipWithError("no simulator");
        return;
    }
    Tally tally;
    for (auto _ : state) {
        const int before = road.Units();
        // The port item starts the program with its file browser; the plugin there
        // chooses the file. The time runs from the start of the transfer.
        road.w->PMenuPortZEL40RS232Click();
        road.meter = road.w->MeterLink().Link.StartedPid();
        if (!WaitUntil([&] { return road.w->MeterLink().Transfer; }, 60000)) {
            state.SkipWithError("no transfer");
            return;
        }
        const int mark = int(road.sim->Lines().size());
        QElapsedTimer t;
        t.start();
        if (!WaitUntil([&] { return road.Units() > before; }, 120000)) {
            state.SkipWithError("the transfer stalled");
            return;
        }
        tally.Add(state, t.nsecsElapsed() / 1e9, road.Logged(mark));
    }
    tally.Report(state);
}
BENCHMARK(BM_Zel40FileTransfer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
