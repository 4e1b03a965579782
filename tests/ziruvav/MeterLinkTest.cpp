// The main window's link to a meter program, with the test child installed under the
// meter program's name: found and started once, its name and status shown, closed, lost
// (the watchdog), every end of the link ending a download and a file transfer with its
// reason, a program out of reach ended before the next starts, and ZEL40's file
// transfer into the tree.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <csignal>
#include <sys/stat.h>

#include "LineProcess.h"
#include "MeterLinkFixture.h"
#include "ProcessNumbers.h"
#include "WindowOwner.h"
#include "Zel40Files.h"
#include "ZiruvavDownload.h"
#include "ZiruvavFixture.h"
#include "ZiruvavGetMemo.h"

using namespace zeltest;

namespace {

struct MeterLink : ::testing::Test {
    fixture::Language english{1};
    QString talk;
    std::unique_ptr<TMainZiruvav> w;
    PidGuard child;

    void SetUp() override
    {
        // The child the window starts talks through these files.
        talk = TestRootDir() + "/talk";
        QDir(talk).removeRecursively();
        QDir().mkpath(talk);
        ASSERT_EQ(::mkfifo((talk + "/in").toLocal8Bit().constData(), 0600), 0);
        qputenv("LINK_CHILD_TALK", talk.toLocal8Bit());
        StoreLanguage(1);
        plat::RegKey(ViewerSettingsKey(), true).WriteInteger("AskAboutDestinationObject", 0);
    }
    void TearDown() override
    {
        w.reset();
        qunsetenv("LINK_CHILD_TALK");
    }
    void Open(const QString& type, const QString& key, const QString& program)
    {
        InstallAs(key, program, ProgramDir() + "/link_child");
        w = StartWindow();
        ChooseMeter(*w, type);
    }
    QStringList Out() const
    {
        QFile f(talk + "/out");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }
    bool WaitOut(const QString& line, int count = 1, int ms = 20000)
    {
        return WaitUntil([&] { return Out().count(line) >= count; }, ms);
    }
    void Say(const QString& line)
    {
        QFile f(talk + "/in");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((line + "\n").toUtf8());
    }
    bool Linked()
    {
        return WaitUntil([&] { return w->MeterChild() != 0 && w->LabelMeterName()->text() == "TEST-1 0001"; }, 10000);
    }
    int Started() const { return int(Out().filter(QRegularExpression("^CHILD ")).size()); }
    // The RTM-6x's download window open, the program linked and a history download
    // under way: the child answers every frame with an empty reply, so the download waits.
    void StartHistoryDownload()
    {
        Open("RTM-6x", "RTM6x", "RTM6x");
        w->BtnGetMemClick();
        child.pid = w->MeterLink().Link.StartedPid();
        ASSERT_TRUE(Linked()) << Out().join('\n').toStdString();
        w->GetMemo()->EditIndexCell()->setText("1");
        w->GetMemo()->BtnGetHistCellClick();
        ASSERT_TRUE(WaitUntil([&] { return w->Downloads().Hist.Active && w->Downloads().Hist.Identified; }));
    }
};

} // namespace

