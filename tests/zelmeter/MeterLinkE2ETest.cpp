// ZEL_Meter as a real process: against the simulated ZEL-20 on a pseudo-terminal and
// as the child of a test parent program that speaks the parent side of the link.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <functional>
#include <memory>

#include "ChildLink.h"
#include "MeterSettings.h"
#include "Registry.h"
#include "SerialComm.h"
#include "LineProcess.h"
#include "ParentedMeter.h"
#include "TestEnv.h"
#include "Zel20Line.h"

namespace {

using Proc = zeltest::LineProcess;
using zeltest::PidGuard;
using zeltest::ProcessEnded;
using zeltest::WaitEnded;

// The simulated meter on a pseudo-terminal mapped as COM9, chosen in ZEL_Meter's settings.
std::unique_ptr<Proc> StartSimulator(const QStringList& args = {}) { return zeltest::StartZel20Line(args); }

} // namespace

TEST(MeterLinkE2E, ServesTheParentAndTheMeter)
{
    auto sim = StartSimulator();
    ASSERT_TRUE(sim);
    Proc parent(ProgramDir() + "/meter_parent", {ProgramDir() + "/ZEL_Meter", "127"});
    PidGuard guard;
    const int pidLine = parent.Wait("CHILDPID ");
    ASSERT_GE(pidLine, 0);
    guard.pid = parent.Line(pidLine).mid(9).toInt();

    // The handshake: ChildCall with id 0, then PortType and DeviceName again.
    const int call = parent.Wait("CHILDCALL 0 ");
    ASSERT_GE(call, 0) << parent.Dump().toStdString();
    const int port = parent.Wait("PORTTYPE ", 20000, call);
    const int name = parent.Wait("DEVICENAME ", 20000, call);
    ASSERT_GE(port, 0);
    ASSERT_GT(name, port);
    EXPECT_EQ(parent.Line(port), "PORTTYPE COM 4");
    EXPECT_EQ(parent.Line(call + 1), parent.Line(port));

    // The meter is polled with the frames of the request layer, byte for byte.
    EXPECT_GE(sim->Wait("RX 68 06 00 01 02 16"), 0) << sim->Dump().toStdString();
    EXPECT_GE(sim->Wait("RX 68 15 00 70 02 "), 0) << sim->Dump().toStdString();
    EXPECT_GE(sim->Wait("RX 68 06 00 03 02 16"), 0) << sim->Dump().toStdString();

    // Every frame goes up; the serial number names the device; status and display follow.
    EXPECT_GE(parent.Wait("FRAMEREAD 68 "), 0);
    EXPECT_GE(parent.Wait("FRAMEREAD 68 24 00 81 02 5A 45 4C"), 0) << parent.Dump().toStdString();
    EXPECT_GE(parent.Wait("FRAMEREAD 68 08 00 F0 02"), 0);
    EXPECT_GE(parent.WaitMatch("^FRAMEREAD 68 .. 00 83 02 "), 0) << parent.Dump().toStdString();
    EXPECT_GE(parent.Wait("DEVICENAME ZEL-20 123/4567|16"), 0) << parent.Dump().toStdString();
    EXPECT_GE(parent.Wait("DEVICEINFO 5A 45 4C 2D 32 30 00"), 0);
    EXPECT_GE(parent.Wait("STATUS 0 "), 0);
    EXPECT_GE(parent.Wait("BMPLCD 1164 132x68 "), 0);
    // The display reply is drawn: dots reach the parent.
    EXPECT_GE(parent.WaitMatch("^BMPLCD 1164 132x68 [1-9]"), 0) << parent.Dump().toStdString();
    const int list = parent.Wait("DEVICELIST ");
    ASSERT_GE(list, 0);
    EXPECT_TRUE(parent.Line(list).contains("COM9"));

    // A request of the parent reaches the meter with the device type set to 2.
    parent.Send("write 68 07 00 02 00 0A 16");
    EXPECT_GE(sim->Wait("RX 68 07 00 02 02 0A 16"), 0) << sim->Dump().toStdString();
    // Shorter than a frame head: dropped.
    parent.Send("write 68 07 00 02");

    // Hide and show (the window record follows the window).
    auto visible = [&parent](const char* want) {
        return parent.AskUntil(QStringLiteral("visible"), QStringLiteral("VISIBLE "), QLatin1String(want));
    };
    parent.Send("hide");
    EXPECT_TRUE(visible("VISIBLE 0"));
    parent.Send("show");
    EXPECT_TRUE(visible("VISIBLE 1"));

    // A send mask with bit 6 asks for the identification again: after the next frame
    // (here the reply to the parent's display request) a fresh DeviceInfo arrives.
    const int before = parent.Lines().size();
    parent.Send("mask 127");
    parent.Send("write 68 06 00 03 00 16");
    EXPECT_GE(parent.Wait("DEVICEINFO ", 20000, before), 0) << parent.Dump().toStdString();

    // CloseParent: CloseChild, no DestroyChild, and the program ends.
    parent.Send("close");
    const int closed = parent.Wait("CLOSECHILD");
    EXPECT_GE(closed, 0);
    EXPECT_TRUE(WaitEnded(guard.pid, 20000));
    EXPECT_LT(parent.Wait("DESTROYCHILD", 300), 0);
}

