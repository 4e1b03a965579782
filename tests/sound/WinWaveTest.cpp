// The recordings list: what it lists under skipped samples, selection reports, playing
// through the player window, the no-data message and time texts.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "ConfBox.h"
#include "DataFixtures.h"
#include "DialogDriver.h"
#include "FakeWave.h"
#include "MemoryViewer.h"
#include "TestEnv.h"
#include "WaveFixtures.h"
#include "ZiruvavPlayWave.h"
#include "ZiruvavTime.h"
#include "ZiruvavWinWave.h"

using namespace ziruvav;

namespace {

void Settle()
{
    // Showing a window and reporting its selection may take several rounds of posted events.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// Turns a text written with ':' and '.' into what the program shows with the separators in use, so
// the expectations hold under any of them.
QString Times(const char* text)
{
    QString t = QString::fromUtf8(text);
    t.replace(':', DataTimeSeparator());
    // The points are parked under a character the texts don't contain, since what each becomes
    // depends on its line.
    t.replace('.', QStringLiteral("\x01"));
    // Dates use the date separator, the tenths always a point.
    QString out;
    const QStringList lines = t.split("\r\n");
    for (int i = 0; i < lines.size(); ++i) {
        QString l = lines[i];
        // Only a text of two lines starts with a date. A single line is a duration, a row number
        // or a file name such as "s.wav", whose point must stay.
        if (lines.size() == 2 && i == 0)
            l.replace(QChar(1), DataDateSeparator());
        else
            l.replace(QChar(1), '.');
        out += (i ? "\r\n" : "") + l;
    }
    return out;
}

// A history of ten one-second records started on 3 Feb 2024 12:00:00 with a sound file
// of 16000 bytes per second (one millisecond is 16 bytes) beside its object's file.
class WinWaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = TestRootDir() + "/list-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir().mkpath(dir);
        ConfirmLanguage = 9;
        viewer.Language = 1;
        SetViewerServices(&viewer);
        // Eight seconds of sound at 16000 bytes a second.
        data = QByteArray(128000, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i % 253);
        QFile f(dir + "/s.wav");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wavefixture::Wave({}, data));
        // Closed here so that the whole file is on disk before the unit refers to it.
        f.close();
        TTreeNode* object = viewer.NewObject(dir + "/obj.zel");
        auto owned = fixture::Processed(fixture::Hist(0, {1}, 10, 1), 1);
        // The pointer is kept before release() hands the unit to the viewer's tree; the fixture
        // only borrows it from then on.
        unit = owned.get();
        unit->SetShowSkipped(0);
        node = viewer.AddDataNode(viewer.GroupNode(object, 1, 1), "h", owned.release());
        viewer.Selected = node;
        unit->SetUserName("Street");
        // After the flags come the event's start in milliseconds, its start in the sound data and
        // its length, both in bytes. The list shows an event at 0 ms as 11:59:59.0: record 0
        // covers the second that ends at 12:00:00.
        ASSERT_TRUE(unit->AddSoundEvent("s.wav", 16000, 0x10101, 0, 0, 32000));        // records 0-1
        ASSERT_TRUE(unit->AddSoundEvent("s.wav", 16000, 0x10101, 2500, 32000, 24000)); // 2.5 s .. 4 s
        ASSERT_TRUE(unit->AddSoundEvent("s.wav", 16000, 0x10101, 6000, 0, 16000));     // record 6
    }
    // The viewer is a member and dies after this call, so the global pointer to it must be cleared
    // first.
    void TearDown() override { SetViewerServices(nullptr); }

    std::unique_ptr<TFormWinWave> List(int selectFirst = -1)
    {
        auto list = std::make_unique<TFormWinWave>(nullptr, 1, unit);
        // The main window selects the event before it attaches the events.
        if (selectFirst >= 0)
            list->SelectRecording(selectFirst);
        list->OnSelect = [this](bool on, int64_t start, int64_t length) {
            selects.push_back({on, start, length});
        };
        list->OnPlayPosition = [this](int64_t ms) { positions.push_back(ms); };
        return list;
    }
    struct Select {
        bool on;
        int64_t start, length;
        // Lets whole vectors of reports be compared, which checks their order and number as well
        // as their values.
        bool operator==(const Select&) const = default;
    };

    QString dir;
    QByteArray data;
    TMemoryViewer viewer;
    TData* unit = nullptr;
    TTreeNode* node = nullptr;
    fake::Backend backend;
    std::vector<Select> selects;
    std::vector<int64_t> positions;
};

