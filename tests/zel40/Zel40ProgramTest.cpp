// ZEL40 as a real process: against the simulated ZEL-40 mapped as a COM port, alone and
// as the child of a test parent program that speaks the parent side of the link.
#include <gtest/gtest.h>

#include <csignal>

#include <QFile>
#include <QTemporaryDir>

#include "ChildLink.h"
#include "LineProcess.h"
#include "ParentedMeter.h"
#include "Registry.h"
#include "TestEnv.h"
#include "ZEL40Settings.h"

namespace {

using Proc = zeltest::LineProcess;
using zeltest::PidGuard;
using zeltest::WaitEnded;

// The simulated ZEL-40 as COM8, chosen as ZEL40's port; ZEL40 speaks English.
std::unique_ptr<Proc> StartSimulator(const QStringList& args = {})
{
    auto sim = std::make_unique<Proc>(ProgramDir() + "/zel40sim", QStringList{"--as-com", "COM8"} + args);
    if (sim->Wait("PTY ", 20000) < 0)
        return nullptr;
    plat::RegKey(zel40::SettingsKey(), true).WriteInteger(QStringLiteral("Language"), 1033);
    return sim;
}

// The child's window visibility as the parent sees it, asked until it is `want`.
bool Visible(Proc& parent, const char* want)
{
    return parent.AskUntil(QStringLiteral("visible"), QStringLiteral("VISIBLE "), QLatin1String(want));
}

const char* const kIdentReply = "68 3B 00 81 1A ";

} // namespace

TEST(Zel40Program, IdentifiesAndPollsTheMeterOnItsPort)
{
    auto sim = StartSimulator();
    ASSERT_TRUE(sim);
    Proc zel40(ProgramDir() + "/ZEL40", {});
    // The remembered port opens at start: the identification first, then the settings,
    // the history setup and the polls, each one at a time.
    const int ident = sim->Wait("RX 68 06 00 01 1A 16", 15000);
    ASSERT_GE(ident, 0) << sim->Dump().toStdString();
    const int settings = sim->Wait("RX 68 09 00 06 1A 00 0C 00 16", 20000, ident);
    EXPECT_GT(settings, ident);
    const int poll = sim->Wait("RX 68 06 00 02 1A 16", 20000, ident);
    EXPECT_GT(poll, settings) << sim->Dump().toStdString();
    EXPECT_GE(sim->Wait("RX 68 06 00 02 1A 16", 20000, poll + 1), 0);
    // Stopped as on a close: the port named in the settings stays.
    ::kill(zel40.Pid(), SIGTERM);
    EXPECT_TRUE(WaitEnded(zel40.Pid(), 20000));
    EXPECT_EQ(plat::RegKey(zel40::SettingsKey()).String("PortName"), "COM8");
}

TEST(Zel40Program, ServesItsParent)
{
    auto sim = StartSimulator();
    ASSERT_TRUE(sim);
    // Frames, device name and status from the start (mask 11).
    Proc parent(ProgramDir() + "/meter_parent", {ProgramDir() + "/ZEL40", "11"});
    PidGuard guard;
    const int pidLine = parent.Wait("CHILDPID ");
    ASSERT_GE(pidLine, 0);
    guard.pid = parent.Line(pidLine).mid(9).toInt();

    // The handshake in order: ChildCall, the name of no port yet, then the port opens,
    // the link answers and the meter's name follows its identification.
    const int call = parent.Wait("CHILDCALL 0 ", 15000);
    ASSERT_GE(call, 0) << parent.Dump().toStdString();
    const int none = parent.Wait("DEVICENAME ", 20000, call);
    ASSERT_GT(none, call);
    EXPECT_EQ(parent.Line(none), "DEVICENAME none|5");
    const int port = parent.Wait("DEVICENAME COM8|5", 20000, none);
    EXPECT_GT(port, none) << parent.Dump().toStdString();
    const int connected = parent.Wait("STATUS 0 Connected", 20000, call);
    EXPECT_GT(connected, call);
    const int identFrame = parent.Wait(QStringLiteral("FRAMEREAD ") + kIdentReply, 20000, call);
    ASSERT_GT(identFrame, call) << parent.Dump().toStdString();
    // The reply is handled first (the name goes up), then handed on itself.
    const int named = parent.Wait("DEVICENAME ZEL-40 123/2008|16", 20000, call);
    EXPECT_GT(named, port);
    EXPECT_LT(named, identFrame);
    EXPECT_GE(parent.WaitMatch("^FRAMEREAD 68 7E 00 82 1A ", 20000, named), 0);
    // No device list and no identification data without their bits.
    EXPECT_LT(parent.Wait("DEVICELIST ", 100), 0);
    EXPECT_LT(parent.Wait("DEVICEINFO ", 100), 0);

    // A frame of the parent reaches the meter with device type 26; its reply goes up.
    parent.Send("write 68 07 00 05 07 00 16");
    EXPECT_GE(sim->Wait("RX 68 07 00 05 1A 00 16", 20000), 0) << sim->Dump().toStdString();
    EXPECT_GE(parent.WaitMatch("^FRAMEREAD 68 .. 00 85 1A ", 20000), 0) << parent.Dump().toStdString();

    // The mask grows by the device list and the identification data: the list comes at
    // once, the identification is asked for again and its data follow.
    const int before = parent.Lines().size();
    const int simBefore = sim->Lines().size();
    parent.Send("mask 91");
    const int list = parent.Wait("DEVICELIST ", 20000, before);
    ASSERT_GE(list, 0) << parent.Dump().toStdString();
    EXPECT_TRUE(parent.Line(list).startsWith("DEVICELIST none|")) << parent.Line(list).toStdString();
    EXPECT_TRUE(parent.Line(list).contains("|COM8|"));
    EXPECT_GE(sim->Wait("RX 68 06 00 01 1A 16", 20000, simBefore), 0);
    const int info = parent.Wait("DEVICEINFO ", 20000, before);
    ASSERT_GE(info, 0) << parent.Dump().toStdString();
    EXPECT_TRUE(parent.Line(info).startsWith("DEVICEINFO 5A 45 4C 2D 34 30")) << parent.Line(info).toStdString();

    // Hidden and shown again by the parent.
    EXPECT_TRUE(Visible(parent, "VISIBLE 1"));
    parent.Send("hide");
    EXPECT_TRUE(Visible(parent, "VISIBLE 0"));
    parent.Send("show");
    EXPECT_TRUE(Visible(parent, "VISIBLE 1"));

    // The parent chooses the port by its text: "none" closes it.
    parent.Send("setdevice none");
    EXPECT_GE(parent.Wait("DEVICENAME none|5", 20000, before), 0) << parent.Dump().toStdString();

    // CloseParent: CloseChild, no DestroyChild, and the program ends.
    parent.Send("close");
    EXPECT_GE(parent.Wait("CLOSECHILD", 20000), 0) << parent.Dump().toStdString();
    EXPECT_TRUE(WaitEnded(guard.pid, 20000));
    EXPECT_LT(parent.Wait("DESTROYCHILD", 300), 0);
}

