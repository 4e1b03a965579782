// Reference pictures of the player window and the recordings list.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QToolButton>
#include <gtest/gtest.h>

#include "DataFixtures.h"
#include "FakeWave.h"
#include "GoldenImage.h"
#include "MemoryViewer.h"
#include "TestEnv.h"
#include "WaveFixtures.h"
#include "ZiruvavPlayWave.h"
#include "ZiruvavWinWave.h"

using namespace ziruvav;

namespace {

// Eight passes, because handling one event can post another, and a picture taken too early would
// miss it; the fixed count ends even if events keep coming.
void Settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// A fixed font and locale for the pictures.
struct Look {
    // These initialisers run before the constructor's body, so they hold the font and locale from
    // before the change; a default QLocale is a copy of the current default.
    QFont savedFont = QApplication::font();
    QLocale savedLocale;
    Look()
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        QLocale::setDefault(QLocale(QLocale::Polish));
    }
    ~Look()
    {
        QApplication::setFont(savedFont);
        QLocale::setDefault(savedLocale);
    }
};

QString Golden(const char* name) { return QStringLiteral(ZEL_SOUND_GOLDEN_DIR "/") + name; }

// The file is written anew on each call. f is closed as the function returns, so the data is on
// disk before a caller opens the path.
QString SoundFile()
{
    const QString dir = TestRootDir() + "/golden";
    QDir().mkpath(dir);
    QFile f(dir + "/g.wav");
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wavefixture::Wave({}, QByteArray(64000, '\0')));   // 4 s
    return dir + "/g.wav";
}

TEST(SoundPictures, PlayerPausedHalfWay)
{
    Look look;
    fake::Backend backend;
    for (int language : {0, 1}) {
        backend.nextMixer = fake::Mixer::WithWaveVolume(40000, 40000);
        auto w = TFormPlayWave::CreateRange(nullptr, uint8_t(language), SoundFile(), 0, 0, 0x10101, false);
        w->show();
        Settle();
        w->BtnPlay->click();
        Settle();
        // Half of the 64000 data bytes, 2 s at 16000 bytes per second. The click before it paused
        // the player, so the position stands still for the picture.
        w->SeekTo(true, 32000);
        Settle();
        EXPECT_EQ(zeltest::MatchGolden(w.get(),
                                       Golden(language ? "player-en.png" : "player-pl.png")),
                  "");
        if (language == 1) {
            // An opening that failed: the error button in place of the volume bar.
            backend.nextWave = std::make_unique<fake::WaveOut>();
            backend.nextWave->openResult = MMSYSERR_NODRIVER;
            auto failed = TFormPlayWave::CreateRange(nullptr, 1, SoundFile(), 0, 0, 0x10101, false);
            failed->show();
            Settle();
            EXPECT_EQ(zeltest::MatchGolden(failed.get(), Golden("player-error.png")), "");
        }
    }
}

TEST(SoundPictures, RecordingsList)
{
    Look look;
    fake::Backend backend;
    TMemoryViewer viewer;
    viewer.Language = 1;
    SetViewerServices(&viewer);
    viewer.Command("MenuWavePlay")->setText("Play sound");
    auto unit = fixture::Processed(fixture::Hist(0, {1}, 10, 1), 1);
    unit->SetUserName("Street, night");
    const QString file = SoundFile();
    // The rows differ in their last three numbers: e = 1 gives 1500, 8000 and 20000, e = 3 gives
    // 4500, 24000 and 28000.
    for (int e = 0; e < 4; ++e)
        unit->AddSoundEvent(file, 16000, 0x10101, 1500 * e, 8000 * e, 16000 + 4000 * e);
    {
        // The block ends the list before the services are taken away below and before unit, whose
        // raw pointer it was given, is released.
        TFormWinWave list(nullptr, 1, unit.get());
        list.SelectRecording(2);
        list.show();
        list.SGWave->setFocus();
        Settle();
        EXPECT_EQ(zeltest::MatchGolden(&list, Golden("list-en.png")), "");
    }
    SetViewerServices(nullptr);
}

} // namespace
