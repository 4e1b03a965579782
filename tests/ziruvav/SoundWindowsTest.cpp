// The main window opens the recordings list and the player window.
#include <QFile>
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "FakeWave.h"
#include "WaveFixtures.h"
#include "ZiruvavFixture.h"
#include "ZiruvavPlayWave.h"
#include "ZiruvavWinWave.h"

using namespace zeltest;

namespace {

// A PROCESSED DATA history with one sound event of 2 s (16000 bytes per second).
TTreeNode* AddSoundHistory(TMainZiruvav& w, QString* soundFile)
{
    // The folder is below the test's root and is made first, since opening the file would fail
    // without it.
    const QString dir = TestRootDir() + "/sound";
    QDir().mkpath(dir);
    *soundFile = dir + "/s.wav";
    QFile f(*soundFile);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wavefixture::Wave({}, QByteArray(32000, '\0')));
    // Closing writes the buffered samples out before the event refers to the file by its name.
    f.close();
    auto unit = fixture::Processed(fixture::Hist(0, {1}, 10, 1), 1);
    // The event starts at 1000 ms and covers bytes 0 to 32000, which at 16000 bytes per second are
    // the 2 seconds of the file.
    EXPECT_TRUE(unit->AddSoundEvent(*soundFile, 16000, 0x10101, 1000, 0, 32000));
    TTreeNode* object = w.NewObject();
    // The unique_ptr gives the unit up here, because the node goes on using it after this function
    // has returned.
    return w.AddDataNode(w.ChildNode(w.ChildNode(object, 1), 1), "h", unit.release());
}

TEST(MainWindowSound, RecordingsListOfTheSelectedUnit)
{
    // Declared before the window and so destroyed after it: the window never outlives the sound
    // backend it plays through.
    fake::Backend backend;
    auto w = StartWindow();
    QString file;
    w->SelectNode(AddSoundHistory(*w, &file));
    // ViewerEvents() is shared by the whole program. Tying the connection to this object ends it
    // with the test.
    QObject context;
    std::vector<std::tuple<bool, int64_t, int64_t>> shown;
    QObject::connect(&ViewerEvents(), &TViewerEvents::SoundEventShown, &context,
                     [&](bool on, int64_t start, int64_t length) { shown.emplace_back(on, start, length); });
    DialogDriver driver;
    QString title;
    int rows = 0;
    driver.Inspect([&](QWidget* d) {
              title = d->windowTitle();
              if (auto* list = qobject_cast<TFormWinWave*>(d))
                  rows = list->SGWave->RowCount();
          })
        .Click("Close");
    w->PlaySoundEvents(-1);
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(title, "ZEL Ziruvav  Play sound");
    EXPECT_EQ(rows, 1);
    // The event is announced twice, with true when it is shown and with false when it is taken
    // back, both times with the same start of 1000 ms and length of 32000 / 16000 s = 2000 ms.
    EXPECT_EQ(shown, (std::vector<std::tuple<bool, int64_t, int64_t>>{{true, 1000, 2000}, {false, 1000, 2000}}));
}

TEST(MainWindowSound, PlayerForTheChart)
{
    fake::Backend backend;
    auto w = StartWindow();
    QString file;
    AddSoundHistory(*w, &file);
    TPlayRequest request;
    request.FileName = file;
    request.Flags = 0x10101;
    // Byte ranges with a gap: 8000 + 8000 = 16000 bytes are played, and those from 8000 to 16000
    // are left out.
    request.Segments = {{0, 8000}, {16000, 24000}};
    // The driver below never clicks a button to close the player, so RunPlayer returns only
    // because the window closes itself at the end.
    request.CloseAtEnd = true;
    request.Language = 1;
    std::vector<int64_t> positions;
    DialogDriver driver;
    driver.WaitFor([](QWidget* d) { return qobject_cast<TFormPlayWave*>(d) != nullptr; })
        .Do([&](QWidget*) { backend.wave->PlayThrough(); });
    w->RunPlayer(w.get(), request, [&](int64_t ms) { positions.push_back(ms); });
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(backend.history.size(), 16000);
    ASSERT_FALSE(positions.empty());
    // Positions count the time played, not the place in the file: 16000 bytes make 1000 ms,
    // although the last segment ends at byte 24000, which is 1500 ms into the recording.
    EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), 1000);
}

} // namespace
