// RTM6x as a real process: against the simulated RTM-6x on a pseudo-terminal and as the
// child of a test parent program that speaks the parent side of the link.
#include "ChildLink.h"
#include "LineProcess.h"
#include "ParentedMeter.h"
#include "RTM6xSettings.h"
#include "Registry.h"
#include "SerialComm.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>

#include <QFile>
#include <QTemporaryDir>

namespace {

using Proc = zeltest::LineProcess;
using zeltest::PidGuard;

struct Child {
    std::unique_ptr<Proc> sim, parent;
    PidGuard guard;
    pid_t pid = 0;

    bool Start(const QString& mask, const QStringList& switches = {})
    {
        sim = std::make_unique<Proc>(ProgramDir() + "/rtm6xsim", QStringList{});
        const int at = sim->Wait("PTY ", 20000);
        if (at < 0)
            return false;
        plat::MapComPort(QStringLiteral("COM47"), sim->Line(at).mid(4));
        plat::RegKey key(rtm6x::SettingsKey(), true);
        key.WriteString(QStringLiteral("PortName"), QStringLiteral("COM47"));
        key.WriteInteger(QStringLiteral("Language"), 1033);
        parent = std::make_unique<Proc>(ProgramDir() + "/meter_parent",
                                        QStringList{ProgramDir() + "/RTM6x", mask} + switches);
        const int line = parent->Wait("CHILDPID ");
        if (line < 0)
            return false;
        pid = parent->Line(line).mid(9).toInt();
        guard.pid = pid;
        return true;
    }
    void Say(const QString& line, int ms = 20000)
    {
        const int from = int(parent->Lines().size());
        parent->Send(line);
        parent->Wait("DONE " + line.section(' ', 0, 0), ms, from);
    }
    bool Ended(int ms) { return zeltest::WaitEnded(pid, ms); }
    // After the command, the child's window as the parent sees it (the platform learns it
    // a moment later).
    bool Visible(bool shown, const QString& command)
    {
        Say(command);
        return parent->AskUntil(QStringLiteral("visible"), QStringLiteral("VISIBLE "),
                                shown ? QStringLiteral("VISIBLE 1") : QStringLiteral("VISIBLE 0"));
    }
    ~Child() { plat::UnmapComPort(QStringLiteral("COM47")); }
};

} // namespace

TEST(Rtm6xChildE2E, ServesTheParentFramesFirstAndEndsOnItsGoodbye)
{
    Child c;
    ASSERT_TRUE(c.Start("75"));   // frames, device name, status, identification data
    Proc& p = *c.parent;
    const int call = p.Wait("CHILDCALL 0 ");
    ASSERT_GE(call, 0) << p.Dump().toStdString();
    // The device name: the port's until the meter is identified, then model and serial/year.
    const int first = p.Wait("DEVICENAME ", 20000, call);
    ASSERT_GT(first, call);
    EXPECT_EQ(p.Line(first), "DEVICENAME none|5");
    EXPECT_GE(p.Wait("DEVICENAME COM47|6", 20000, first), 0) << p.Dump().toStdString();
    EXPECT_GE(p.Wait("DEVICENAME RTM-61 421/2009|16", 20000), 0) << p.Dump().toStdString();
    EXPECT_GE(p.Wait("FRAMEREAD 68 3E 00 81 07"), 0);
    EXPECT_GE(p.Wait("FRAMEREAD 68 2F 00 82 07"), 0);
    EXPECT_GE(p.Wait("STATUS 0 Connected"), 0);
    const int info = p.Wait("DEVICEINFO 52 54 4D 2D 36 31");   // "RTM-61"
    ASSERT_GE(info, 0) << p.Dump().toStdString();
    EXPECT_TRUE(p.Line(info).endsWith("31 2E 39 2E 30 30 32 31 00")) << p.Line(info).toStdString();   // "1.9.0021"
    EXPECT_LT(p.Wait("DEVICELIST ", 300), 0);

    // A frame of the parent goes to the meter with the device code 7 and its reply back.
    const int from = int(c.sim->Lines().size());
    c.Say("write 680B0008000001006300" "16");
    const int rx = c.sim->Wait("RX 68 0B 00 08 07 00 01 00 63 00 16", 20000, from);
    ASSERT_GE(rx, 0) << c.sim->Dump().toStdString();
    EXPECT_GE(p.Wait("FRAMEREAD 68 ", 20000), 0);
    EXPECT_GE(p.WaitMatch("^FRAMEREAD 68 .. .. 88 07 ", 20000), 0) << p.Dump().toStdString();
    // The other requests of a download: a history header, its records, and a cell read
    // beyond the last cell, which the meter refuses (the end of a listing).
    c.Say("write 6807000A000116");
    EXPECT_GE(p.WaitMatch("^FRAMEREAD 68 26 00 8A 07 00 00 00 01 ", 20000), 0) << p.Dump().toStdString();
    c.Say("write 680D000B00010000000088" "0016");
    EXPECT_GE(p.WaitMatch("^FRAMEREAD 68 A5 00 8B 07 00 00 01 00 00 00 00 1E 00 ", 20000), 0) << p.Dump().toStdString();
    c.Say("write 680B000800006400010016");
    EXPECT_GE(p.Wait("FRAMEREAD 68 09 00 7F 07 00 00 08 16", 20000), 0) << p.Dump().toStdString();

    // The identification data asked for again: a new identification and its data.
    const int infos = int(p.Lines().filter("DEVICEINFO ").size());
    const int before = int(c.sim->Lines().size());
    c.Say("mask 75");
    EXPECT_GE(c.sim->Wait("RX 68 06 00 01 07 16", 20000, before), 0);
    EXPECT_TRUE(WaitUntil([&] { return p.Lines().filter("DEVICEINFO ").size() > infos; }));

    // Hidden and shown by the parent; then its goodbye is answered and the child ends.
    EXPECT_TRUE(c.Visible(true, "show"));
    EXPECT_TRUE(c.Visible(false, "hide"));
    c.Say("close");
    EXPECT_GE(p.Wait("CLOSECHILD", 20000), 0) << p.Dump().toStdString();
    EXPECT_TRUE(c.Ended(20000));
    EXPECT_LT(p.Wait("DESTROYCHILD", 300), 0);
}