TEST_F(WinWaveTest, ListsTheSoundUnderUsedSamples)
{
    struct Case {
        const char* what;
        std::vector<int> skipped;
        uint8_t showSkipped;
        std::vector<std::vector<const char*>> rows;
    };
    // Record 2 covers 2.0 to 3.0 s. With it hidden, the second event loses its first half second
    // and starts at 3.0 s, shown as 12:00:02.0, with 1.0 s left. The third event lies wholly in
    // record 6, so its row goes. While skipped samples are shown, the rows are the same as with
    // nothing skipped.
    const Case cases[] = {
        {"nothing skipped", {}, 0,
         {{"1.", "03.02.2024\r\n11:59:59.0", "0:02.0", "s.wav"},
          {"2.", "03.02.2024\r\n12:00:01.5", "0:01.5", "s.wav"},
          {"3.", "03.02.2024\r\n12:00:05.0", "0:01.0", "s.wav"}}},
        {"skipped shown", {2, 6}, 255,
         {{"1.", "03.02.2024\r\n11:59:59.0", "0:02.0", "s.wav"},
          {"2.", "03.02.2024\r\n12:00:01.5", "0:01.5", "s.wav"},
          {"3.", "03.02.2024\r\n12:00:05.0", "0:01.0", "s.wav"}}},
        {"skipped hidden", {2, 6}, 0,
         {{"1.", "03.02.2024\r\n11:59:59.0", "0:02.0", "s.wav"},
          {"2.", "03.02.2024\r\n12:00:02.0", "0:01.0", "s.wav"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The unit is shared by the cases, so the records skipped by the one before are taken back
        // into use.
        for (int k = 0; k < 10; ++k)
            unit->SetRecordUsed(k, true);
        for (int k : c.skipped)
            ASSERT_TRUE(unit->SetRecordUsed(k, false));
        unit->SetShowSkipped(c.showSkipped);
        auto list = List();
        ASSERT_EQ(list->SGWave->RowCount(), int(c.rows.size()));
        for (int r = 0; r < int(c.rows.size()); ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_EQ(list->SGWave->Cell(col, r), Times(c.rows[size_t(r)][size_t(col)]))
                    << r << "," << col;
        // Row -1 is the header.
        EXPECT_EQ(list->SGWave->Cell(1, -1), "Start time");
        EXPECT_EQ(list->LabelDataName->text(), "Street");
        EXPECT_EQ(list->SGWave->VisibleRows(), int(c.rows.size()));
        EXPECT_GT(list->SGWave->ColumnWidths()[1], 0);
    }
}

TEST_F(WinWaveTest, NothingListableIsToldAndCloses)
{
    // The three events lie in records 0-1, 2-3 and 6, and SetUp hides skipped samples, so no event
    // keeps any sound to list.
    for (int k = 0; k < 7; ++k)
        ASSERT_TRUE(unit->SetRecordUsed(k, false));
    DialogDriver driver;
    QStringList texts;
    // Set up before the list is made, because the message already appears during its construction
    // and waits for the click.
    driver.Inspect([&](QWidget* d) { texts = DialogDriver::Texts(d); }).Click("OK");
    auto list = List();
    EXPECT_TRUE(driver.Finished());
    EXPECT_TRUE(texts.contains("Nothing to presentation")) << texts.join("|").toStdString();
    EXPECT_FALSE(list->Listed());
    list->exec();   // closes itself at once
    EXPECT_TRUE(selects.empty());
}

TEST_F(WinWaveTest, SelectionReportsTheOldRowFirst)
{
    // The second row is selected while OnSelect is still unset; its report comes once the window
    // is shown.
    auto list = List(1);
    EXPECT_TRUE(selects.empty()) << "nothing before the window shows";
    list->show();
    Settle();
    EXPECT_EQ(selects, (std::vector<Select>{{true, 2500, 1500}}));
    // The row being left is reported off before the new one is reported on, so a receiver can
    // clear the old mark first.
    list->SGWave->SetCurrentRow(2);
    EXPECT_EQ(selects, (std::vector<Select>{{true, 2500, 1500}, {false, 2500, 1500}, {true, 6000, 1000}}));
    selects.clear();
    list->SelectRecording(7);   // no such event: nothing
    list->SelectRecording(-1);
    EXPECT_TRUE(selects.empty());
    list->close();
    // Closing takes back the selection that is still on.
    EXPECT_EQ(selects, (std::vector<Select>{{false, 6000, 1000}}));
}

TEST_F(WinWaveTest, PlayWithCtrlClosesThePlayerAtTheEnd)
{
    ASSERT_TRUE(unit->SetRecordUsed(2, false));
    auto list = List();
    list->show();
    Settle();
    list->SelectRecording(1);
    // Drops the reports made so far, so that only those made during Play are compared.
    selects.clear();
    DialogDriver driver;
    bool closeAtEnd = false;
    // Must be prepared before Play, which returns only after the player window has closed.
    driver.Do([&](QWidget* d) {
        auto* player = qobject_cast<TFormPlayWave*>(d);
        // This leaves only the lambda, not the test.
        ASSERT_NE(player, nullptr);
        closeAtEnd = player->CloseAtEnd();
        backend.wave->PlayThrough();
    });
    list->Play(true);
    EXPECT_TRUE(driver.Finished());
    EXPECT_TRUE(closeAtEnd);
    // Only the sound of record 3 plays: record 2 is skipped and record 4 holds nothing.
    EXPECT_EQ(backend.history, data.mid(32000 + 8000, 16000));
    ASSERT_FALSE(positions.empty());
    // Positions count from the start of the sound played, so they reach its length of 1000 ms and
    // not the event's time of 3000 to 4000.
    EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), 1000);
    EXPECT_EQ(selects, (std::vector<Select>{{false, 3000, 1000}, {true, 3000, 1000}}));
}

TEST(WinWaveTimes, ShortAndFullForms)
{
    struct Case {
        bool full;
        int64_t ms;
        const char* text;
    };
    // The short form leaves out empty hours and doesn't pad its first number; the full form has
    // two digits throughout. Tenths are rounded, with a carry: 43199960 ms is 11:59:59.96 and
    // gives 12:00:00.0.
    const Case cases[] = {
        {false, 65432, "1:05.4"},   {true, 65432, "00:01:05.4"}, {false, -65432, "-1:05.4"},
        {false, 3723440, "1:02:03.4"}, {false, 0, "0:00.0"},      {true, 43199960, "12:00:00.0"},
    };
    for (const Case& c : cases) {
        QString expected = QString::fromUtf8(c.text);
        // Only the colons follow the separator in use; the point before the tenths is fixed.
        expected.replace(':', DataTimeSeparator());
        EXPECT_EQ(TFormWinWave::FormatDuration(c.full, c.ms), expected) << c.text;
    }
}

} // namespace
