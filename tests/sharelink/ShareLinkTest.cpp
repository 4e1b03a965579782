// The link's blocks and bounded readers, the child's side of the link in one process, and
// the parent's look at the process it started.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include "ChildLink.h"
#include "LineProcess.h"
#include "ParentLink.h"
#include "ProcessNumbers.h"
#include "SharedSection.h"
#include "System.h"
#include "TestEnv.h"

using namespace sharelink;

TEST(ShareLink, Blocks)
{
    EXPECT_EQ(DeviceListBlock({"none", "COM1"}), QByteArray("none\r\nCOM1", 11));
    EXPECT_EQ(MultiDeviceListBlock({"none", "ZEL-20"}, {"none", "COM1"}),
              QByteArray("USB\0none\r\nUSB\0ZEL-20\r\nCOM\0none\r\nCOM\0COM1", 40));
    EXPECT_EQ(MultiDeviceListBlock({"none"}, {}), QByteArray("USB\0none", 8));
    EXPECT_EQ(PortTypeBlock(0), QByteArray("USB", 4));
    EXPECT_EQ(PortTypeBlock(1), QByteArray("COM", 4));

    const QByteArray st = ShareStatusBlock(2, QStringLiteral("brak"));
    EXPECT_EQ(st.size(), 9);
    const auto back = ReadShareStatus(st);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->index, 2);
    EXPECT_EQ(back->text, QStringLiteral("brak"));
    // Shorter than its header: refused; a text without NUL ends with the block.
    EXPECT_FALSE(ReadShareStatus(QByteArray("\1\0\0\0", 4)));
    EXPECT_EQ(ReadShareStatus(QByteArray("\1\0\0\0ab", 6))->text, QStringLiteral("ab"));
    // The English status of a lost link: 4 + 18 + 1 bytes.
    EXPECT_EQ(ShareStatusBlock(2, QStringLiteral("Communication lost")),
              QByteArray("\2\0\0\0Communication lost\0", 23));
}

TEST(ShareLink, TextsAndChoicesStayWithinTheirBlock)
{
    struct { QByteArray block; QString text; } texts[] = {
        {QByteArray("COM9\0garbage", 12), "COM9"},
        {QByteArray("no end"), "no end"},                        // no NUL: the block's end
        {QByteArray("\0", 1), ""},
        {QByteArray("\xBF" "aden", 5), QString::fromUtf8("żaden")}, // Windows-1250
    };
    for (const auto& c : texts)
        EXPECT_EQ(BlockText(c.block), c.text) << c.block.toHex().constData();

    struct { QByteArray block; int type; } ports[] = {
        {"USB", 0}, {"COM", 1}, {QByteArray("USB", 4), -1}, {"usb", -1}, {"CO", -1},
    };
    for (const auto& c : ports)
        EXPECT_EQ(PortTypeOfBlock(c.block), c.type) << c.block.toHex().constData();

    const QStringList items{"none", "COM1", "COM2", "search..."};
    struct { QString choice; int index; } choices[] = {
        {"0", 0}, {"1", 1}, {"3", 3}, {"4", -1}, {"99", -1}, {"-5", -1},
        {"com2", 2}, {"COM7", -1}, {"", -1},
    };
    for (const auto& c : choices)
        EXPECT_EQ(ResolveDeviceChoice(c.choice, items), c.index) << c.choice.toStdString();
}

TEST(ShareLink, ReceiverTakesOnlyWholeAnnouncedBlocks)
{
    const HWND parent = 4321, child = 8765;
    auto section = plat::SharedSection::Create(ShareMappingName(share::SetPortType, parent, child), 3);
    ASSERT_TRUE(section);
    std::memcpy(section->Data(), "COM", 3);
    const auto whole = ReceiveShareBlock(share::SetPortType, parent, child, 3);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, QByteArray("COM"));
    EXPECT_EQ(ReceiveShareBlock(share::SetPortType, parent, child, 2).value_or(QByteArray()), QByteArray("CO"));
    // Announced larger than the section: refused, not cut to what is there.
    EXPECT_FALSE(ReceiveShareBlock(share::SetPortType, parent, child, 4));
    EXPECT_FALSE(ReceiveShareBlock(share::SetPortType, parent, child, 0));
    EXPECT_FALSE(ReceiveShareBlock(share::DeviceName, parent, child, 3));
}

