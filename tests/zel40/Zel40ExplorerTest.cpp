// The meter file browser over the file-system requests against the simulated ZEL-40:
// the request chain, long listings, the walk through folders, downloads handed to a
// receiver window, Stop, error replies, refusals, a silent meter and a closed port.
#include "Zel40SimRig.h"
#include "Zel40MemoFixtures.h"

#include "ConfBox.h"
#include "Cp1250.h"
#include "DialogDriver.h"
#include "Messages.h"
#include "QtPrinters.h"
#include "ShareLink.h"
#include "ZEL40Explorer.h"
#include "ZEL40FatRequest.h"
#include "ZEL40FormPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace zel40;
using namespace zel40test;
namespace fat = sharelink::fat;

namespace {

// The main window's part of the scheduler's host: the file-system hooks to the driver.
struct DriverHost : TestHost {
    TFatDriver* Fat = nullptr;
    bool BuildFatRequest(QByteArray& d) override { return Fat && Fat->BuildRequest(d); }
    void FatReply(const QByteArray& d) override
    {
        if (Fat)
            Fat->Reply(d);
    }
    void FatRefused() override
    {
        if (Fat)
            Fat->Refused();
    }
    void FatReset() override
    {
        if (Fat)
            Fat->Reset();
    }
};

QByteArray Bytes(int n, char seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

class Zel40Explorer : public ::testing::Test, protected Zel40SimRig {
protected:
    QTemporaryDir media;
    DriverHost host;
    std::unique_ptr<TFatDriver> driver;
    std::unique_ptr<plat::TopWindow> mainWin, receiverWin;
    TestMemoHost memo;
    QPointer<TFormExplorer> browser;
    QStringList events;                 // "begin", "block PATH SIZE", "end"
    std::vector<sharelink::TFatSaveFile> blocks;
    bool holdOK = false;
    QByteArray meas, ladder, big;

    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        meas = ReportFile(0, 0).Build();
        ladder = Bytes(1500, 'L');
        big = Bytes(9000, 'B');
        QDir d(media.path());
        ASSERT_TRUE(d.mkdir("SUB"));
        ASSERT_TRUE(d.mkdir("SUB2"));
        Write("M0001.ZLM", meas);
        Write("EMPTY.ZLM", {});
        Write(QString::fromUtf8("ŁĄKA.ZLM"), ladder);
        Write("BIG.ZLH", big);
        Write("SUB/S0001.ZLM", meas);
        Write("SUB/H0002.ZLH", Bytes(3000, 'h'));
        memo.Lang = 1;
    }
    void TearDown() override
    {
        delete browser.data();
        Zel40SimRig::Stop();
        QLocale::setDefault(QLocale::system());
    }
    void Write(const QString& name, const QByteArray& b)
    {
        QFile f(media.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }

    // The meter with its media at 115200 baud, and the browser over it.
    void Open(const QStringList& more = {}, bool closeAfter = false)
    {
        QStringList args{"--baud", "115200", "--media", "0", "1", media.path(), "--media", "2", "3", ""};
        args += more;
        ASSERT_TRUE(Start(&host, args, 5000, meterlink::br115200));
        driver = std::make_unique<TFatDriver>(sched.get());
        host.Fat = driver.get();
        ASSERT_GE(Ctl("listchunk 3"), 0);   // listings come in several replies
        ASSERT_TRUE(Identified());
        mainWin = std::make_unique<plat::TopWindow>("TMainForm", "ZEL40");
        receiverWin = std::make_unique<plat::TopWindow>("TMainZiruvav", "ZEL Ziruvav");
        receiverWin->SetHandler([this](const plat::Message& m) { return Receive(m); });
        browser = new TFormExplorer(nullptr, "ZEL40  ", closeAfter, true, *driver, receiverWin->Handle(),
                                    mainWin->Handle(), memo);
        browser->show();
    }
    plat::LRESULT Receive(const plat::Message& m)
    {
        if (m.msg == sharelink::RegisterShareMessage(fat::FatBeginRead)) {
            events << "begin";
        } else if (m.msg == sharelink::RegisterShareMessage(fat::FatEndRead)) {
            events << "end";
        } else if (m.msg == sharelink::RegisterShareMessage(fat::FatSaveFiles)) {
            EXPECT_EQ(plat::HWND(m.lParam), mainWin->Handle());
            const auto block = sharelink::ReceiveShareBlock(fat::FatSaveFiles, receiverWin->Handle(), plat::HWND(m.lParam), m.wParam);
            EXPECT_TRUE(block.has_value());
            const auto file = block ? sharelink::ReadFatSaveFile(*block) : std::nullopt;
            EXPECT_TRUE(file.has_value());
            if (file) {
                EXPECT_EQ(qsizetype(m.wParam), file->path.size() + file->data.size() + 2);
                blocks.push_back(*file);
                events << "block " + plat::FromCp1250(file->path) + " " + QString::number(file->data.size());
            }
            if (!holdOK)
                Answer();
        }
        return 0;
    }
    // The parent took the file: ZEL40's main window posts it on to the browser.
    void Answer()
    {
        QMetaObject::invokeMethod(qApp, [this] { if (browser) browser->FatSaveFilesOK(); }, Qt::QueuedConnection);
    }
    // Idle on a medium's folder: the whole chain of a (re)start done (media, the medium,
    // its folder, the listing's pieces), not only a pause between two of its requests:
    // still idle once every command posted meanwhile has been handled.
    bool Ready()
    {
        const auto idle = [&] {
            return browser && !browser->Busy() && browser->CurrentMedium() >= 0 && !browser->CurrentDir().isEmpty() &&
                   !driver->Request().AnyPending;
        };
        return WaitUntil([&] {
            if (!idle())
                return false;
            QCoreApplication::sendPostedEvents();
            return idle();
        });
    }
    int Count(const QString& hexPrefix, int from = 0)
    {
        int n = 0;
        for (int i = from; i < sim->Lines().size(); ++i)
            if (sim->Line(i).startsWith("RX " + hexPrefix))
                ++n;
        return n;
    }
    // How many the simulator took up to now: its log caught up first.
    int Taken(const QString& hexPrefix)
    {
        EXPECT_GE(Ctl("state"), 0);
        return Count(hexPrefix);
    }
    // The line of the simulator's log after which every frame was sent after this call:
    // the second poll it takes after answering a control line (the first may have been on
    // its way; the second was sent for the first one's answer). -1 when none came.
    int LogMarkFromNow()
    {
        const int answer = Ctl("state");
        const int first = answer < 0 ? -1 : Rx("68 06 00 02 1A 16", answer + 1);
        return first < 0 ? -1 : Rx("68 06 00 02 1A 16", first + 1);
    }
};

const QString kRoot = "\\";

} // namespace

TEST_F(Zel40Explorer, ListsMediaAndWalksTheFolders)
{
    Open();
    ASSERT_TRUE(Ready()) << sim->Dump().toStdString();
    // The chain: media, the first medium, its root, the entries (in three replies), the name.
    EXPECT_EQ(browser->MediaList()->count(), 2);
    EXPECT_EQ(browser->MediaList()->item(0)->text(), "Internal storage");
    EXPECT_EQ(browser->MediaList()->item(1)->text(), "Memory card");
    // The media rows fit the list: nothing to scroll sideways.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(browser->MediaList()->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(browser->MediaList()->horizontalScrollBar()->isVisible());
    EXPECT_EQ(browser->CurrentMedium(), 0);
    EXPECT_EQ(browser->CurrentDir(), kRoot);
    EXPECT_EQ(browser->LineCaptions(),
              (QStringList{"SUB", "SUB2", "BIG.ZLH", "EMPTY.ZLM", QString::fromUtf8("ŁĄKA.ZLM"), "M0001.ZLM"}));
    EXPECT_EQ(Taken("68 08 00 50 1A 04 2E 16"), 3);
    EXPECT_EQ(browser->FileList()->topLevelItem(2)->text(1), "9000");
    EXPECT_TRUE(browser->FileList()->topLevelItem(0)->text(1).isEmpty());

    // Into SUB and back up by the ".." icon: SUB is selected again.
    browser->SelectCaptions({"SUB"});
    browser->LVFileListOpen();
    ASSERT_TRUE(WaitUntil([&] { return browser->CurrentDir() == "\\SUB" && !browser->Busy(); }));
    EXPECT_EQ(browser->LineCaptions(), (QStringList{"..", "H0002.ZLH", "S0001.ZLM"}));
    EXPECT_EQ(browser->History(), (QStringList{"", "SUB"}));
    browser->UpFolderIconClick();
    ASSERT_TRUE(WaitUntil([&] { return browser->CurrentDir() == kRoot && !browser->Busy(); }));
    EXPECT_EQ(browser->SelectedCaptions(), QStringList{"SUB"});
    EXPECT_EQ(browser->History(), QStringList{""});

    // Selection: never two folders, never folders with files.
    browser->FileList()->clearSelection();
    browser->SelectCaptions({"SUB", "SUB2"});
    EXPECT_EQ(browser->SelectedCaptions(), QStringList{"SUB"});
    EXPECT_FALSE(browser->OpenButton()->isEnabled());
    browser->SelectCaptions({"M0001.ZLM", "BIG.ZLH"});
    EXPECT_EQ(browser->SelectedCaptions(), (QStringList{"BIG.ZLH", "M0001.ZLM"}));
    EXPECT_TRUE(browser->OpenButton()->isEnabled());
    EXPECT_TRUE(browser->PreviewButton()->isEnabled());

    // Sorting by size, then by size again (descending): folders stay in name order first.
    browser->LVFileListColumnClick(ecSize);
    EXPECT_EQ(browser->LineCaptions(),
              (QStringList{"SUB", "SUB2", "EMPTY.ZLM", "M0001.ZLM", QString::fromUtf8("ŁĄKA.ZLM"), "BIG.ZLH"}));
    browser->LVFileListColumnClick(ecSize);
    EXPECT_EQ(browser->LineCaptions(),
              (QStringList{"SUB", "SUB2", "BIG.ZLH", QString::fromUtf8("ŁĄKA.ZLM"), "M0001.ZLM", "EMPTY.ZLM"}));

    // The empty memory card, then Refresh starts over with the first medium.
    browser->MediaList()->setCurrentRow(1);
    browser->LBDeviceListClick();
    ASSERT_TRUE(WaitUntil([&] { return browser->CurrentMedium() == 2 && !browser->Busy() && !driver->Request().AnyPending; }));
    EXPECT_TRUE(browser->LineCaptions().isEmpty());
    browser->BtnRetryClick();
    ASSERT_TRUE(WaitUntil([&] { return browser->CurrentMedium() == 0 && browser->LineCaptions().size() == 6; }));
}

TEST_F(Zel40Explorer, DownloadsChosenFilesOneByOne)
{
    Open({}, true);
    ASSERT_TRUE(Ready()) << sim->Dump().toStdString();
    EXPECT_TRUE(browser->CloseAfterBox()->isChecked());
    browser->SelectCaptions({"M0001.ZLM", "EMPTY.ZLM", QString::fromUtf8("ŁĄKA.ZLM")});
    browser->BtnOpenClick();
    EXPECT_TRUE(browser->Busy());
    EXPECT_TRUE(browser->ProgressPanel()->isVisible());
    // The folder's name asked after the listing may come back only now: the run goes on.
    driver->Reply(zel40test::Bytes({fatCurDir, 0, 0x34, 0x12, '/', 0}));
    EXPECT_TRUE(browser->Busy());
    EXPECT_EQ(browser->RunTotal(), uint64_t(meas.size() + ladder.size()));
    // One run: its files in list order (the empty one as a block without bytes), each
    // after the last one's answer; then the browser closes (the box is checked).
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 5; }, 12000)) << events.join(", ").toStdString();
    EXPECT_EQ(events, (QStringList{"begin", "block \\EMPTY.ZLM 0",
                                   QString::fromUtf8("block \\ŁĄKA.ZLM 1500"),
                                   QString("block \\M0001.ZLM %1").arg(meas.size()), "end"}));
    EXPECT_EQ(blocks[1].data, ladder);
    EXPECT_EQ(blocks[2].data, meas);
    EXPECT_TRUE(blocks[0].closeAfter);
    EXPECT_TRUE(WaitUntil([&] { return browser.isNull(); }));
    EXPECT_FALSE(driver->Request().AnyPending);
    EXPECT_FALSE(driver->Request().Download.has_value());
}