TEST(Rtm6xChildE2E, TheDeviceChoiceAndTheListOfPorts)
{
    Child c;
    ASSERT_TRUE(c.Start("26"));   // device name, status, device list
    Proc& p = *c.parent;
    const int list = p.Wait("DEVICELIST ");
    ASSERT_GE(list, 0) << p.Dump().toStdString();
    EXPECT_TRUE(p.Line(list).startsWith("DEVICELIST none|")) << p.Line(list).toStdString();
    EXPECT_TRUE(p.Line(list).contains("COM47"));
    ASSERT_GE(p.Wait("DEVICENAME RTM-61 421/2009"), 0);
    // No choice for an index outside the list or an unknown name.
    const int from = int(p.Lines().size());
    c.Say("setdevice -5");
    c.Say("setdevice COM99");
    EXPECT_LT(p.Wait("DEVICENAME none", 500, from), 0);
    // "none" by index 0: the port closes and the name says so.
    c.Say("setdevice 0");
    EXPECT_GE(p.Wait("DEVICENAME none", 20000, from), 0);
    c.Say("setdevice com47");
    EXPECT_GE(p.Wait("DEVICENAME RTM-61 421/2009", 20000, from), 0) << p.Dump().toStdString();
}

TEST(Rtm6xChildE2E, EndsWhenTheParentIsGone)
{
    Child c;
    ASSERT_TRUE(c.Start("2"));
    ASSERT_GE(c.parent->Wait("CHILDCALL 0 "), 0);
    // Killed without a word: ended within 5 s of the kill.
    EXPECT_LE(zeltest::KillAndTimeEnd(*c.parent, c.pid), qint64(sharelink::ChildLink::kWatchdogMs));
}

// The parent goes while the memory window lists the meter's cells (a task that asks
// before the window closes): the program ends all the same, killed parent or goodbye.
TEST(Rtm6xChildE2E, EndsWithItsParentWhileAMemoryTaskRuns)
{
    QTemporaryDir dir;
    const QString memory = dir.path() + "/memory.txt";
    {
        QFile f(memory);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("cells 999\ncellgen 1 999\n");
    }
    Proc sim(ProgramDir() + "/rtm6xsim", {"--as-com", "COM47", "--memory", memory});
    ASSERT_GE(sim.Wait("PTY ", 20000), 0);
    plat::RegKey(rtm6x::SettingsKey(), true).WriteInteger(QStringLiteral("Language"), 1033);
    for (const bool kill : {true, false}) {
        zeltest::ParentedMeter child;
        ASSERT_TRUE(child.Start("RTM6x", "2", {}, "click MenuMemo;click BtnAskMeas")) << kill;
        Proc& parent = *child.parent;
        ASSERT_GE(parent.Wait("DRIVEN click BtnAskMeas", 30000), 0) << kill << parent.Dump().toStdString();
        // The listing is under way: cells are read.
        const int from = int(sim.Lines().size());
        ASSERT_GE(sim.Wait("RX 68 0B 00 08 07 ", 20000, from), 0) << kill << sim.Dump().toStdString();
        if (kill) {
            EXPECT_LE(zeltest::KillAndTimeEnd(parent, child.Pid()), qint64(sharelink::ChildLink::kWatchdogMs));
        } else {
            parent.Send("close");
            EXPECT_GE(parent.Wait("CLOSECHILD", 20000), 0);
        }
        EXPECT_TRUE(zeltest::WaitEnded(child.Pid(), 20000)) << kill;
    }
    plat::UnmapComPort(QStringLiteral("COM47"));
}