TEST_F(MeterLink, TheProgramIsStartedOnceNamedAndClosed)
{
    Open("RTM-6x", "RTM6x", "RTM6x");
    const char* const linkCommands[] = {"BtnHideMeter", "MenuHideWinMeter", "BtnFreeMeter", "MenuCloseProgramMeter"};
    for (const char* n : linkCommands)
        EXPECT_FALSE(w->Command(n)->isEnabled()) << n << ": no program yet";
    // Pressed twice before it announced itself: one program.
    w->BtnShowMeterClick();
    w->BtnShowMeterClick();
    child.pid = w->MeterLink().Link.StartedPid();
    ASSERT_TRUE(Linked()) << Out().join('\n').toStdString();
    ASSERT_TRUE(WaitOut("ANNOUNCED"));
    int started = 0;
    for (const QString& l : Out())
        started += l.startsWith("CHILD ");
    EXPECT_EQ(started, 1);
    EXPECT_EQ(int(plat::WindowProcessId(w->MeterChild())), child.pid);
    for (const char* n : linkCommands)
        EXPECT_TRUE(w->Command(n)->isEnabled()) << n;

    // The status line names the meter and shows its port's state.
    Say("status 0 Connected COM1");
    EXPECT_TRUE(WaitUntil([&] { return w->LabelStatusMeter()->text() == "Connected COM1"; }));
    Say("status 2 No answer");
    EXPECT_TRUE(WaitUntil([&] { return w->LabelStatusMeter()->text() == "No answer"; }));
    // Back to no device: the panel's name and the status line say so.
    Say("name none");
    EXPECT_TRUE(WaitUntil([&] { return meterlink::IsNoDeviceName(w->LabelMeterName()->text()); }));
    EXPECT_EQ(w->LabelStatusMeter()->text(), w->LabelMeterName()->text());

    // Closed from the panel after the question: the program ends, the buttons go off.
    DialogDriver drv;
    drv.Click("Yes");
    w->BtnFreeMeterClick();
    EXPECT_TRUE(drv.Finished());
    EXPECT_TRUE(WaitEnded(child.pid, 20000));
    EXPECT_EQ(w->MeterChild(), 0u);
    for (const char* n : linkCommands)
        EXPECT_FALSE(w->Command(n)->isEnabled()) << n;
}

TEST_F(MeterLink, EveryEndOfTheLinkEndsTheDownloadWithItsReason)
{
    // However the link ends under a download, the download ends at once (a program out of
    // reach: at the watchdog's next look), its window leaves "Downloading data...", and
    // the result says why; the status line shows no meter.
    struct Case {
        const char* how;
        const char* reason;
    } cases[] = {
        {"quit", "Meter program RTM6x has ended."},              // DestroyChild
        {"kill", "Meter program RTM6x has ended."},              // its process gone
        {"remove and kill", "Meter program RTM6x has ended."},   // the same right after a removal
        {"unwindow", "Connection with meter program RTM6x lost."},   // its window gone, it runs on
        {"close", "Meter program RTM6x closed by the user."},    // the panel's close button
        {"name none", "Connected meter: none"},                  // the program names no meter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        StartHistoryDownload();
        ModalAnswers boxes;
        DialogDriver drv;
        const zeltest::LoopLateness late;
        QElapsedTimer since;
        since.start();
        if (QString(c.how).endsWith("kill")) {
            // Right after a removal of the runtime folder, before the program put its window back.
            if (QString(c.how) == "remove and kill") {
                QDir(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/tavorix").removeRecursively();
                since.restart();   // timed from the kill
            }
            ::kill(child.pid, SIGKILL);
        } else if (QString(c.how) == "close") {
            drv.Click("Yes");
            w->BtnFreeMeterClick();
        } else if (QString(c.how) == "unwindow") {
            // The watchdog's look comes within its period of the window's end, whenever the
            // program gets round to that: counted from then.
            const plat::HWND window = w->MeterChild();
            Say(c.how);
            ASSERT_TRUE(WaitUntil([&] { return !plat::IsWindow(window); }));
            since.restart();
        } else {
            Say(c.how);
        }
        ASSERT_TRUE(WaitUntil([&] { return !w->Downloads().Running(); }));
        // The watchdog looks at the main timer's first tick once its period is over: every
        // 100 ms, a coarse timer that may come 5 % early or late, in whole milliseconds.
        EXPECT_LE(since.elapsed(), ziruvav::MeterWatchdogMs + 100 + 10 + late.WorstMs());
        EXPECT_FALSE(w->GetMemo()->PanelProgress()->isVisible());
        ASSERT_TRUE(WaitUntil([&] { return !boxes.texts.isEmpty(); }));
        EXPECT_EQ(boxes.texts.join('|').simplified(), QString("0 of 1 selected histories downloaded. ") + c.reason)
            << boxes.texts.join('|').toStdString();
        EXPECT_TRUE(meterlink::IsNoDeviceName(w->LabelStatusMeter()->text()));
        w.reset();
        EXPECT_TRUE(WaitEnded(child.pid, 20000));
        QFile::remove(talk + "/out");
    }
}

TEST_F(MeterLink, AProgramOutOfReachIsEndedBeforeTheNextOneStarts)
{
    // Its window gone while it runs on: the viewer cannot reach it, and it would hold its
    // port against the next. A start asked for meanwhile waits until it has ended (it is
    // given time, then asked to quit), and goes then: never two programs at once.
    StartHistoryDownload();
    ModalAnswers boxes;
    Say("unwindow");
    ASSERT_TRUE(WaitUntil([&] { return w->MeterChild() == 0; }));
    EXPECT_FALSE(ProcessEnded(child.pid));
    w->BtnShowMeterClick();
    w->BtnGetMemClick();
    EXPECT_EQ(w->MeterLink().Link.StartedPid(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Started() == 2 || ProcessEnded(child.pid); }, 30000));
    EXPECT_TRUE(ProcessEnded(child.pid)) << "a second program while the first ran";
    ASSERT_TRUE(WaitUntil([&] { return Started() == 2; }));
    const PidGuard first {child.pid};
    child.pid = w->MeterLink().Link.StartedPid();
    EXPECT_GT(child.pid, 0);
    EXPECT_NE(child.pid, first.pid);
    EXPECT_TRUE(Linked());
    EXPECT_EQ(boxes.texts.size(), 1) << boxes.texts.join('|').toStdString();
}

