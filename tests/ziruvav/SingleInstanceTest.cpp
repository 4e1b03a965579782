// The single instance, with the built program as the second start: it hands its
// command line to the running viewer and ends; a viewer held by a modal window gets
// nothing; the first start becomes the viewer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "PeerProcess.h"
#include "ZiruvavFixture.h"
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
