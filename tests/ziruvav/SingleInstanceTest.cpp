// The single instance, with the built program as the second start: it hands its
// command line to the running viewer and ends; a viewer held by a modal window gets
// nothing; the first start becomes the viewer. The viewer's lock tells a start that a
// viewer runs also while its window cannot be found, as right after its runtime folder
// was removed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include "PeerProcess.h"
#include "QtPrinters.h"
#include "System.h"
#include "ZiruvavFixture.h"
#include "ZiruvavSettings.h"
#include "ZiruvavStartup.h"

using namespace ziruvav;
using namespace zeltest;

namespace {

// A stand-in for the running viewer: a window of its class and title that notes what
// a second start hands over.
struct FakeViewer {
    plat::TopWindow window;
    int messages = 0;
    QString text;
    explicit FakeViewer(const QString& title) : window(QLatin1String(kMainWindowClass), title)
    {
        RegisterViewerMessages();
        window.SetHandler([this](const plat::Message& m) -> plat::LRESULT {
            if (m.msg == RegisterViewerMessages().singleInstance) {
                ++messages;
                text = ReadHandOverText(size_t(m.wParam));
            }
            return 0;
        });
    }
};

// Runs a second start to its end; its exit code (-1 when it did not end in time).
int SecondStart(const QStringList& args)
{
    Program p(QStringLiteral("ZEL_Ziruvav"), args);
    if (!p.Started())
        return -1;
    WaitUntil([&] { return p.Process().state() == QProcess::NotRunning; }, 15000);
    return p.Process().state() == QProcess::NotRunning ? p.Process().exitCode() : -1;
}

// The viewers of the user, by their windows.
int Viewers()
{
    int viewers = 0;
    for (plat::HWND h : plat::EnumWindows())
        viewers += plat::WindowClassName(h) == QLatin1String(kMainWindowClass);
    return viewers;
}

} // namespace

TEST(SingleInstance, SecondStartHandsItsCommandLineOver)
{
    for (const char* title : {"ZEL Ziruvav", "ZEL Ziruvav  Beta version"}) {
        FakeViewer viewer {QString::fromLatin1(title)};
        EXPECT_EQ(SecondStart({"/x/a.zel", "b c.zel"}), 0) << title;
        EXPECT_EQ(viewer.messages, 1);
        // A relative name stands for the second start's folder.
        EXPECT_EQ(viewer.text, "/x/a.zel\r\n" + QDir::currentPath() + "/b c.zel\r\n");
        // Without parameters the message still goes out: the viewer comes forward.
        EXPECT_EQ(SecondStart({}), 0);
        EXPECT_EQ(viewer.messages, 2);
        EXPECT_EQ(viewer.text, "");
    }
}

TEST(SingleInstance, ADisabledViewerIsLeftAlone)
{
    FakeViewer viewer(QStringLiteral("ZEL Ziruvav"));
    viewer.window.SetEnabled(false);
    EXPECT_EQ(SecondStart({"/x/a.zel"}), 0);
    EXPECT_EQ(viewer.messages, 0);
}

TEST(SingleInstance, TheViewerOpensWhatASecondStartNames)
{
    const QString alpha = WriteZelFile("Alpha.zel");
    auto w = StartWindow();
    ASSERT_TRUE(FindRunningViewer());
    EXPECT_EQ(SecondStart({alpha}), 0);
    EXPECT_EQ(w->ObjectCount(), 1);
    EXPECT_EQ(w->GetObjectFileName(w->ObjectNode(0)), alpha);
}

TEST(SingleInstance, TwoProgramsOneViewer)
{
    Program first(QStringLiteral("ZEL_Ziruvav"), {});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.WaitWindow(QLatin1String(kMainWindowClass), QStringLiteral("ZEL Ziruvav"), 15000));
    EXPECT_EQ(SecondStart({}), 0);
    EXPECT_EQ(first.Process().state(), QProcess::Running);
    EXPECT_EQ(Viewers(), 1);
    // Ended by the system, it leaves its settings behind.
    first.Process().terminate();
    WaitUntil([&] { return first.Process().state() == QProcess::NotRunning; }, 10000);
    EXPECT_TRUE(plat::RegKey(ViewerSettingsKey()).ValueExists("WindowSize"));
}