TEST_F(MeterLink, AProgramThatEndedUnannouncedIsStartedAgainThoughItsNumberLives)
{
    // A program that never announces itself: the download button pressed again meanwhile
    // starts no second one.
    InstallAs("RTM6x", "RTM6x", SilentProgram());
    w = StartWindow();
    ChooseMeter(*w, "RTM-6x");
    w->BtnGetMemClick();
    PidGuard first {w->MeterLink().Link.StartedPid()};
    ASSERT_GT(first.pid, 0);
    w->BtnGetMemClick();
    RunEventsFor(200);
    w->BtnGetMemClick();
    EXPECT_EQ(w->MeterLink().Link.StartedPid(), first.pid);
    EXPECT_FALSE(ProcessEnded(first.pid));

    // It ends, and its number goes to another process that lives on: the button, pressed
    // before the window's events ran, starts the program again.
    ::kill(first.pid, SIGKILL);
    const ProcessAtNumber reused(first.pid);
    ASSERT_TRUE(reused.Pid() != 0 || WaitEndedQuietly(first.pid, 20000));
    const pid_t firstPid = first.pid;
    first.pid = 0;   // ended: its number is no longer its own to kill
    w->BtnGetMemClick();
    child.pid = w->MeterLink().Link.StartedPid();
    EXPECT_GT(child.pid, 0);
    EXPECT_NE(child.pid, firstPid);
    if (reused.Pid() == 0)
        GTEST_SKIP() << "this machine cannot give the number to another process: only a free number was tried";
}

TEST_F(MeterLink, TheDownloadWindowStaysAboveTheMainWindow)
{
    Open("RTM-6x", "RTM6x", "RTM6x");
    w->BtnGetMemClick();
    child.pid = w->MeterLink().Link.StartedPid();
    ASSERT_TRUE(w->GetMemo());
    ASSERT_TRUE(WaitUntil([&] { return w->GetMemo()->isVisible(); }));
    EXPECT_TRUE(StaysAboveOwner(*w->GetMemo(), *w));
    ASSERT_TRUE(Linked()) << Out().join('\n').toStdString();
}