TEST_F(Zel40Explorer, StopEndsTheRunOnce)
{
    Open();
    ASSERT_TRUE(Ready()) << sim->Dump().toStdString();
    // Stop while a piece is read: the run ends at once, no block goes out.
    browser->SelectCaptions({"BIG.ZLH"});
    browser->BtnOpenClick();
    ASSERT_TRUE(WaitUntil([&] { return browser->RunReceived() >= 2048; }));
    EXPECT_TRUE(browser->ProgressLabel()->text().endsWith(" / 9000 B")) << browser->ProgressLabel()->text().toStdString();
    EXPECT_FALSE(browser->TimeToEndLabel()->text().isEmpty());
    // Closing is refused while a piece is asked for.
    EXPECT_FALSE(browser->close());
    EXPECT_TRUE(browser->isVisible());
    browser->BtnStopClick();
    EXPECT_FALSE(browser->Busy());
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList{"begin", "end"}));
    ASSERT_TRUE(WaitUntil([&] { return !driver->Request().AnyPending && !driver->FileReading(); }));
    const int after = LogMarkFromNow();   // what was on its way is before it
    ASSERT_GE(after, 0) << sim->Dump().toStdString();
    RunEventsFor(400);
    EXPECT_EQ(Count("68 ", after) - Count("68 06 00 02 1A", after), 0) << "only polls after Stop";
    EXPECT_TRUE(blocks.empty());

    // Stop while the receiver still takes a file: its answer ends the run.
    holdOK = true;
    events.clear();
    browser->FileList()->clearSelection();
    browser->SelectCaptions({"M0001.ZLM"});
    browser->BtnOpenClick();
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; })) << events.join(", ").toStdString();
    browser->BtnStopClick();
    EXPECT_EQ(events.size(), 2);
    Answer();
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events.back(), "end");

    // Stopped so again, and the browser closed before the answer: the run ends with it.
    events.clear();
    browser->BtnOpenClick();
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; })) << events.join(", ").toStdString();
    browser->BtnStopClick();
    EXPECT_TRUE(browser->close());
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events.back(), "end");
}