TEST(Zel40Program, StartsHiddenForItsParentAndEndsWhenTheParentIsGone)
{
    Proc parent(ProgramDir() + "/meter_parent", {ProgramDir() + "/ZEL40", "2", "OpenHide"});
    PidGuard guard;
    const int pidLine = parent.Wait("CHILDPID ");
    ASSERT_GE(pidLine, 0);
    guard.pid = parent.Line(pidLine).mid(9).toInt();
    ASSERT_GE(parent.Wait("CHILDCALL 0 ", 15000), 0) << parent.Dump().toStdString();
    EXPECT_TRUE(Visible(parent, "VISIBLE 0"));
    // Killed without a word: ended within 5 s of the kill.
    EXPECT_LE(zeltest::KillAndTimeEnd(parent, guard.pid), qint64(sharelink::ChildLink::kWatchdogMs));
}

// The parent goes while its file browser fetches files for it: while a file is read from
// the meter, and while the parent has a file and has not answered it. Neither the browser
// (which may not close then) nor the main window (which says so) keeps the program.
TEST(Zel40Program, EndsWithItsParentWhileFilesAreOnTheirWay)
{
    QTemporaryDir media;
    for (const auto& [name, size] : {std::pair{"BIG.ZLH", 120000}, std::pair{"SMALL.ZLM", 300}}) {
        QFile f(media.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'z'));
    }
    auto sim = StartSimulator({"--media", "0", "1", media.path()});
    ASSERT_TRUE(sim);
    struct Case {
        const char* file;
        const char* state;   // the parent's line that says the state is reached
        bool kill;           // killed, else its goodbye
    } cases[] = {{"BIG.ZLH", "FATBEGIN", true}, {"SMALL.ZLM", "FATFILE ", false}};
    for (const Case& c : cases) {
        const std::string what = std::string(c.file) + (c.kill ? " killed" : " goodbye");
        zeltest::ParentedMeter child;
        ASSERT_TRUE(child.Start("ZEL40", "11", {"Explorer"}, QString("pick ") + c.file)) << what;
        Proc& parent = *child.parent;
        child.Say("fathold 1");
        ASSERT_GE(parent.Wait("DRIVEN pick", 30000), 0) << what << parent.Dump().toStdString();
        ASSERT_GE(parent.Wait(c.state, 20000), 0) << what << parent.Dump().toStdString();
        if (c.kill) {
            EXPECT_LE(zeltest::KillAndTimeEnd(parent, child.Pid()), qint64(sharelink::ChildLink::kWatchdogMs)) << what;
        } else {
            parent.Send("close");
            EXPECT_GE(parent.Wait("CLOSECHILD", 20000), 0) << what;
        }
        EXPECT_TRUE(WaitEnded(child.Pid(), 20000)) << what;
    }
}