TEST(ShareLink, ASendReportsWhetherTheReceiverTookTheBlock)
{
    auto to = std::make_unique<plat::TopWindow>(QStringLiteral("TTestParent"), QStringLiteral("receiver"));
    plat::TopWindow self{QStringLiteral("TTestChild"), QStringLiteral("sender")};
    const UINT msg = RegisterShareMessage(share::DeviceName);
    QByteArray seen;
    to->SetHandler([&](const plat::Message& m) {
        seen = ReceiveShareBlock(share::DeviceName, to->Handle(), self.Handle(), m.wParam).value_or("cut");
        return plat::LRESULT(7);
    });
    plat::LRESULT r = 0;
    EXPECT_TRUE(SendShareBlock(to->Handle(), msg, share::DeviceName, to->Handle(), self.Handle(), "COM1", self.Handle(), &r));
    EXPECT_EQ(seen, "COM1");
    EXPECT_EQ(r, 7);
    const HWND gone = to->Handle();
    to.reset();
    EXPECT_FALSE(SendShareBlock(gone, msg, share::DeviceName, gone, self.Handle(), "COM1", self.Handle(), &r));
    EXPECT_EQ(r, 0);
}

TEST(ShareLink, CommandLineKeys)
{
    EXPECT_EQ(MeterCommandLine(1234, 0, 6, {"KeyboardOnly"}),
              QStringList({"TAVORIX_ZEL_SHARE_ParentHandle1234|0", "KeyboardOnly",
                           "TAVORIX_ZEL_SHARE_ChildSendMask6"}));
    // What ZEL40 and RTM6x read: the key anywhere, a mask of 0 lets a later one count.
    struct { QStringList params; HWND parent; int id; uint32_t mask; } cases[] = {
        {{"TAVORIX_ZEL_SHARE_ParentHandle1234|0", "TAVORIX_ZEL_SHARE_ChildSendMask75"}, 1234, 0, 75},
        {{"TAVORIX_ZEL_SHARE_ParentHandle1234|0", "TAVORIX_ZEL_SHARE_ChildSendMask0",
          "TAVORIX_ZEL_SHARE_ChildSendMask2"}, 1234, 0, 2},
        {{"TAVORIX_ZEL_SHARE_ChildSendMask127"}, 0, -1, 15},   // no parent: bits 4..6 go
    };
    for (const auto& c : cases) {
        TChildState st;
        for (QString p : c.params) ParseLinkParameter(p, st, 500);
        FinishLinkParameters(st);
        EXPECT_EQ(st.parent, c.parent) << c.params.join(' ').toStdString();
        EXPECT_EQ(st.childId, c.id) << c.params.join(' ').toStdString();
        EXPECT_EQ(st.sendMask, c.mask) << c.params.join(' ').toStdString();
        EXPECT_EQ(st.watchdogBase, c.parent ? 500u : 0u);
    }
}

namespace {
// A parent window and the child's window with its link, in this process.
struct ChildFixture {
    plat::TopWindow parentWindow{QStringLiteral("TTestParent"), QStringLiteral("parent")};
    plat::TopWindow childWindow{QStringLiteral("TTestChild"), QStringLiteral("child")};
    plat::TopWindow other{QStringLiteral("TOther"), QStringLiteral("other")};
    ChildLink link;
    const ShareMessages& ms = LinkMessages();
    std::vector<plat::Message> toParent;   // what reached the parent's window
    std::vector<QString> names;

    explicit ChildFixture(uint32_t mask = 0xFF)
    {
        link.SetWindow(Child());
        QString p = QString::fromLatin1(share::ParentHandleKey) + QString::number(Parent()) + "|0";
        ParseLinkParameter(p, link.State(), plat::GetTickCount());
        link.State().SetMask(mask);
        childWindow.SetHandler([this](const plat::Message& m) { return plat::LRESULT(link.HandleMessage(m)); });
        parentWindow.SetHandler([this](const plat::Message& m) {
            toParent.push_back(m);
            if (m.msg == ms.deviceName)
                if (auto b = ReceiveShareBlock(share::DeviceName, Parent(), Child(), m.wParam)) names.push_back(BlockText(*b));
            return plat::LRESULT(0);
        });
    }
    HWND Parent() const { return parentWindow.Handle(); }
    HWND Child() const { return childWindow.Handle(); }
    int Count(UINT msg) const
    {
        int n = 0;
        for (const auto& m : toParent) n += m.msg == msg;
        return n;
    }
};
} // namespace