TEST_F(Zel40Explorer, AReceiverThatIsSilentOrGoneEndsTheRunWithWhy)
{
    Open();
    ASSERT_TRUE(Ready()) << sim->Dump().toStdString();
    browser->AnswerWatch().SetBound(800);
    ConfirmLanguage = 9;
    QString message;
    const QString ladderName = QString::fromUtf8("ŁĄKA.ZLM");

    // The receiver takes the first of two files and never answers (it forgot this
    // program): after the bound the run ends, and says which file and how many got there.
    holdOK = true;
    DialogDriver silent;
    silent.Inspect([&](QWidget* d) { message = DialogDriver::Texts(d).join("|"); }).Click("OK");
    browser->SelectCaptions({"M0001.ZLM", ladderName});
    browser->BtnOpenClick();
    ASSERT_TRUE(WaitUntil([&] { return silent.Finished(); }, 10000)) << events.join(", ").toStdString();
    EXPECT_EQ(message, "ZEL Ziruvav did not confirm that it took the file " + ladderName +
                           ".\nThe download was stopped. Files handed over: 0 of 2.")
        << message.toStdString();
    EXPECT_EQ(events, (QStringList{"begin", "block \\" + ladderName + " 1500", "end"}));
    EXPECT_FALSE(browser->Busy());
    EXPECT_TRUE(browser->OpenButton()->isEnabled());
    EXPECT_FALSE(driver->Request().Download.has_value());
    // An answer that comes after all starts nothing.
    Answer();
    RunEventsFor(300);
    EXPECT_EQ(events.size(), 3);
    EXPECT_FALSE(driver->FileReading());

    // The receiver takes the first file; its window goes before the second: that block
    // reaches no one however often it is sent.
    events.clear();
    browser->FileList()->clearSelection();
    browser->SelectCaptions({"M0001.ZLM", ladderName});
    browser->BtnOpenClick();
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; })) << events.join(", ").toStdString();
    receiverWin.reset();
    DialogDriver gone;
    gone.Inspect([&](QWidget* d) { message = DialogDriver::Texts(d).join("|"); }).Click("OK");
    Answer();
    ASSERT_TRUE(WaitUntil([&] { return gone.Finished(); }, 10000));
    EXPECT_EQ(message, "The file M0001.ZLM could not be handed over to ZEL Ziruvav.\nThe download was stopped. "
                       "Files handed over: 1 of 2.")
        << message.toStdString();
    EXPECT_EQ(blocks.size(), 2u);
    EXPECT_FALSE(browser->Busy());
    EXPECT_TRUE(WaitUntil([&] { return !driver->Request().AnyPending && !driver->FileReading(); }));
    EXPECT_TRUE(browser->close());
    ConfirmLanguage = 21;
}

