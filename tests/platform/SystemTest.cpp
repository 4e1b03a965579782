// Tick count, locale facts and program start.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdlib>
#include <memory>
#include <thread>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PeerProcess.h"
#include "ProcessNumbers.h"
#include "Registry.h"
#include "System.h"

using namespace plat;

TEST(System, TickCountIsMonotonicMilliseconds)
{
    // Milliseconds: what passes between two readings, as a clock of the same kind read
    // around them sees it, however long this thread was kept from running.
    QElapsedTimer around;
    around.start();
    const uint64_t a = GetTickCount64();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint64_t b = GetTickCount64();
    const uint32_t c = GetTickCount();
    const uint64_t most = uint64_t(around.elapsed()) + 2;
    EXPECT_GE(b - a, 25u);
    EXPECT_LE(b - a, most);
    EXPECT_LE(uint32_t(c - uint32_t(b)), most);
}

TEST(System, LanguageFromTheLocale)
{
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        int want;
    };
    const Case cases[] = {
        {"", "", "pl_PL.UTF-8", LangPolish},
        {"", "", "en_US.UTF-8", LangEnglish},
        {"", "", "", LangEnglish},
        {"", "pl_PL", "en_GB.UTF-8", LangPolish},
        {"C", "pl_PL", "pl_PL", LangEnglish},
        {"pl_PL.ISO-8859-2", "", "C", LangPolish},
        {"", "", "plt_XX", LangEnglish},
    };
    for (const Case& c : cases) {
        ::setenv("LC_ALL", c.lcAll, 1);
        ::setenv("LC_MESSAGES", c.lcMessages, 1);
        ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(SystemLanguageId(), c.want) << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
        EXPECT_EQ(SystemIsPolish(), c.want == LangPolish);
    }
}

TEST(System, FindsAndStartsProgramsOfTheSuite)
{
    // The test program is not in the program folder; the suite's programs are
    // found through the settings key's folder.
    RegKey key(TavorixKey(QStringLiteral("ZEL40")), true);
    ASSERT_TRUE(key.WriteString(QString(), ::ProgramDir()));
    EXPECT_EQ(FindProgram(QStringLiteral("ZEL40.exe"), QStringLiteral("ZEL40")),
              QFileInfo(::ProgramDir() + "/ZEL40").absoluteFilePath());
    EXPECT_TRUE(FindProgram(QStringLiteral("NoSuchProgram"), QStringLiteral("ZEL40")).isEmpty());
    EXPECT_TRUE(FindProgram(QStringLiteral("../bin/ZEL40"), QStringLiteral("ZEL40")).isEmpty());
    // The value names the program's full path: its folder counts.
    ASSERT_TRUE(key.WriteString(QString(), QDir::toNativeSeparators(::ProgramDir() + "/ZEL40.exe").replace('/', '\\')));
    EXPECT_EQ(InstalledProgramFolder(QStringLiteral("ZEL40")), QFileInfo(::ProgramDir()).absoluteFilePath() + "/");
    EXPECT_EQ(FindProgram(QStringLiteral("ZEL40.exe"), QStringLiteral("ZEL40")),
              QFileInfo(::ProgramDir() + "/ZEL40").absoluteFilePath());
    EXPECT_TRUE(InstalledProgramFolder(QStringLiteral("NoSuchKey")).isEmpty());
    ASSERT_TRUE(key.WriteString(QString(), ::ProgramDir()));

    // Arguments arrive one by one, never re-split.
    const QString peer = FindProgram(QStringLiteral("zel_test_ipcpeer"), QStringLiteral("ZEL40"));
    ASSERT_FALSE(peer.isEmpty());
    const pid_t pid = StartProgram(peer, {QStringLiteral("TStarted"), QStringLiteral("title with  blanks; $(x)")});
    ASSERT_GT(pid, 0);
    HWND h = 0;
    EXPECT_TRUE(WaitUntil([&] { return (h = FindWindow(QStringLiteral("TStarted"), QString())) != 0; }, 10000));
    EXPECT_EQ(WindowTitle(h), QStringLiteral("title with  blanks; $(x)"));
    EXPECT_EQ(WindowProcessId(h), pid);
    EXPECT_EQ(SendMessage(h, RegisterWindowMessage("ZELTEST_Quit"), 0, 0), 1);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(h); }, 10000));
    EXPECT_EQ(StartProgram(QStringLiteral("/nonexistent/program"), {}), 0);
    EXPECT_EQ(StartProgram(QString(), {}), 0);
    EXPECT_FALSE(OpenDocument(QStringLiteral("/nonexistent/file.zel")));
    EXPECT_FALSE(OpenDocument(QString()));
}