TEST(ChildLink, TakesOnlyWhatItsParentSends)
{
    ChildFixture fx;
    int hides = 0;
    QByteArray frame;
    fx.link.OnHide = [&] { ++hides; };
    fx.link.OnFrameWrite = [&](QByteArray& f) {
        frame = f;
        f[4] = 26;   // the program's device code, seen in the parent's block as well
    };
    const QByteArray request = QByteArray::fromHex("68070002000A16");
    auto section = plat::SharedSection::Create(ShareMappingName(share::FrameWrite, fx.Parent(), fx.Child()),
                                               size_t(request.size()));
    ASSERT_TRUE(section);
    std::memcpy(section->Data(), request.constData(), size_t(request.size()));
    // From another window, naming another sender, announcing more than there is: nothing.
    plat::SendMessage(fx.Child(), fx.ms.frameWrite, request.size(), fx.Parent(), -1, fx.other.Handle());
    plat::SendMessage(fx.Child(), fx.ms.frameWrite, request.size(), fx.other.Handle(), -1, fx.Parent());
    plat::SendMessage(fx.Child(), fx.ms.frameWrite, request.size() + 1, fx.Parent(), -1, fx.Parent());
    EXPECT_TRUE(frame.isEmpty());
    plat::SendMessage(fx.Child(), fx.ms.frameWrite, request.size(), fx.Parent(), -1, fx.Parent());
    EXPECT_EQ(frame, request);
    EXPECT_EQ(section->Read(size_t(request.size())), QByteArray::fromHex("680700021A0A16"));

    plat::SendMessage(fx.Child(), fx.ms.childHide, fx.Parent(), fx.Child(), -1, fx.other.Handle());
    plat::SendMessage(fx.Child(), fx.ms.childHide, fx.Parent(), fx.Child() + 1, -1, fx.Parent());
    EXPECT_EQ(hides, 0);
    plat::SendMessage(fx.Child(), fx.ms.childHide, fx.Parent(), fx.Child(), -1, fx.Parent());
    EXPECT_EQ(hides, 1);

    // A new mask: the switches follow it, the mask word stays.
    uint32_t mask = 0;
    fx.link.OnSendMask = [&](uint32_t m) { mask = m; };
    plat::SendMessage(fx.Child(), fx.ms.childSendMask, fx.Parent(), SendStatus, -1, fx.Parent());
    EXPECT_EQ(mask, uint32_t(SendStatus));
    EXPECT_FALSE(fx.link.Send(swFrame));
    EXPECT_TRUE(fx.link.Send(swStatus));
    EXPECT_EQ(fx.link.State().sendMask, 0xFFu);
}

TEST(ChildLink, SendsWhatTheMaskAsksAndOnlyWhenItChanged)
{
    ChildFixture fx(SendDeviceName | SendDeviceList);
    EXPECT_TRUE(fx.link.Announce());
    EXPECT_FALSE(fx.link.Announce());   // once in the program's run
    EXPECT_EQ(fx.Count(fx.ms.childCall), 1);
    EXPECT_EQ(fx.toParent.back().lParam, plat::LPARAM(fx.Child()));

    EXPECT_TRUE(fx.link.ShareDeviceNameChanged("COM1"));
    EXPECT_FALSE(fx.link.ShareDeviceNameChanged("COM1"));
    EXPECT_TRUE(fx.link.ShareDeviceNameChanged("ZEL-40 1234/2024"));
    EXPECT_EQ(fx.names, (std::vector<QString>{"COM1", "ZEL-40 1234/2024"}));
    EXPECT_TRUE(fx.link.ShareDeviceList({"none", "COM1"}));
    EXPECT_FALSE(fx.link.ShareDeviceList({"none", "COM1"}));
    EXPECT_FALSE(fx.link.ShareDeviceList({}));               // empty: not sent
    EXPECT_TRUE(fx.link.ShareDeviceList({"none", "COM1"}));  // differs from the empty one
    EXPECT_FALSE(fx.link.ShareFrameRead("\x68"));             // no SendFrame
    EXPECT_FALSE(fx.link.ShareStatus(0, "OK"));               // no SendStatus
}

