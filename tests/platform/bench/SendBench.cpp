// Round trips between two programs (this one and zel_test_ipcpeer):
//   BM_SendWithSection  the block protocol: a 2 KB section is created and filled, its
//                       size and our handle sent synchronously, the receiver opens the
//                       section, copies the block and answers, then the section closes.
//   BM_SendOnly         a synchronous send without a section.
//   BM_SectionOnly      the section's part alone, in one program.
//   BM_SocketPingPong   2 KB written to a Unix socket and echoed back by the peer, from a
//                       thread of its own (0) or from its event loop (1): what the block
//                       protocol is measured against.
//   BM_SectionOpenMissing, BM_SectionExists, BM_SectionCreateCloseLarge, BM_FolderCheck
//                       the section operations and the runtime folder's check one by one.
//   BM_IsWindow         a look at the peer's window, as a link's watchdog makes it: its
//                       record read, with what is kept of it.
// The machine's load weighs on single runs: compare medians of runs taken by turns,
//   bench_platform_send --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "FdIo.h"
#include "Messages.h"
#include "RuntimeFolder.h"
#include "SharedSection.h"

using namespace plat;
using zeltest::ReadAll;
using zeltest::WriteAll;

namespace {

struct Peer {
    QProcess proc;
    HWND handle = 0;
};

Peer* gPeer = nullptr;
TopWindow* gMe = nullptr;

// One block of the protocol; false when it failed.
bool SendBlock(const QByteArray& block)
{
    static const UINT msg = RegisterWindowMessage("ZELTEST_BlockCopy");
    static const QString name =
        QStringLiteral("ZELTEST_Block") + QString::number(gMe->Handle()) + QString::number(gPeer->handle);
    const size_t size = size_t(block.size());
    auto section = SharedSection::Create(name, size);
    if (!section)
        return false;
    std::memcpy(section->Data(), block.constData(), size);
    return SendMessage(gPeer->handle, msg, size, gMe->Handle()) >= 0;
}

QByteArray Block(size_t size)
{
    QByteArray block(static_cast<qsizetype>(size), '\0');
    for (size_t i = 0; i < size; ++i)
        block[static_cast<qsizetype>(i)] = static_cast<char>(i * 13);
    return block;
}

void BM_SendWithSection(benchmark::State& state)
{
    const QByteArray block = Block(size_t(state.range(0)));
    for (auto _ : state) {
        if (!SendBlock(block)) {
            state.SkipWithError("block refused");
            break;
        }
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

// The section operations one by one: opening a name nobody holds, asking whether a name
// is held (0: nobody holds it, 1: a live section), a large section (beyond what a program
// keeps for its next use) made and closed, and the check of the whole runtime folder a
// program makes at its start.
void BM_SectionOpenMissing(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SharedSection::Open(QStringLiteral("ZELTEST_BenchMissing")));
}
BENCHMARK(BM_SectionOpenMissing)->UseRealTime();

void BM_SectionExists(benchmark::State& state)
{
    const auto live = state.range(0) ? SharedSection::Create(QStringLiteral("ZELTEST_BenchLive"), 64) : nullptr;
    const QString name = state.range(0) ? QStringLiteral("ZELTEST_BenchLive") : QStringLiteral("ZELTEST_BenchMissing");
    for (auto _ : state)
        benchmark::DoNotOptimize(SharedSection::Exists(name));
}
BENCHMARK(BM_SectionExists)->Arg(0)->Arg(1)->UseRealTime();

void BM_SectionCreateCloseLarge(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SharedSection::Create(QStringLiteral("ZELTEST_BenchLarge"), 256 * 1024));
}
BENCHMARK(BM_SectionCreateCloseLarge)->UseRealTime();

void BM_FolderCheck(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckRuntimeFolder().Usable());
}
BENCHMARK(BM_FolderCheck)->UseRealTime();

void BM_IsWindow(benchmark::State& state)
{
    for (auto _ : state)
        if (!IsWindow(gPeer->handle))
            state.SkipWithError("the peer's window is gone");
}
BENCHMARK(BM_IsWindow)->UseRealTime();


QByteArray gPingPongPath;

// A socket echoed by the peer: from a thread of its own (mode 0) or from its event
// loop (mode 1); -1 when it cannot be had.
int PingPongSocket(size_t size, int mode)
{
    const int lfd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, gPingPongPath.constData());
    ::unlink(addr.sun_path);
    if (lfd < 0 || ::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(lfd, 1) != 0
        || SendMessage(gPeer->handle, RegisterWindowMessage("ZELTEST_PingPong"), size, mode) != 1) {
        if (lfd >= 0)
            ::close(lfd);
        return -1;
    }
    const int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(lfd);
    return fd;
}

bool PingPong(int fd, QByteArray& block)
{
    return WriteAll(fd, block.constData(), size_t(block.size())) && ReadAll(fd, block.data(), size_t(block.size()));
}

void BM_SocketPingPong(benchmark::State& state)
{
    QByteArray block = Block(2048);
    const int fd = PingPongSocket(2048, int(state.range(0)));
    if (fd < 0) {
        state.SkipWithError("peer did not connect");
        return;
    }
    for (auto _ : state) {
        if (!PingPong(fd, block)) {
            state.SkipWithError("echo");
            break;
        }
    }
    ::close(fd);
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SocketPingPong)->Arg(0)->Arg(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // A private runtime folder, so that the run does not meet the user's programs.
    QTemporaryDir run(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/zelbench-XXXXXX") : QDir::tempPath() + "/zelbench-XXXXXX");
    ::setenv("XDG_RUNTIME_DIR", run.path().toLocal8Bit().constData(), 1);
    gPingPongPath = run.path().toLocal8Bit() + "/pingpong";
    ::setenv("ZELTEST_PINGPONG", gPingPongPath.constData(), 1);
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