TEST(System, AProcessEndIsHeardOfAtOnce)
{
    // However it ended (here killed), the watch hears of it at once and only once; a watch
    // destroyed hears nothing, and one may end itself from its own call. A process that
    // is gone already is heard of as well.
    auto peer = zeltest::StartPeer(QStringLiteral("TWatched"), QStringLiteral("watched"));
    ASSERT_TRUE(peer->Started());
    const auto pid = pid_t(peer->Pid());
    int heard = 0, destroyedHeard = 0;
    std::unique_ptr<ProcessEndWatch> watch;
    watch = std::make_unique<ProcessEndWatch>(pid, [&] {
        ++heard;
        watch.reset();
    });
    auto destroyed = std::make_unique<ProcessEndWatch>(pid, [&] { ++destroyedHeard; });
    destroyed.reset();
    // One that is only asked: at once after the end, before the event loop ran, and still
    // when the number is another live process's (where the machine lets a test give it).
    const ProcessEndWatch asked(pid, nullptr);
    EXPECT_FALSE(asked.Ended());

    const zeltest::LoopLateness late;
    QElapsedTimer killed;
    killed.start();
    peer->Process().kill();
    ASSERT_TRUE(zeltest::WaitEndedQuietly(pid, 20000));
    EXPECT_TRUE(asked.Ended());
    ASSERT_TRUE(WaitUntil([&] { return heard > 0; }));
    EXPECT_LE(killed.elapsed(), 1000 + late.WorstMs());
    EXPECT_FALSE(watch);

    // Reaped: no such process any more.
    ASSERT_TRUE(WaitUntil([&] { return peer->Process().state() == QProcess::NotRunning; }));
    int goneHeard = 0;
    const ProcessEndWatch gone(pid, [&] { ++goneHeard; });
    EXPECT_TRUE(gone.Ended());
    EXPECT_TRUE(WaitUntil([&] { return goneHeard > 0; }));
    const zeltest::ProcessAtNumber reused(pid);
    EXPECT_TRUE(asked.Ended()) << "the number lives: " << reused.Pid();
    RunEventsFor(50);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(goneHeard, 1);
    EXPECT_EQ(destroyedHeard, 0);
}

class ProcessHold : public zeltest::EitherProcessHold {};
INSTANTIATE_TEST_SUITE_P(Hold, ProcessHold, ::testing::Bool(), zeltest::HoldName);

TEST_P(ProcessHold, OnlyTheProcessItselfIsSignalledOrCountedAsRunning)
{
    // A process of this test, so that it stays a zombie until the test reaps it: the watch
    // signals it while it runs, counts it ended as a zombie, and once its number is
    // another process's neither counts that one as it nor signals it. The end is heard of
    // (by the call given last) only where the kernel tells it.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        for (;;) ::pause();
    }
    int first = 0, heard = 0;
    ProcessEndWatch watch(pid, [&] { ++first; });
    watch.SetEnded([&] { ++heard; });
    EXPECT_EQ(watch.Pid(), pid);
    EXPECT_FALSE(watch.Ended());
    EXPECT_TRUE(watch.Signal(0));
    RunEventsFor(50);
    EXPECT_EQ(heard, 0);

    EXPECT_TRUE(watch.Signal(SIGTERM));
    ASSERT_TRUE(zeltest::WaitEndedQuietly(pid, 20000));
    EXPECT_TRUE(watch.Ended()) << "a zombie";
    EXPECT_FALSE(watch.Signal(0));
    if (GetParam())
        EXPECT_TRUE(WaitUntil([&] { return heard == 1; }));
    else
        RunEventsFor(100);
    EXPECT_EQ(heard, GetParam() ? 1 : 0);
    EXPECT_EQ(first, 0);

    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    const zeltest::ProcessAtNumber reused(pid);
    if (reused.Pid() == 0)
        GTEST_SKIP() << "this machine does not let a test choose a process number";
    EXPECT_TRUE(watch.Ended());
    EXPECT_FALSE(watch.Signal(SIGTERM));
    EXPECT_FALSE(zeltest::WaitEndedQuietly(reused.Pid(), 300)) << "the number's new process was signalled";
    RunEventsFor(50);
    EXPECT_EQ(heard, GetParam() ? 1 : 0);
}
