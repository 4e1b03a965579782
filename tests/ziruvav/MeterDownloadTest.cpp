// The download from a meter's memory end to end: the main window in this process starts
// the real ZEL_Meter, which serves the simulated ZEL-20 on a pseudo-terminal; what the
// meter's memory holds is filed as new INPUT DATA units; a port ZEL_Meter is refused, or
// one that goes, ends the download with what the port's state says.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "DataFixtures.h"
#include "MeterLinkFixture.h"
#include "ZiruvavDownload.h"
#include "ZiruvavFixture.h"
#include "ZiruvavGetMemo.h"
#include "SerialComm.h"
#include "Zel20Line.h"

using namespace zeltest;

namespace {

// A stored measurement: the block of the type with levels of no zero byte.
QByteArray Cell(int type, int minute = 5)
{
    QByteArray b = fixture::Meas(type);
    b[meas::Minute] = char(minute);
    for (qsizetype i = meas::Levels; i < b.size(); ++i)
        b[i] = char(0x21 + i % 64);
    return b;
}

struct MeterDownload : ::testing::Test {
    fixture::Language english{1};
    std::map<int, QByteArray> cells, histories;
    std::unique_ptr<LineProcess> sim;
    std::unique_ptr<TMainZiruvav> w;
    PidGuard meter;

    void SetUp() override
    {
        cells = {{0, Cell(0)}, {1, Cell(1)}, {2, Cell(2)}, {3, Cell(3)}, {6, Cell(0, 9)}};
        // 5 s records in two blocks of the request; 100 ms records of nine bands.
        histories = {{0, fixture::Hist(0, {1, 2}, 300, 5)}, {1, fixture::Hist(1, {1}, 40, 0)}};
    }
    void TearDown() override
    {
        w.reset();
        if (sim)
            sim->Send("quit");
    }

    // The simulator with the memory image, ZEL_Meter set to its line, the main window with
    // the ZEL-20 chosen and its download window open, the meter named.
    void Start(const QStringList& simArgs = {})
    {
        const QString image = TestRootDir() + "/memory.txt";
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const auto& [n, b] : cells)
            f.write("cell " + QByteArray::number(n) + ' ' + b.toHex() + '\n');
        for (const auto& [n, b] : histories)
            f.write("history " + QByteArray::number(n) + ' ' + b.toHex() + '\n');
        f.close();
        sim = StartZel20Line(QStringList{"--memory", image} + simArgs);
        ASSERT_TRUE(sim);
        OpenViewer("ZEL-20", "ZEL-20", "ZEL_Meter");
    }
    // The main window with the meter chosen, its program installed, its download window
    // open and the meter named.
    void OpenViewer(const QString& type, const QString& key, const QString& program)
    {
        InstallMeterProgram(key, ProgramDir() + "/" + program);
        StoreLanguage(1);
        plat::RegKey(ViewerSettingsKey(), true).WriteInteger("AskAboutDestinationObject", 0);
        w = StartWindow();
        ChooseMeter(*w, type);
        w->BtnGetMemClick();
        ASSERT_TRUE(w->GetMemo());
        meter.pid = w->MeterLink().Link.StartedPid();
        ASSERT_GT(meter.pid, 0);
        ASSERT_TRUE(WaitUntil([&] { return !meterlink::IsNoDeviceName(w->MeterDeviceName()); }, 15000))
            << sim->Dump().toStdString();
    }
    TFormGetMemo& Form() { return *w->GetMemo(); }
    // The download of a history of 2000 records under way: its first block was asked for.
    void StartLongHistory()
    {
        histories[0] = fixture::Hist(0, {1}, 2000, 1);
        Start();
        const int from = sim->Lines().size();
        Form().EditIndexCell()->setText("1");
        Form().BtnGetHistCellClick();
        ASSERT_GE(sim->Wait("RX 68 0C 00 06 02 00 FF 00 00 00 00 16", 20000, from), 0);
    }