TEST_F(Zel40Explorer, ErrorsRefusalsSilenceAndAClosedPort)
{
    Open();
    ASSERT_TRUE(Ready()) << sim->Dump().toStdString();

    // An error code stops the operation with its message.
    ConfirmLanguage = 9;
    ASSERT_GE(Ctl("fserror 2"), 0);
    DialogDriver drv;
    QString message;
    drv.Inspect([&](QWidget* d) { message = DialogDriver::Texts(d).join("|"); }).Click("OK");
    browser->BtnRetryClick();
    ASSERT_TRUE(WaitUntil([&] { return drv.Finished(); }));
    EXPECT_EQ(message, "An error occurred during the operation:\nGet a list of available disks.\n\nInvalid path.")
        << message.toStdString();
    EXPECT_FALSE(browser->Busy());
    ASSERT_GE(Ctl("fserror 0"), 0);

    // A refusal during a download stops it with a message and ends the run.
    browser->BtnRetryClick();
    ASSERT_TRUE(Ready());
    browser->SelectCaptions({"BIG.ZLH"});
    ASSERT_TRUE(browser->OpenButton()->isEnabled());
    browser->BtnOpenClick();
    ASSERT_TRUE(WaitUntil([&] { return browser->RunReceived() >= 1024; }));
    DialogDriver refused;
    refused.Inspect([&](QWidget* d) { message = DialogDriver::Texts(d).join("|"); }).Click("OK");
    ASSERT_GE(Ctl("fault refuse 80"), 0);
    ASSERT_TRUE(WaitUntil([&] { return refused.Finished(); }));
    EXPECT_EQ(message, "An error occurred during the operation:\nReading data from a file.\n\nUnknown error.")
        << message.toStdString();
    EXPECT_EQ(events, (QStringList{"begin", "end"}));
    EXPECT_FALSE(browser->Busy());
    EXPECT_FALSE(driver->Request().AnyPending);

    // A silent meter: the request goes out again and again until Stop.
    ASSERT_GE(Ctl("clear all"), 0);
    ASSERT_GE(Ctl("fault silent 80"), 0);
    const int from = sim->Lines().size();
    browser->BtnRetryClick();
    ASSERT_TRUE(WaitUntil([&] { return Count("68 07 00 50 1A 00 16", from) >= 2; }, 12000)) << sim->Dump().toStdString();
    EXPECT_TRUE(browser->Busy());
    EXPECT_TRUE(WaitUntil([&] { return browser->ProgressPanel()->isVisible(); })); // after 2 s
    EXPECT_EQ(browser->ActionLabel()->text(), "Checking available disks is in progress...");
    browser->BtnStopClick();
    EXPECT_FALSE(browser->Busy());
    EXPECT_FALSE(browser->ProgressPanel()->isVisible());
    ASSERT_GE(Ctl("clear all"), 0);

    // With the port closed nothing is recorded: the browser stops at once; another port
    // makes it start over.
    comm->SetCOMPort(QString());
    sched->PortChanged();
    browser->BtnRetryClick();
    EXPECT_TRUE(browser->Busy());
    ASSERT_TRUE(WaitUntil([&] { return !browser->Busy(); }));
    EXPECT_FALSE(driver->Request().AnyPending);
    comm->SetCOMPort(QStringLiteral("COM41"));
    sched->PortChanged();
    sched->SendNextCommand(true);
    ASSERT_TRUE(Identified());
    browser->FatResume();
    EXPECT_TRUE(browser->LineCaptions().isEmpty());
    EXPECT_EQ(browser->CurrentMedium(), -1);
    ASSERT_TRUE(WaitUntil([&] { return browser->LineCaptions().size() == 6 && !browser->Busy(); }));
    ConfirmLanguage = 21;
}