TEST_F(MeterLink, Zel40FilesAreImportedAndEveryFileIsAnswered)
{
    Open("ZEL-40", "ZEL40", "ZEL40");
    // The port item starts the program for its file browser.
    w->PMenuPortZEL40RS232Click();
    child.pid = w->MeterLink().Link.StartedPid();
    ASSERT_TRUE(Linked()) << Out().join('\n').toStdString();
    ASSERT_TRUE(WaitOut("ANNOUNCED"));
    // Pressed again with the program linked: it is asked for the files.
    w->PMenuPortZEL40RS232Click();
    EXPECT_TRUE(WaitUntil([&] { return Out().filter("FATGETFILES ").size() == 1; }));

    Zel40File meas;
    meas.data = QByteArray(68, '\x11');
    const QByteArray block = QByteArray(1, '\1') + "M0001.ZLM" + '\0' + meas.Build();
    QStringList summary;
    DialogDriver drv;
    drv.Inspect([&](QWidget* d) { summary = DialogDriver::Texts(d); }).Click("OK");
    Say("fatbegin");
    Say("fatsave " + QString::fromLatin1(block.toHex()));
    // A file whose section cannot be opened is answered too: the program never waits.
    Say("fatsavebad");
    EXPECT_TRUE(WaitOut("FATOK", 2)) << Out().join('\n').toStdString();
    Say("fatend");
    EXPECT_TRUE(WaitUntil([&] { return drv.Finished(); }));
    ASSERT_EQ(w->ObjectCount(), 1) << summary.join('|').toStdString();
    const std::vector<TData*> units = w->ObjectDataUnits(w->ObjectNode(0));
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]->BlockKind(), KindMeasurement);
    // The flag of the file is kept for the next request.
    EXPECT_TRUE(w->MeterLink().CloseAfter);

    // The program dies: the watchdog finds it within 2 s and the panel shows no meter.
    const zeltest::LoopLateness late;
    QElapsedTimer killed;
    killed.start();
    ::kill(child.pid, SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return w->MeterChild() == 0; }));
    EXPECT_LE(killed.elapsed(), ziruvav::MeterWatchdogMs + late.WorstMs());
    EXPECT_TRUE(meterlink::IsNoDeviceName(w->LabelMeterName()->text()));
}

TEST_F(MeterLink, AFileTransferTheLinkEndsKeepsWhatCameAndSaysWhy)
{
    // ZEL40 ends in the middle of a transfer: the file that came is imported, and the
    // summary says why the transfer ended; no transfer keeps the viewer from closing.
    Open("ZEL-40", "ZEL40", "ZEL40");
    w->PMenuPortZEL40RS232Click();
    child.pid = w->MeterLink().Link.StartedPid();
    ASSERT_TRUE(Linked()) << Out().join('\n').toStdString();
    Zel40File meas;
    meas.data = QByteArray(68, '\x11');
    Say("fatbegin");
    Say("fatsave " + QString::fromLatin1((QByteArray(1, '\0') + "M0001.ZLM" + '\0' + meas.Build()).toHex()));
    ASSERT_TRUE(WaitOut("FATOK")) << Out().join('\n').toStdString();
    ModalAnswers boxes;
    ::kill(child.pid, SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return !boxes.texts.isEmpty(); }));
    EXPECT_EQ(boxes.texts.join('|').simplified(),
              "Imported 1 of 1 data unit from file: M0001.ZLM Meter program ZEL40 has ended.");
    EXPECT_FALSE(w->MeterLink().Transfer);
    EXPECT_FALSE(w->DownloadRunning());
    EXPECT_EQ(w->ObjectCount(), 1);
}

TEST_F(MeterLink, AStrangerGetsNoLinkAndNoTransfer)
{
    Open("ZEL-40", "ZEL40", "ZEL40");
    // A program the viewer did not start, with the viewer's window as its parent.
    qunsetenv("LINK_CHILD_TALK");
    LineProcess stranger(ProgramDir() + "/link_child",
                         sharelink::MeterCommandLine(w->Handle(), 0, 15) + QStringList{"Talk"});
    ASSERT_GE(stranger.Wait("ANNOUNCED"), 0);
    for (const char* line : {"fatbegin", "fatsavebad"}) {
        const int from = stranger.Lines().size();
        stranger.Send(line);
        EXPECT_GE(stranger.Wait("SENT 1", 20000, from), 0) << line;
    }
    RunEventsFor(500);
    EXPECT_EQ(w->MeterChild(), 0u);
    EXPECT_FALSE(w->MeterLink().Transfer);
    EXPECT_LT(stranger.Wait("FATOK", 10), 0);
    EXPECT_TRUE(meterlink::IsNoDeviceName(w->LabelMeterName()->text()));
}