    std::vector<TData*> Units(int kind) const
    {
        std::vector<TData*> units;
        for (int i = 0; i < w->ObjectCount(); ++i)
            for (TData* u : w->ObjectDataUnits(w->ObjectNode(i)))
                if (u->BlockKind() == kind)
                    units.push_back(u);
        return units;
    }

    // Downloads the cells or histories typed; the texts of every box that came up
    // meanwhile, each answered with OK, the result last.
    QStringList Get(int kind, const QString& items, int ms = 15000)
    {
        ModalAnswers boxes;
        Form().EditIndexCell()->setText(items);
        kind == 0 ? Form().BtnGetMeasCellClick() : Form().BtnGetHistCellClick();
        EXPECT_TRUE(WaitUntil([&] { return !w->Downloads().Running() && !boxes.texts.isEmpty(); }, ms))
            << sim->Dump().toStdString();
        return boxes.texts;
    }
    std::vector<QByteArray> Filed(int kind) const
    {
        std::vector<QByteArray> blocks;
        for (TData* u : Units(kind))
            blocks.push_back(u->Block());
        std::sort(blocks.begin(), blocks.end());   // the tree's order is its own
        return blocks;
    }
};

} // namespace

TEST_F(MeterDownload, MeasurementsAndHistoriesArriveAsTheMemoryHoldsThem)
{
    Start();
    // The display mirror takes the meter's picture: black dots on green.
    const auto mirrored = [&] {
        const QImage& d = w->MeterLink().Display;
        bool black = false;
        for (int y = 0; y < d.height() && !black; ++y)
            for (int x = 0; x < d.width() && !black; ++x)
                black = d.pixel(x, y) == qRgb(0, 0, 0);
        return d.size() == QSize(132, 68) && black && d.pixel(0, 0) == qRgb(0x40, 0xFF, 0xC0);
    };
    EXPECT_TRUE(WaitUntil(mirrored));
    // Every ZEL-20 type, an empty cell between: the filled cells in order, whole.
    const QStringList boxes = Get(0, "1-7");
    EXPECT_TRUE(boxes.join('|').contains("5 of 7 selected measures downloaded.")) << boxes.join('|').toStdString();
    std::vector<QByteArray> expected{cells[0], cells[1], cells[2], cells[3], cells[6]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Filed(0), expected);
    ASSERT_EQ(w->ObjectCount(), 1);

    EXPECT_TRUE(Get(1, "1-2").join('|').contains("2 of 2 selected histories downloaded."));
    std::vector<QByteArray> hist{histories[0], histories[1]};
    std::sort(hist.begin(), hist.end());
    EXPECT_EQ(Filed(1), hist);
    // The 300 records came in two requests of the meter's block.
    EXPECT_GE(sim->Wait("RX 68 0C 00 06 02 00 FF 00 00 00 00 16", 100), 0);
    EXPECT_GE(sim->WaitMatch("^RX 68 0C 00 06 02 00 .. FF 00 00 00 16", 100), 0);
}

TEST_F(MeterDownload, LostAndWrongRepliesAreAskedForAgain)
{
    // The first records reply dropped, the next one for another record; the first
    // measurement reply cut short: its whole cells are filed, the cut one is not.
    Start({"--drop", "6", "--shift", "6", "--cut", "4"});
    const QStringList boxes = Get(0, "2-3");
    EXPECT_TRUE(boxes.join('|').contains("1 of 2 selected measures downloaded.")) << boxes.join('|').toStdString();
    EXPECT_EQ(Filed(0), std::vector<QByteArray>{cells[1]});
    EXPECT_TRUE(Get(1, "1", 20000).join('|').contains("1 of 1 selected histories downloaded."));
    EXPECT_EQ(Filed(1), std::vector<QByteArray>{histories[0]});
}