// A parent killed without a word: the program has ended within 5 s of the kill, alone
// and while it serves the meter (its port open, requests on their way); the watchdog
// finds the parent at once and the end waits for nothing of the dead parent's. Killed
// right after the runtime folder was removed (before it put its window back), and left a
// zombie meanwhile, the parent is found gone as soon: its window's end is not hidden by
// the removal, nor by a parent of its own that reaps it late.
TEST(MeterLinkE2E, EndsSoonAfterItsParentsKill)
{
    const struct {
        bool meter, removal;
        qint64 withinMs;
    } cases[] = {
        {false, false, sharelink::ChildLink::kWatchdogMs},
        {true, false, sharelink::ChildLink::kWatchdogMs},
        {false, true, 1500},
    };
    const QString top = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/tavorix";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meter ? "serving the meter" : c.removal ? "after a removal" : "alone");
        std::unique_ptr<Proc> sim;
        if (c.meter) {
            sim = StartSimulator();
            ASSERT_TRUE(sim);
        }
        zeltest::ParentedMeter child;
        ASSERT_TRUE(child.Start("ZEL_Meter", "15"));
        Proc& parent = *child.parent;
        ASSERT_GE(parent.Wait("CHILDCALL 0 "), 0) << parent.Dump().toStdString();
        if (c.meter) {
            ASSERT_GE(parent.WaitMatch("^BMPLCD 1164 132x68 [1-9]"), 0) << parent.Dump().toStdString();
        }
        if (c.removal)
            QDir(top).removeRecursively();   // the programs may make something in it meanwhile
        EXPECT_LE(zeltest::KillAndTimeEnd(parent, child.Pid(), 20000, !c.removal), c.withinMs);
        if (c.removal) {
            EXPECT_EQ(zeltest::ProcessState(pid_t(parent.Pid())), 'Z') << "the parent was reaped meanwhile";
        }
    }
}

// The parent goes while a box of the program is open (the about box, modal): the
// program ends all the same, killed parent or goodbye.
TEST(MeterLinkE2E, EndsWithItsParentWhileABoxIsOpen)
{
    for (const bool kill : {true, false}) {
        zeltest::ParentedMeter child;
        ASSERT_TRUE(child.Start("ZEL_Meter", "15", {}, "click BtnAbout")) << kill;
        Proc& parent = *child.parent;
        ASSERT_GE(parent.Wait("CHILDCALL 0 "), 0) << parent.Dump().toStdString();
        ASSERT_GE(parent.Wait("DRIVEN click BtnAbout", 30000), 0) << kill << parent.Dump().toStdString();
        if (kill) {
            EXPECT_LE(zeltest::KillAndTimeEnd(parent, child.Pid()), qint64(sharelink::ChildLink::kWatchdogMs));
        } else {
            parent.Send("close");
            EXPECT_GE(parent.Wait("CLOSECHILD", 20000), 0);
        }
        EXPECT_TRUE(WaitEnded(child.Pid(), 20000)) << kill;
    }
}

