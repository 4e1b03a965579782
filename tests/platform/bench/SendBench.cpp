// Round trips of the block protocol between two programs: a 2 KB section is
// created and filled, its size and our handle sent synchronously, the receiver
// opens the section, copies the block and answers, then the section is closed.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

#include "Messages.h"
#include "SharedSection.h"

using namespace plat;

namespace {

struct Peer {
    QProcess proc;
    HWND handle = 0;
};

Peer* gPeer = nullptr;
TopWindow* gMe = nullptr;

void BM_SendWithSection(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const UINT msg = RegisterWindowMessage("ZELTEST_Block");
    const QString name =
        QStringLiteral("ZELTEST_Block") + QString::number(gMe->Handle()) + QString::number(gPeer->handle);
    QByteArray block(static_cast<qsizetype>(size), '\0');
    for (size_t i = 0; i < size; ++i)
        block[static_cast<qsizetype>(i)] = static_cast<char>(i * 13);
    for (auto _ : state) {
        auto section = SharedSection::Create(name, size);
        if (!section) {
            state.SkipWithError("section");
            break;
        }
        std::memcpy(section->Data(), block.constData(), size);
        const LRESULT r = SendMessage(gPeer->handle, msg, size, gMe->Handle());
        if (r < 0) {
            state.SkipWithError("receiver refused the block");
            break;
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendWithSection)->Arg(2048)->UseRealTime();

void BM_SendOnly(benchmark::State& state)
{
    const UINT msg = RegisterWindowMessage("ZELTEST_Echo");
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessage(gPeer->handle, msg, 1, 0));
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendOnly)->UseRealTime();

// The section's part alone: create, fill, open a second view, copy, close both.
void BM_SectionOnly(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    QByteArray block(static_cast<qsizetype>(size), 'x');
    for (auto _ : state) {
        auto section = SharedSection::Create(QStringLiteral("ZELTEST_BenchSection"), size);
        std::memcpy(section->Data(), block.constData(), size);
        auto view = SharedSection::Open(QStringLiteral("ZELTEST_BenchSection"), size);
        benchmark::DoNotOptimize(view->Read(size));
    }
}
BENCHMARK(BM_SectionOnly)->Arg(2048)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // A private runtime folder, so that the run does not meet the user's programs.
    QTemporaryDir run(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/zelbench-XXXXXX") : QDir::tempPath() + "/zelbench-XXXXXX");
    ::setenv("XDG_RUNTIME_DIR", run.path().toLocal8Bit().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    TopWindow me(QStringLiteral("TBenchSender"), QStringLiteral("bench"));
    Peer peer;
    peer.proc.setProcessChannelMode(QProcess::ForwardedChannels);
    peer.proc.start(QStringLiteral(ZEL_BIN_DIR "/zel_test_ipcpeer"),
                    {QStringLiteral("TBenchPeer"), QStringLiteral("peer")});
    QElapsedTimer t;
    t.start();
    while (!(peer.handle = FindWindow(QStringLiteral("TBenchPeer"), QString())) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!me.IsValid() || !peer.handle) {
        std::fprintf(stderr, "the peer program did not come up (%s)\n", ZEL_BIN_DIR "/zel_test_ipcpeer");
        return 1;
    }
    gPeer = &peer;
    gMe = &me;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SendMessage(peer.handle, RegisterWindowMessage("ZELTEST_Quit"), 0, 0);
    peer.proc.waitForFinished(5000);
    return 0;
}
