// A download of a 32 KB file from the simulated ZEL-40 at 38400 baud through the
// meter file browser: the share of the line's byte rate that reaches the receiver as
// file bytes (file bytes / (seconds x bytes per second of the line)).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "../Zel40TestHost.h"
#include "Comm32QB.h"
#include "LineProcess.h"
#include "Messages.h"
#include "SerialComm.h"
#include "ShareLink.h"
#include "System.h"
#include "ZEL40Explorer.h"
#include "ZEL40FatRequest.h"
#include "ZEL40Memo.h"

using namespace zel40;

namespace {

// Hands the scheduler's file-system calls to the real driver in place of the queue in TestHost.
// The scheduler needs its host first and the driver needs the scheduler, so Fat is filled in last;
// until then there is no request to send and replies are dropped.
struct DriverHost : zel40test::TestHost {
    TFatDriver* Fat = nullptr;
    bool BuildFatRequest(QByteArray& d) override { return Fat && Fat->BuildRequest(d); }
    void FatReply(const QByteArray& d) override { if (Fat) Fat->Reply(d); }
    void FatRefused() override { if (Fat) Fat->Refused(); }
    void FatReset() override { if (Fat) Fat->Reset(); }
};

struct NoMemo : TMemoHost {
    int Language() const override { return 1; }
    QWidget* MainWindow() override { return nullptr; }
    QString ExportDir() const override { return QDir::tempPath() + "/"; }
    void SetExportDir(const QString&) override {}
    QString DefaultExportDir() const override { return QDir::tempPath() + "/"; }
    // Returns at once, so no modal dialog can hold up the run.
    QString RunSaveDialog(const QString&, const QString&) override { return {}; }
};

// Pumps the event loop on this thread until done() holds; false means the time ran out. It does
// not sleep between rounds, so done() runs very often and has to be cheap.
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

void BM_Download32K(benchmark::State& state)
{
    constexpr int kFile = 32768;
    QTemporaryDir media;
    {
        // The inner scope closes the file, so all its bytes are written before the simulator
        // starts.
        QFile f(media.path() + "/BIG.ZLH");
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(kFile, 'b'));
    }
    zeltest::LineProcess sim(QCoreApplication::applicationDirPath() + "/../bin/zel40sim",
                             {"--media", "0", "1", media.path()});
    const int at = sim.Wait("PTY ", 5000);
    if (at < 0) {
        state.SkipWithError("no simulator");
        return;
    }
    // Drops the four characters of "PTY " and maps the rest of that line to the port name opened
    // below.
    plat::MapComPort(QStringLiteral("COM42"), sim.Line(at).mid(4));
    DriverHost host;
    meterlink::TComm32QB comm(nullptr, 1);
    comm.UseThreadLock = true;
    comm.SetTimeOut(5);
    comm.FixedRespTime = 5000;
    comm.SetSizeBufRXD(4096);
    comm.SetBaudRate(meterlink::br038400);
    TCommMeterPort port(&comm);
    TMeterScheduler sched(&port, &host);
    TFatDriver driver(&sched);
    host.Fat = &driver;
    // The callbacks are in place before the port is opened, so no received byte or status goes
    // past the scheduler.
    comm.SetOnReceive([&](meterlink::TComm32QB*, const uint8_t* b, int n) { sched.ComReceive(b, n); });
    comm.SetOnTxdEmpty([&](meterlink::TComm32QB*, const uint8_t* b, int n) { sched.ComTxdEmpty(b, n); });
    comm.SetOnCOMStatus([&](meterlink::TComm32QB*, int code, const QString& t) { sched.ComStatus(code, t); });
    sched.Start();
    sched.SetAutoMode(true);
    comm.SetCOMPort(QStringLiteral("COM42"));
    sched.PortChanged();
    sched.SendNextCommand(true);
    if (!Until([&] { return sched.Meter().Identified && !host.Polls.empty(); }, 8000)) {
        state.SkipWithError("the meter does not answer");
        return;
    }
    plat::TopWindow mainWin("TMainForm", "ZEL40"), receiver("TBenchReceiver", "receiver");
    int files = 0;
    receiver.SetHandler([&](const plat::Message& m) {
        if (m.msg == sharelink::RegisterShareMessage(sharelink::fat::FatSaveFiles))
            ++files;
        return plat::LRESULT(0);
    });
    NoMemo memo;
    auto* browser = new TFormExplorer(nullptr, "ZEL40  ", false, true, driver, receiver.Handle(), mainWin.Handle(), memo);
    // Lets the first directory listing finish, so its traffic stays out of the measured time.
    Until([&] { return !browser->Busy() && browser->LineCaptions().size() == 1 && !driver.Request().AnyPending; }, 8000);
    double seconds = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const int before = files;
        browser->SelectCaptions({"BIG.ZLH"});
        const uint64_t t0 = plat::GetTickCount64();
        browser->BtnOpenClick();
        // The clock stops when the receiver window gets the save message, so the time covers the
        // whole path from the click to the handover.
        if (!Until([&] { return files > before; }, 30000)) {
            state.SkipWithError("the download stalled");
            break;
        }
        const double s = (plat::GetTickCount64() - t0) / 1000.0;
        state.SetIterationTime(s);
        seconds += s;
        ++runs;
        // Queued, so the acknowledgement runs from the event loop in the wait below. That wait is
        // not timed and lets the browser and driver go idle before the next round.
        QMetaObject::invokeMethod(browser, [browser] { browser->FatSaveFilesOK(); }, Qt::QueuedConnection);
        Until([&] { return !browser->Busy() && !driver.Request().AnyPending; }, 5000);
    }
    // A stalled download adds to neither runs nor seconds; with no finished run the division would
    // be by zero.
    if (runs > 0) {
        const double lineRate = 38400.0 / 10.0;   // 8N1: ten bits a byte
        // The line carries 3840 bytes a second, so one file takes at least 8.53 s. Three runs in
        // 30 s give 98304 / 115200, about 85.3 percent.
        state.counters["share_of_line_pct"] = 100.0 * kFile * runs / (seconds * lineRate);
        state.counters["file_bytes_per_s"] = kFile * runs / seconds;
    }
    // The browser has no parent and holds references to the driver and memo, so it goes while both
    // still exist.
    delete browser;
    sched.Shutdown();
}
// Manual time reports the values given to SetIterationTime, which leaves out the selection and the
// idle wait.
BENCHMARK(BM_Download32K)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform name when the application object is built, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