TEST_F(Zel40Explorer, PreviewOpensAReportAndTheProgressPanelMoves)
{
    Open();
    ASSERT_TRUE(Ready()) << sim->Dump().toStdString();
    memo.BrowserWindow = browser;
    browser->SelectCaptions({"M0001.ZLM"});
    browser->BtnPreviewClick();
    TFormPreview* preview = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TFormPreview*>(w); p && p->isVisible())
                preview = p;
        return preview && events.size() == 2;
    })) << events.join(", ").toStdString();
    EXPECT_EQ(events, (QStringList{"begin", "end"}));   // no block: the file went into the preview
    EXPECT_TRUE(preview->Report().startsWith("Data file: \t\\M0001.ZLM\r\n"));
    EXPECT_FALSE(browser->Busy());
    preview->close();

    // The progress panel follows a drag inside the client panel; Escape puts it back.
    QFrame* panel = browser->ProgressPanel();
    panel->show();
    const QPoint origin = panel->pos();
    auto mouse = [&](QEvent::Type t, QPoint local, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(t, QPointF(local), QPointF(panel->mapToGlobal(local)), b, bs, Qt::NoModifier);
        QApplication::sendEvent(panel, &e);
    };
    mouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {25, 15}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(panel->pos(), origin + QPoint(20, 10));
    mouse(QEvent::MouseMove, {5 - 5000, 5 - 5000}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(panel->pos(), QPoint(0, 0));   // kept inside
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(panel, &esc);
    EXPECT_EQ(panel->pos(), origin);
    mouse(QEvent::MouseMove, {30, 30}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(panel->pos(), origin);
}