TEST_F(MeterDownload, ASilentMeterIsShownAndAStoppedHistoryIsNotFiled)
{
    ASSERT_NO_FATAL_FAILURE(StartLongHistory());
    ModalAnswers boxes;
    sim->Send("silent 1");
    // The meter program reports the lost link; the status line shows it in red and the
    // download counts it.
    ASSERT_TRUE(WaitUntil([&] { return w->Downloads().Hist.LostReports > 0; }, 15000));
    EXPECT_EQ(w->LabelStatusMeter()->text(), "Communication lost");
    EXPECT_TRUE(w->Downloads().Hist.Active);
    Form().BtnSTOPClick();
    EXPECT_TRUE(WaitUntil([&] { return !w->Downloads().Running() && !boxes.texts.isEmpty(); }));
    EXPECT_TRUE(boxes.texts.join('|').contains("0 of 1 selected histories downloaded.")) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(Filed(1).empty());
}

// The RTM-6x road: the real RTM6x against its simulated meter (cells 1, 2, 4 and 5; a
// history of 30 one-second records and one of 5 seconds in tenths).
TEST_F(MeterDownload, Rtm6xCellsAndHistoriesAreConvertedAndFiled)
{
    sim = std::make_unique<LineProcess>(ProgramDir() + "/rtm6xsim", QStringList{"--as-com", "COM47"});
    ASSERT_GE(sim->Wait("PTY ", 20000), 0);
    plat::RegKey(plat::TavorixKey("RTM6x"), true).WriteInteger("Language", 1033);
    OpenViewer("RTM-6x", "RTM6x", "RTM6x");
    QStringList boxes = Get(0, "1-5");
    EXPECT_TRUE(boxes.join('|').contains("4 of 5 selected measures downloaded.")) << boxes.join('|').toStdString();
    const std::vector<TData*> cellUnits = Units(0);
    ASSERT_EQ(cellUnits.size(), 4u);
    for (TData* u : cellUnits) {
        EXPECT_GE(u->Block().size(), 78);
        EXPECT_FALSE(u->DataComment().isEmpty());   // the calibration
    }
    boxes = Get(1, "1-2");
    EXPECT_TRUE(boxes.join('|').contains("2 of 2 selected histories downloaded.")) << boxes.join('|').toStdString();
    std::vector<int> counts;
    for (TData* u : Units(1))
        counts.push_back(GetI32(reinterpret_cast<const uint8_t*>(u->Block().constData()) + hist::RecordCount));
    std::sort(counts.begin(), counts.end());
    // Interval code 0: ten records a second.
    EXPECT_EQ(counts, (std::vector<int>{30, 50}));
}

// The demos' sample memories (tools/demo, made at build time) download whole: every
// stored measurement and history is filed, the ZEL-20's exactly as its memory holds them.
// The runtime folder removed again and again at random moments while the viewer downloads
// through ZEL_Meter, round after round: every round is whole, and the meter program started
// first serves them all (none is dropped, none started anew).
TEST_F(MeterDownload, RemovalsOfTheRuntimeFolderSpoilNoDownload)
{
    Start();
    const QString top = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/tavorix";
    std::mt19937 random(std::random_device {}());
    int removals = 0;
    QTimer remover;
    remover.setSingleShot(true);
    const auto remove = [&] {
        QDir(top).removeRecursively();
        ++removals;
    };
    QObject::connect(&remover, &QTimer::timeout, [&] {
        remove();
        remover.start(50 + int(random() % 400));
    });
    remover.start(0);
    // Each round other cells and histories (one object takes each only once).
    const struct {
        const char* cells;
        const char* cellsText;
        const char* history;
    } rounds[] = {{"1", "1 of 1 selected measures", "1"},
                  {"2-3", "2 of 2 selected measures", "2"},
                  {"4-5", "1 of 2 selected measures", nullptr},
                  {"6-7", "1 of 2 selected measures", nullptr}};
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.cells);
        remove();   // one at the start of every round besides those at random moments
        const QStringList cellBoxes = Get(0, QString::fromLatin1(r.cells), 60000);
        EXPECT_TRUE(cellBoxes.join('|').contains(QString::fromLatin1(r.cellsText) + " downloaded."))
            << cellBoxes.join('|').toStdString();
        if (r.history) {
            const QStringList histBoxes = Get(1, QString::fromLatin1(r.history), 60000);
            EXPECT_TRUE(histBoxes.join('|').contains("1 of 1 selected histories downloaded."))
                << histBoxes.join('|').toStdString();
        }
        EXPECT_EQ(w->MeterLink().Link.StartedPid(), meter.pid);
        EXPECT_NE(w->MeterChild(), 0u);
    }
    remover.stop();
    EXPECT_GT(removals, 4);
    std::vector<QByteArray> expected {cells[0], cells[1], cells[2], cells[3], cells[6]};
    std::sort(expected.begin(), expected.end());
    std::vector<QByteArray> hist {histories[0], histories[1]};
    std::sort(hist.begin(), hist.end());
    EXPECT_EQ(Filed(0), expected);
    EXPECT_EQ(Filed(1), hist);
    EXPECT_EQ(::kill(meter.pid, 0), 0) << "ZEL_Meter ended";
}