// The runtime folder removed while the viewer runs: within its look the viewer puts back
// its window and what marks it as running, so that a second start hands over to it
// rather than becoming a second viewer.
TEST(SingleInstance, FoundAgainAfterItsRuntimeFolderWasRemoved)
{
    Program first(QStringLiteral("ZEL_Ziruvav"), {});
    ASSERT_TRUE(first.Started());
    const plat::HWND viewer = first.WaitWindow(QLatin1String(kMainWindowClass), QStringLiteral("ZEL Ziruvav"), 15000);
    ASSERT_NE(viewer, 0u);
    const QString top = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/tavorix";
    ASSERT_TRUE(QDir(top).removeRecursively());
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(top + "/windows/" + QString::number(viewer)); }, 20000));

    EXPECT_EQ(SecondStart({}), 0);
    EXPECT_EQ(first.Process().state(), QProcess::Running);
    EXPECT_EQ(Viewers(), 1);
    first.Process().terminate();
    WaitUntil([&] { return first.Process().state() == QProcess::NotRunning; }, 10000);
}

// The lock: one per runtime folder, in the settings folder, held by one program at a
// time; a start that finds it held waits for the viewer's window or for the lock.
TEST(SingleInstance, TheViewerLockOfARuntimeFolder)
{
    const QString run = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/tavorix";
    const QString path = TViewerLock::PathFor(run);
    EXPECT_EQ(QFileInfo(path).path(), QFileInfo(plat::SettingsStorePath()).path());
    EXPECT_EQ(TViewerLock::PathFor(run + "/"), path);
    EXPECT_NE(TViewerLock::PathFor(QDir::homePath() + "/.run/tavorix"), path);

    auto viewer = std::make_unique<TViewerLock>(run);
    ASSERT_TRUE(viewer->Usable());
    EXPECT_TRUE(viewer->TryTake());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TViewerLock second(run);
    EXPECT_FALSE(second.TryTake());
    EXPECT_EQ(second.Holder(), ::getpid());
    // Another runtime folder has a viewer of its own.
    EXPECT_TRUE(TViewerLock(QDir::homePath() + "/.run/tavorix").TryTake());

    // Held, and no window comes: the time runs out.
    const uint64_t began = plat::GetTickCount64();
    EXPECT_TRUE(WaitForRunningViewer(second, 300).TimedOut());
    EXPECT_GE(plat::GetTickCount64() - began, 300u);
    // The viewer's window comes back meanwhile: it is the one found.
    std::unique_ptr<plat::TopWindow> window;
    QTimer::singleShot(200, [&] { window = std::make_unique<plat::TopWindow>(QLatin1String(kMainWindowClass), "ZEL Ziruvav"); });
    const TRunningViewerWait found = WaitForRunningViewer(second, 5000);
    ASSERT_TRUE(window);
    EXPECT_EQ(found.viewer, window->Handle());
    EXPECT_FALSE(second.Held());
    window.reset();
    // The viewer ends meanwhile: the lock is this start's.
    QTimer::singleShot(200, [&] { viewer.reset(); });
    const TRunningViewerWait freed = WaitForRunningViewer(second, 5000);
    EXPECT_TRUE(freed.lockTaken);
    EXPECT_TRUE(second.Held());
    EXPECT_EQ(TViewerLock(run).Holder(), ::getpid());

    // A lock file that is not a regular file of the user's with one name is not used.
    const QString linked = TViewerLock::PathFor(run + "-linked");
    QFile::remove(linked);
    ASSERT_TRUE(QFile::link("/dev/null", linked));
    EXPECT_FALSE(TViewerLock(run + "-linked").Usable());
}

// The runtime folder removed while the viewer runs, and a second start at once, before
// the viewer has put its window back: the second start knows by the lock that a viewer
// runs, waits for its window and hands its file over. The viewer keeps its window and
// opens every file so handed over.
TEST(SingleInstance, AStartRightAfterTheRuntimeFolderWasRemovedHandsOver)
{
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files << WriteZelFile(QStringLiteral("Gap%1.zel").arg(i));
    Program first(QStringLiteral("ZEL_Ziruvav"), {});
    ASSERT_TRUE(first.Started());
    const plat::HWND viewer = first.WaitWindow(QLatin1String(kMainWindowClass), QStringLiteral("ZEL Ziruvav"), 15000);
    ASSERT_NE(viewer, 0u);
    const QString top = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/tavorix";
    for (const QString& file : files) {
        ASSERT_TRUE(QDir(top).removeRecursively());
        EXPECT_EQ(SecondStart({file}), 0) << file.toStdString();
        EXPECT_EQ(first.Process().state(), QProcess::Running);
        EXPECT_EQ(FindRunningViewer(), viewer);
        EXPECT_EQ(Viewers(), 1);
    }
    // Ended by the system, it notes the objects it had open: every file handed over.
    first.Process().terminate();
    WaitUntil([&] { return first.Process().state() == QProcess::NotRunning; }, 10000);
    QStringList open = ReadHistory();
    open.sort();
    EXPECT_EQ(open, files);
}