TEST(ChildLink, ClosingAndTheWatchdog)
{
    {
        // CloseParent: CloseChild is posted, the parent forgotten, no DestroyChild after it.
        ChildFixture fx;
        int ends = 0;
        fx.link.OnEnd = [&] { ++ends; };
        plat::SendMessage(fx.Child(), fx.ms.closeParent, fx.Parent(), fx.Child(), -1, fx.Parent());
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(fx.link.HasParent());
        fx.link.Destroyed();
        ASSERT_TRUE(WaitUntil([&] { return fx.Count(fx.ms.closeChild) == 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(fx.Count(fx.ms.destroyChild), 0);
        const plat::Message& m = fx.toParent.back();
        EXPECT_EQ(m.wParam, fx.Parent());
        EXPECT_EQ(m.lParam, plat::LPARAM(fx.Child()));
    }
    {
        // Ending with a parent posts DestroyChild.
        ChildFixture fx;
        fx.link.Destroyed();
        EXPECT_TRUE(WaitUntil([&] { return fx.Count(fx.ms.destroyChild) == 1; }));
    }
    // The watchdog looks every 5 s and ends the link when the parent's window is gone.
    auto fx = std::make_unique<ChildFixture>();
    int ends = 0;
    fx->link.OnEnd = [&] { ++ends; };
    const uint32_t base = fx->link.State().watchdogBase;
    EXPECT_FALSE(fx->link.CheckParent(base + 5000));   // the parent is there
    EXPECT_EQ(fx->link.State().watchdogBase, base + 5000);
    plat::TopWindow* gone = new plat::TopWindow(QStringLiteral("TTestParent"), QStringLiteral("parent 2"));
    fx->link.State().parent = gone->Handle();
    delete gone;
    EXPECT_FALSE(fx->link.CheckParent(base + 9999));   // not yet time to look
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(fx->link.CheckParent(base + 10000));
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(fx->link.HasParent());
}

TEST(ChildLink, AParentWhoseProcessEndsIsLookedForAtOnce)
{
    // The parent is another program (link_parent without a child). Its death is heard of:
    // the watchdog looks then, with no 5 s look due, and ends the link.
    zeltest::LineProcess parent(ProgramDir() + "/link_parent", {"-", "0"});
    const int line = parent.Wait("PARENT ");
    ASSERT_GE(line, 0);
    plat::TopWindow self(QStringLiteral("TTestChild"), QStringLiteral("child"));
    ChildLink link;
    link.SetWindow(self.Handle());
    QString p = QString::fromLatin1(share::ParentHandleKey) + parent.Line(line).mid(7) + "|0";
    const uint32_t base = plat::GetTickCount();
    ParseLinkParameter(p, link.State(), base);
    ASSERT_TRUE(link.HasParent());
    int ends = 0;
    link.OnEnd = [&] { ++ends; };
    EXPECT_FALSE(link.CheckParent(base + 1));   // the watch starts; no look yet
    RunEventsFor(100);
    EXPECT_EQ(ends, 0);
    parent.Kill();
    EXPECT_TRUE(WaitUntil([&] { return ends == 1; }));
    EXPECT_FALSE(link.HasParent());
}

// Each with process descriptors and without (where the kernel refuses them).
class ParentLinkHold : public zeltest::EitherProcessHold {};
INSTANTIATE_TEST_SUITE_P(Hold, ParentLinkHold, ::testing::Bool(), zeltest::HoldName);

TEST_P(ParentLinkHold, TheStartedProcessCountsOnlyWhileItRuns)
{
    // A program started that has not announced itself yet: its ChildCall links. Once it
    // ended, its number may be another live process's (taken here where the machine lets a
    // test choose a number): the link says at once, before the events ran, that the
    // started process is no more, and a ChildCall from that number counts for nothing.
    for (const bool ended : {false, true}) {
        plat::TopWindow self(QStringLiteral("TTestParent"), QStringLiteral("parent"));
        plat::TopWindow caller(QStringLiteral("TTestChild"), QStringLiteral("child"));
        ParentLink link(self.Handle());
        EXPECT_FALSE(link.StartedRunning());
        zeltest::PidGuard started {link.Start(zeltest::SilentProgram(), SendDeviceName)};
        ASSERT_GT(started.pid, 0);
        const pid_t number = started.pid;
        EXPECT_TRUE(link.StartedRunning());
        std::unique_ptr<zeltest::ProcessAtNumber> reused;
        if (ended) {
            ::kill(started.pid, SIGKILL);
            ASSERT_TRUE(zeltest::WaitEndedQuietly(number, 20000));
            started.pid = 0;   // ended: its number is no longer its own to kill
            EXPECT_FALSE(link.StartedRunning());
            reused = std::make_unique<zeltest::ProcessAtNumber>(number);
            RunEventsFor(50);
            EXPECT_FALSE(link.StartedRunning()) << "the number lives: " << reused->Pid();
        }
        std::vector<bool> calls;
        link.OnChildCall = [&](bool accepted) { calls.push_back(accepted); };
        plat::Message call;
        call.msg = LinkMessages().childCall;
        call.lParam = plat::LPARAM(caller.Handle());
        call.target = self.Handle();
        call.senderWindow = caller.Handle();
        call.senderPid = number;
        EXPECT_TRUE(link.HandleMessage(call));
        EXPECT_EQ(calls, ended ? std::vector<bool> {} : std::vector<bool> {true}) << ended;
        EXPECT_EQ(link.Child(), ended ? 0u : caller.Handle()) << ended;
        EXPECT_EQ(link.StartedRunning(), !ended);
    }
}

TEST_P(ParentLinkHold, AForgottenChildThatRunsOnIsEndedBeforeAnotherStarts)
{
    // A child forgotten while its process runs on (its window looked gone, or out of
    // reach): no second program starts meanwhile. It has the grace to end on its own, is
    // asked to quit then, and a child that ignores the request is killed after the grace
    // once more; then a program starts again.
    const QString program = ProgramDir() + "/link_child";
    for (const bool stubborn : {false, true}) {
        plat::TopWindow self(QStringLiteral("TTestParent"), QStringLiteral("parent"));
        ParentLink link(self.Handle());
        self.SetHandler([&](const plat::Message& m) {
            link.HandleMessage(m);
            return plat::LRESULT(0);
        });
        const QStringList switches = stubborn ? QStringList {"Stubborn"} : QStringList {};
        zeltest::PidGuard child {link.Start(program, SendDeviceName, {}, switches)};
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(WaitUntil([&] { return link.Child() != 0; })) << stubborn;
        int ends = 0;
        link.OnFormerEnd = [&] { ++ends; };
        QElapsedTimer since;
        since.start();
        link.Forget();
        EXPECT_EQ(link.Child(), 0u);
        EXPECT_TRUE(link.FormerRunning());
        EXPECT_EQ(link.FormerPid(), child.pid);
        EXPECT_EQ(link.Start(program, SendDeviceName), 0) << "a second program while the first runs";
        ASSERT_TRUE(WaitUntil([&] { return ends == 1; }, 30000)) << stubborn;
        EXPECT_GE(since.elapsed(), (stubborn ? 2 : 1) * ParentLink::kFormerGraceMs) << stubborn;
        EXPECT_TRUE(zeltest::ProcessEnded(child.pid));
        EXPECT_FALSE(link.FormerRunning());
        EXPECT_EQ(link.FormerPid(), 0);
        zeltest::PidGuard next {link.Start(program, SendDeviceName)};
        EXPECT_GT(next.pid, 0);
        EXPECT_TRUE(link.StartedRunning());
    }
}

TEST_P(ParentLinkHold, AFormerChildsNumberTakenByAnotherIsLeftAlone)
{
    // The former child ends before the parent looked at it again, and another process
    // takes its number (where the machine lets a test choose one): that process is not
    // the former child, a program starts again, and the grace and the one after it pass
    // without a signal to it.
    plat::TopWindow self(QStringLiteral("TTestParent"), QStringLiteral("parent"));
    ParentLink link(self.Handle());
    zeltest::PidGuard started {link.Start(zeltest::SilentProgram(), SendDeviceName)};
    ASSERT_GT(started.pid, 0);
    const pid_t number = started.pid;
    int ends = 0;
    link.OnFormerEnd = [&] { ++ends; };
    link.Forget();
    EXPECT_EQ(link.FormerPid(), number);
    // No events run from the forgetting to the taken number: the parent's first look at
    // the former child comes after it.
    ::kill(number, SIGKILL);
    ASSERT_TRUE(zeltest::WaitEndedQuietly(number, 20000));
    started.pid = 0;
    const zeltest::ProcessAtNumber reused(number);
    if (reused.Pid() == 0)
        GTEST_SKIP() << "this machine does not let a test choose a process number";
    EXPECT_FALSE(link.FormerRunning());
    EXPECT_EQ(link.FormerPid(), 0);
    zeltest::PidGuard next {link.Start(zeltest::SilentProgram(), SendDeviceName)};
    EXPECT_GT(next.pid, 0);
    EXPECT_TRUE(WaitUntil([&] { return ends == 1; }, 3 * ParentLink::kFormerGraceMs));
    RunEventsFor(2 * ParentLink::kFormerGraceMs + 500);
    EXPECT_FALSE(zeltest::ProcessEnded(reused.Pid())) << "the number's new process was signalled";
    EXPECT_EQ(ends, 1);
}