TEST_F(MeterDownload, TheZel20DemoMemoryDownloadsWhole)
{
    QFile image(ZEL_DEMO_DIR "/zel20-memory.txt");
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    std::vector<QByteArray> demoCells, demoHistories;
    for (const QByteArray& line : image.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3)
            (parts[0] == "cell" ? demoCells : demoHistories).push_back(QByteArray::fromHex(parts[2]));
    }
    ASSERT_EQ(demoCells.size(), 6u);
    ASSERT_EQ(demoHistories.size(), 5u);
    sim = StartZel20Line({"--memory", image.fileName()});
    ASSERT_TRUE(sim);
    OpenViewer("ZEL-20", "ZEL-20", "ZEL_Meter");
    EXPECT_TRUE(Get(0, "1-6").join('|').contains("6 of 6 selected measures downloaded."));
    EXPECT_TRUE(Get(1, "1-5", 60000).join('|').contains("5 of 5 selected histories downloaded."));
    std::sort(demoCells.begin(), demoCells.end());
    std::sort(demoHistories.begin(), demoHistories.end());
    EXPECT_EQ(Filed(0), demoCells);
    EXPECT_EQ(Filed(1), demoHistories);
    std::set<int> types;
    for (TData* u : Units(0))
        types.insert(u->BlockType());
    EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3}));
}

TEST_F(MeterDownload, TheRtm6xDemoMemoryDownloadsWhole)
{
    sim = std::make_unique<LineProcess>(ProgramDir() + "/rtm6xsim",
                                        QStringList{"--as-com", "COM47", "--memory", ZEL_DEMO_DIR "/rtm6x-memory.txt"});
    ASSERT_GE(sim->Wait("PTY ", 20000), 0);
    plat::RegKey(plat::TavorixKey("RTM6x"), true).WriteInteger("Language", 1033);
    OpenViewer("RTM-6x", "RTM6x", "RTM6x");
    EXPECT_TRUE(Get(0, "1-8").join('|').contains("4 of 8 selected measures downloaded."));
    EXPECT_EQ(Units(0).size(), 4u);
    EXPECT_TRUE(Get(1, "1-2", 60000).join('|').contains("2 of 2 selected histories downloaded."));
    std::vector<int> counts;
    for (TData* u : Units(1))
        counts.push_back(GetI32(reinterpret_cast<const uint8_t*>(u->Block().constData()) + hist::RecordCount));
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int>{600, 600}));   // 10 min of 1 s, 1 min of 100 ms
}