TEST(MeterLinkE2E, SplitFramesAndGarbageOnTheLine)
{
    auto sim = StartSimulator({"--split", "--garbage", "50", "--seed", "7"});
    ASSERT_TRUE(sim);
    Proc parent(ProgramDir() + "/meter_parent", {ProgramDir() + "/ZEL_Meter", "3"});
    PidGuard guard;
    const int pidLine = parent.Wait("CHILDPID ");
    ASSERT_GE(pidLine, 0);
    guard.pid = parent.Line(pidLine).mid(9).toInt();
    EXPECT_GE(parent.Wait("DEVICENAME ZEL-20 123/4567|16"), 0) << parent.Dump().toStdString();
    EXPECT_GE(parent.Wait("FRAMEREAD 68 08 00 F0 02"), 0) << sim->Dump().toStdString();
    EXPECT_GE(parent.WaitMatch("^FRAMEREAD 68 .. 00 83 02 "), 0);
    parent.Send("close");
    EXPECT_GE(parent.Wait("CLOSECHILD"), 0);
    EXPECT_TRUE(WaitEnded(guard.pid, 20000));
}

TEST(MeterLinkE2E, EndingWithAParentPostsDestroyChild)
{
    Proc parent(ProgramDir() + "/meter_parent", {ProgramDir() + "/ZEL_Meter", "2"});
    PidGuard guard;
    const int pidLine = parent.Wait("CHILDPID ");
    ASSERT_GE(pidLine, 0);
    guard.pid = parent.Line(pidLine).mid(9).toInt();
    ASSERT_GE(parent.Wait("CHILDCALL 0 "), 0) << parent.Dump().toStdString();
    ::kill(guard.pid, SIGTERM);
    EXPECT_GE(parent.Wait("DESTROYCHILD", 20000), 0) << parent.Dump().toStdString();
    EXPECT_TRUE(WaitEnded(guard.pid, 20000));
    EXPECT_LT(parent.Wait("CLOSECHILD", 100), 0);
}

// The runtime folder removed (a clean-up of /tmp, or the user) while the parent runs and
// before it starts its meter program: within its look the parent puts back its window
// record and its socket, so that a meter program started afterwards finds it and links
// to it.
TEST(MeterLinkE2E, AChildStartedAfterTheRuntimeFolderWasRemovedLinksToItsParent)
{
    Proc parent(ProgramDir() + "/meter_parent", {"later:" + ProgramDir() + "/ZEL_Meter", "127"});
    const int parentLine = parent.Wait("PARENT ");
    ASSERT_GE(parentLine, 0);
    const QString top = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/tavorix";
    const QString record = top + "/windows/" + parent.Line(parentLine).mid(7);
    ASSERT_TRUE(QFile::exists(record));
    ASSERT_TRUE(QDir(top).removeRecursively());
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(record); }, 20000));

    parent.Send("start");
    PidGuard guard;
    const int pidLine = parent.Wait("CHILDPID ");
    ASSERT_GE(pidLine, 0);
    guard.pid = parent.Line(pidLine).mid(9).toInt();
    ASSERT_GT(guard.pid, 0);
    EXPECT_GE(parent.Wait("CHILDCALL 0 "), 0) << parent.Dump().toStdString();
    EXPECT_GE(parent.Wait("PORTTYPE "), 0) << parent.Dump().toStdString();
}
