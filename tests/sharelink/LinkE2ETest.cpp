// The link between real processes: link_parent (the parent side) starts link_child (the
// child side), both built on the link's library alone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include "LineProcess.h"
#include "ShareLink.h"
#include "TestEnv.h"

namespace {

using zeltest::LineProcess;
using zeltest::PidGuard;
using zeltest::WaitEnded;

// A parent with its child linked: the parent's window and the child's process.
struct Linked {
    LineProcess parent;
    PidGuard child;
    QString parentWindow, childWindow;

    explicit Linked(const QString& mask = QStringLiteral("11"), const QStringList& switches = {})
        : parent(ProgramDir() + "/link_parent", QStringList{ProgramDir() + "/link_child", mask} + switches)
    {
    }
    bool Up()
    {
        const int p = parent.Wait("PARENT ");
        const int pid = parent.Wait("CHILDPID ");
        if (p < 0 || pid < 0) return false;
        parentWindow = parent.Line(p).mid(7);
        child.pid = parent.Line(pid).mid(9).toInt();
        const int call = parent.Wait("CHILDCALL ");
        if (call < 0 || !parent.Line(call).startsWith("CHILDCALL 1 ")) return false;
        childWindow = parent.Line(call).mid(12);
        return child.pid > 0;
    }
    // Asks for a one-line answer and returns it.
    QString Ask(const QString& command, const QString& answer)
    {
        const int from = parent.Lines().size();
        parent.Send(command);
        return parent.Line(parent.Wait(answer, 20000, from));
    }
    // Asks until the child's window shows the wanted visibility (the record follows the window).
    bool Visible(bool want)
    {
        return parent.AskUntil(QStringLiteral("visible"), QStringLiteral("VISIBLE "), QStringLiteral("VISIBLE %1").arg(want ? 1 : 0));
    }
};

} // namespace

TEST(LinkE2E, HandshakeFramesShowHideAndCloseInOrder)
{
    Linked link;
    ASSERT_TRUE(link.Up()) << link.parent.Dump().toStdString();
    // After ChildCall the device name and the device list follow (mask 11: frames, name, status).
    const int call = link.parent.Wait("CHILDCALL ");
    const int name = link.parent.Wait("DEVICENAME ", 20000, call);
    EXPECT_EQ(link.parent.Line(name), "DEVICENAME TEST-1 0001|12");
    EXPECT_LT(link.parent.Wait("DEVICELIST ", 300), 0) << "the list needs bit 4";

    // A frame goes down and its answer comes up; the child's device code is in it.
    link.parent.Send("write 68 07 00 02 00 0A 16");
    EXPECT_GE(link.parent.Wait("FRAMEREAD 68 07 00 82 07 0A 16"), 0) << link.parent.Dump().toStdString();
    // A new send mask reaches the child; with bit 3 it answers with a status.
    link.parent.Send("mask 8");
    EXPECT_GE(link.parent.Wait("STATUS 0 mask 8"), 0) << link.parent.Dump().toStdString();

    link.parent.Send("hide");
    EXPECT_TRUE(link.Visible(false));
    link.parent.Send("show");
    EXPECT_TRUE(link.Visible(true));

    // CloseParent is answered with CloseChild before the close returns; the child ends
    // and says no DestroyChild.
    const int from = link.parent.Lines().size();
    link.parent.Send("close");
    const int answer = link.parent.Wait("CLOSECHILD", 20000, from);
    const int closed = link.parent.Wait("CLOSED ", 20000, from);
    ASSERT_GE(answer, 0) << link.parent.Dump().toStdString();
    EXPECT_GT(closed, answer);
    EXPECT_TRUE(link.parent.Line(closed).startsWith("CLOSED 1 ")) << link.parent.Line(closed).toStdString();
    EXPECT_TRUE(WaitEnded(link.child.pid, 20000));
    EXPECT_EQ(link.Ask("watch", "WATCH "), "WATCH none");
    EXPECT_LT(link.parent.Wait("DESTROYCHILD", 300), 0);
}

TEST(LinkE2E, AnotherProcessIsNotTheChild)
{
    Linked link(QStringLiteral("27"));   // frames, name, status and the device list
    ASSERT_TRUE(link.Up()) << link.parent.Dump().toStdString();
    ASSERT_GE(link.parent.Wait("DEVICELIST none|COM1"), 0);

    // Other programs given the parent's window on their command line, one with its own
    // window, one claiming the child's: their ChildCall, name, frames and status count
    // for nothing.
    for (const QString& as : {QString(), "As=" + link.childWindow}) {
        QStringList args = sharelink::MeterCommandLine(link.parentWindow.toUInt(), 0, 27);
        args << "Name=STRANGER" << "Talk";
        if (!as.isEmpty()) args << as;
        LineProcess stranger(ProgramDir() + "/link_child", args);
        ASSERT_GE(stranger.Wait("ANNOUNCED"), 0) << stranger.Dump().toStdString();
        stranger.Send("frame 68 06 00 81 09 16");
        stranger.Send("status 2 lost");
        const int first = stranger.Wait("SENT 1");
        ASSERT_GE(first, 0) << stranger.Dump().toStdString();
        ASSERT_GE(stranger.Wait("SENT 1", 20000, first + 1), 0) << stranger.Dump().toStdString();
    }

    // The linked child still answers; nothing of the stranger's got through.
    link.parent.Send("write 68 06 00 03 00 16");
    ASSERT_GE(link.parent.Wait("FRAMEREAD 68 06 00 83 07 16"), 0) << link.parent.Dump().toStdString();
    const QString all = link.parent.Dump();
    EXPECT_EQ(all.count("CHILDCALL"), 1) << all.toStdString();
    EXPECT_FALSE(all.contains("STRANGER")) << all.toStdString();
    EXPECT_FALSE(all.contains("81 09")) << all.toStdString();
    EXPECT_FALSE(all.contains("STATUS 2")) << all.toStdString();
    EXPECT_EQ(all.count("DEVICELIST"), 1) << all.toStdString();
    EXPECT_TRUE(all.contains("CHILDCALL 1 " + link.childWindow));
}