TEST_F(MeterDownload, APortRefusedToItsProgramIsNeverShownConnectedAndEndsTheDownload)
{
    // ZEL_Meter served the meter, and ends; another program holds the port now. The next
    // ZEL_Meter's open is refused: from its announcement on, the status line says so in
    // red, never "Connected" (neither its own nor the one before's), and a browse ends
    // once its request met silence, saying why.
    Start();
    ASSERT_TRUE(WaitUntil([&] { return w->LabelStatusMeter()->text() == "Connected"; }));
    ::kill(meter.pid, SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return w->MeterChild() == 0; }));
    ASSERT_TRUE(WaitEnded(meter.pid, 20000));
    const int port = ::open(plat::SerialDevicePath("COM9").toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(port, 0);
    ASSERT_EQ(::flock(port, LOCK_EX | LOCK_NB), 0);
    // The status line as each of the new program's names and states left it.
    QStringList shown;
    sharelink::ParentLink& link = w->MeterLink().Link;
    link.OnDeviceName = [&, named = link.OnDeviceName](const std::optional<QByteArray>& b) {
        named(b);
        shown << w->LabelStatusMeter()->text();
    };
    link.OnShareStatus = [&, status = link.OnShareStatus](const sharelink::TShareStatus& st) {
        status(st);
        shown << w->LabelStatusMeter()->text();
    };
    w->BtnGetMemClick();
    meter.pid = w->MeterLink().Link.StartedPid();
    ASSERT_TRUE(WaitUntil([&] { return w->LabelStatusMeter()->text() == "Access denied"; }))
        << w->LabelStatusMeter()->text().toStdString();
    EXPECT_EQ(w->LabelStatusMeter()->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
    EXPECT_FALSE(shown.contains("Connected")) << shown.join('|').toStdString();
    EXPECT_EQ(w->PStatusMeter()->text(), "COM9:  ");

    ModalAnswers boxes;
    QElapsedTimer since;
    since.start();
    Form().BtnAskHistClick();
    ASSERT_TRUE(WaitUntil([&] { return !w->Downloads().Running() && !boxes.texts.isEmpty(); }, 30000));
    EXPECT_GT(since.elapsed(), ResendAfterMs) << "the download's own time for an answer";
    EXPECT_EQ(boxes.texts.join('|').simplified(),
              "Browsing of histories in meter's memory stopped. COM9: Access denied");
    EXPECT_FALSE(Form().PanelProgress()->isVisible());
    EXPECT_FALSE(shown.contains("Connected")) << shown.join('|').toStdString();
    ::close(port);
}

TEST_F(MeterDownload, AMeterThatGoesEndsTheDownloadAndSaysWhy)
{
    // The meter's line goes under a history download (the simulator ends): the download
    // ends within its time for an answer, and the result says what ZEL_Meter made of it.
    ASSERT_NO_FATAL_FAILURE(StartLongHistory());
    ModalAnswers boxes;
    sim->Send("quit");
    ASSERT_TRUE(WaitUntil([&] { return !w->Downloads().Running() && !boxes.texts.isEmpty(); }, 30000))
        << boxes.texts.join('|').toStdString();
    // ZEL_Meter finds the port gone from the list (no meter named), or reports it dead
    // (closed, a port error) first.
    const QString text = boxes.texts.join('|').simplified();
    EXPECT_TRUE(text.startsWith("0 of 1 selected histories downloaded. ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" Connected meter: none") || text.endsWith(": Port COM error")
                || text.endsWith(": Disconnected"))
        << text.toStdString();
    EXPECT_FALSE(Form().PanelProgress()->isVisible());
    sim.reset();
}

TEST_F(MeterDownload, AnEndWhileTheDestinationIsAskedLeavesNothingRunning)
{
    // ZEL_Meter ends while the user chooses where a history goes: the download ends and
    // says so over the question; the history that came whole is still filed where the
    // user says, and nothing is left behind that counts as a download running.
    Start();
    ASSERT_TRUE(Get(0, "1").join('|').contains("1 of 1 selected measures downloaded."));
    w->Settings().AskAboutDestinationObject = true;
    QStringList notice;
    DialogDriver drv(30000);
    drv.Do([&](QWidget*) { ::kill(meter.pid, SIGKILL); })
        .WaitFor([](QWidget* d) { return DialogDriver::Texts(d).join(' ').contains("has ended"); })
        .Inspect([&](QWidget* d) { notice = DialogDriver::Texts(d); })
        .Click("OK")
        .Click("OK");
    Form().EditIndexCell()->setText("1");
    Form().BtnGetHistCellClick();
    ASSERT_TRUE(WaitUntil([&] { return drv.Finished(); }, 30000));
    EXPECT_EQ(notice.join(' ').simplified(),
              "0 of 1 selected histories downloaded. Meter program ZEL_Meter has ended.");
    EXPECT_FALSE(w->DownloadRunning());
    EXPECT_EQ(Filed(1), std::vector<QByteArray>{histories[0]});
}