TEST(LinkE2E, AChildThatEndsIsForgotten)
{
    // Ended in order it says DestroyChild; killed, the parent hears of the process's end at
    // once and its look finds the window gone.
    const struct { int signal; const char* watch; bool destroyChild; } cases[] = {
        {SIGTERM, "WATCH none", true},
        {SIGKILL, "WATCH gone", false},
    };
    for (const auto& c : cases) {
        Linked link;
        ASSERT_TRUE(link.Up()) << link.parent.Dump().toStdString();
        ::kill(link.child.pid, c.signal);
        ASSERT_TRUE(WaitEnded(link.child.pid, 20000));
        EXPECT_EQ(link.parent.Wait("DESTROYCHILD", c.destroyChild ? 20000 : 300) >= 0, c.destroyChild)
            << link.parent.Dump().toStdString();
        if (!c.destroyChild) {
            EXPECT_GE(link.parent.Wait("CHILDENDED"), 0) << link.parent.Dump().toStdString();
        }
        EXPECT_EQ(link.Ask("watch", "WATCH "), c.watch) << c.signal;
        EXPECT_EQ(link.Ask("watch", "WATCH "), "WATCH none");
    }
}

TEST(LinkE2E, ACloseEndsWhenItsChildIsForgottenMeanwhile)
{
    // The child does not answer the close and is killed meanwhile: the parent's look on
    // the process's end forgets it, and the close waits no more.
    Linked link(QStringLiteral("11"), {QStringLiteral("Deaf")});
    ASSERT_TRUE(link.Up()) << link.parent.Dump().toStdString();
    link.Ask("lookonend", "DONE lookonend");
    const int from = link.parent.Lines().size();
    link.parent.Send("close 60000");
    ::kill(link.child.pid, SIGKILL);
    const QString closed = link.parent.Line(link.parent.Wait("CLOSED ", 70000, from));
    ASSERT_TRUE(closed.startsWith("CLOSED 1 ")) << link.parent.Dump().toStdString();
    EXPECT_LT(closed.section(' ', 2).toInt(), 60000);
    EXPECT_GE(link.parent.Wait("WATCH gone", 20000, from), 0) << link.parent.Dump().toStdString();
}

TEST(LinkE2E, AnUnansweredCloseWaitsItsWholeTimeAndTheLinkGoesOn)
{
    Linked link(QStringLiteral("11"), {QStringLiteral("Deaf")});
    ASSERT_TRUE(link.Up()) << link.parent.Dump().toStdString();
    const QString closed = link.Ask("close", "CLOSED ");
    ASSERT_TRUE(closed.startsWith("CLOSED 0 ")) << link.parent.Dump().toStdString();
    EXPECT_GE(closed.section(' ', 2).toInt(), 2000) << "never before its time";
    EXPECT_EQ(link.Ask("watch", "WATCH "), "WATCH alive");
    link.parent.Send("write 68 06 00 03 00 16");
    EXPECT_GE(link.parent.Wait("FRAMEREAD 68 06 00 83 07 16"), 0) << link.parent.Dump().toStdString();
}

// The runtime folder removed again and again, at any moment, under a linked pair: neither
// side takes the other for gone (the child looks at its parent every 5 s, the parent at its
// child every 100 ms), and frames go on both ways. A child killed right after a removal,
// before its window stands again, is found gone at once (within 2 s, whoever reaps it).
TEST(LinkE2E, RemovalsOfTheRuntimeFolderEndNoLinkedPair)
{
    Linked link;
    ASSERT_TRUE(link.Up()) << link.parent.Dump().toStdString();
    link.Ask("lookonend", "DONE lookonend");
    link.Ask("watchevery 100", "DONE watchevery");
    const QString top = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/tavorix";
    std::mt19937 random(std::random_device {}());
    for (int round = 0; round < 25; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        QDir(top).removeRecursively();
        // A frame down and its answer up; written again when none came (a block on its
        // way as its folder went may go with it).
        const int from = link.parent.Lines().size();
        bool answered = false;
        for (int i = 0; i < 10 && !answered; ++i) {
            link.parent.Send("write 68 07 00 02 00 0A 16");
            answered = link.parent.Wait("FRAMEREAD 68 07 00 82 07 0A 16", 2000, from) >= 0;
        }
        ASSERT_TRUE(answered) << "round " << round << "\n" << link.parent.Dump().toStdString();
    }
    EXPECT_LT(link.parent.Wait("WATCH gone", 0), 0) << link.parent.Dump().toStdString();
    EXPECT_LT(link.parent.Wait("CHILDENDED", 0), 0) << link.parent.Dump().toStdString();
    EXPECT_EQ(::kill(link.child.pid, 0), 0) << "the child ended";

    const int from = link.parent.Lines().size();
    QDir(top).removeRecursively();
    ::kill(link.child.pid, SIGKILL);
    EXPECT_GE(link.parent.Wait("WATCH gone", 2000, from), 0) << link.parent.Dump().toStdString();
}
